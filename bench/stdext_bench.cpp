// Shared utilities on their hot paths: the protocol checksum, message formatting and counted pointers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "stdext/format.h"
#include "stdext/math.h"
#include "stdext/sharedobject.h"

namespace {

// Pits three shared utilities against their usual counterparts: the checksum against zlib's, the
// formatter against snprintf and the intrusive pointer against std::shared_ptr. Each pair runs on
// the same input, prepared before the timed loop. The checksum pair shares this 64 KiB buffer,
// filled once on first use.
const std::vector<uint8_t>& checksumInput()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(64 * 1024);
        // The fixed seed gives the same bytes in every run, so results can be compared between
        // runs.
        std::mt19937 gen(1);
        for(uint8_t& b : v)
            b = static_cast<uint8_t>(gen());
        return v;
    }();
    return data;
}

void BM_Adler32_Ours(benchmark::State& state)
{
    const auto& data = checksumInput();
    for(auto _ : state)
        benchmark::DoNotOptimize(stdext::adler32(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}
BENCHMARK(BM_Adler32_Ours);

void BM_Adler32_Zlib(benchmark::State& state)
{
    const auto& data = checksumInput();
    // The leading :: picks zlib's function; 1 is the value an Adler-32 starts from.
    for(auto _ : state)
        benchmark::DoNotOptimize(::adler32(1, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}
BENCHMARK(BM_Adler32_Zlib);

// A typical log line: two integers and a string.
void BM_Format_Ours(benchmark::State& state)
{
    const std::string name = "Tavirn";
    int a = 740, b = 1099;
    for(auto _ : state) {
        // Makes the compiler treat a as possibly changed, so the formatted text cannot be worked
        // out once and reused.
        benchmark::DoNotOptimize(a);
        std::string s = stdext::format("%d-%d %s", a, b, name);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Format_Ours);

void BM_Format_Snprintf(benchmark::State& state)
{
    const std::string name = "Tavirn";
    int a = 740, b = 1099;
    for(auto _ : state) {
        benchmark::DoNotOptimize(a);
        // The text is 15 characters long, well within 64. This side formats on the stack and makes
        // no string.
        char buf[64];
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "%d-%d %s", a, b, name.c_str()));
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Format_Snprintf);

// The same type is used with both pointers, so the objects pointed to are alike and only the
// counting differs.
struct Node : stdext::shared_object {
    int value = 0;
};

// Copying and dropping counted pointers happens for every drawn object on every frame.
void BM_SharedObjectPtrCopy_Ours(benchmark::State& state)
{
    // The vector keeps a reference to each node throughout, so dropping a copy never frees one and
    // the loop times counting alone.
    std::vector<stdext::shared_object_ptr<Node>> nodes;
    for(int i = 0; i < 1024; ++i)
        nodes.push_back(stdext::make_shared_object<Node>());
    for(auto _ : state) {
        for(const auto& node : nodes) {
            stdext::shared_object_ptr<Node> copy = node;
            benchmark::DoNotOptimize(copy.get());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * nodes.size());
}
BENCHMARK(BM_SharedObjectPtrCopy_Ours);

// The standard pointer counts atomically in a separate control block.
void BM_SharedObjectPtrCopy_StdSharedPtr(benchmark::State& state)
{
    std::vector<std::shared_ptr<Node>> nodes;
    for(int i = 0; i < 1024; ++i)
        nodes.push_back(std::make_shared<Node>());
    for(auto _ : state) {
        for(const auto& node : nodes) {
            // Copied by value on purpose: a reference would leave the count untouched.
            std::shared_ptr<Node> copy = node;
            benchmark::DoNotOptimize(copy.get());
        }
    }
    // One item is one copy and its release, 1024 per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * nodes.size());
}
BENCHMARK(BM_SharedObjectPtrCopy_StdSharedPtr);

} // namespace
