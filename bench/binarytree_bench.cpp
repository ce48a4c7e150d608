// Walking a large node-tree file and reading every payload, against a plain unescape loop.
#include "benchfiles.h"
#include "core/binarytree.h"
#include "core/resourcemanager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// About 16 MiB: a root with item-like children, each with a few nested ones; payloads hold
// every byte value, so the marker bytes are escaped throughout.
const Bytes& treeBytes()
{
    static const Bytes bytes = [] {
        Bytes out;
        uint32_t seed = 12345;
        auto payload = [&](int size) {
            for(int i = 0; i < size; ++i) {
                seed = seed * 1103515245u + 12345u;
                uint8_t b = static_cast<uint8_t>(seed >> 16);
                if(b >= 0xFD)
                    out.push_back(0xFD);
                out.push_back(b);
            }
        };
        out.push_back(0xFE);
        payload(4);
        while(out.size() < 16u * 1024 * 1024) {
            out.push_back(0xFE);
            payload(60);
            for(int c = 0; c < 8; ++c) {
                out.push_back(0xFE);
                payload(180);
                out.push_back(0xFE);
                payload(20);
                out.push_back(0xFF);
                out.push_back(0xFF);
            }
            out.push_back(0xFF);
        }
        out.push_back(0xFF);
        return out;
    }();
    return bytes;
}

// The tree file in a temporary directory on the search path, read into memory once.
class TreeFile {
public:
    TreeFile()
    {
        const Bytes& bytes = treeBytes();
        std::ofstream(m_files.path("tree.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        m_stream = g_resources.openFile("/tree.bin");
        m_stream->cache();
    }
    const FileStreamPtr& stream() const { return m_stream; }

private:
    BenchFiles m_files;
    FileStreamPtr m_stream;
};

void BM_BinaryTree_Ours(benchmark::State& state)
{
    TreeFile file;
    std::vector<BinaryTreePtr> pending;
    for(auto _ : state) {
        file.stream()->seek(0);
        pending.push_back(file.stream()->getBinaryTree());
        uint64_t sum = 0;
        while(!pending.empty()) {
            BinaryTreePtr node = std::move(pending.back());
            pending.pop_back();
            // Payloads are read as their readers do, in words where they can.
            const uint32_t size = node->size();
            uint32_t i = 0;
            for(; i + 4 <= size; i += 4)
                sum += node->getU32();
            for(; i < size; ++i)
                sum += node->getU8();
            // Children go on the stack last first, so that the walk is in file order as readers go.
            BinaryTreeVec children = node->getChildren();
            for(auto it = children.rbegin(); it != children.rend(); ++it)
                pending.push_back(std::move(*it));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(treeBytes().size()));
}
BENCHMARK(BM_BinaryTree_Ours)->Unit(benchmark::kMillisecond);

// The same bytes unescaped in one pass into a buffer, node starts and ends counted.
void BM_BinaryTree_Raw(benchmark::State& state)
{
    const Bytes& bytes = treeBytes();
    Bytes payload(bytes.size());
    for(auto _ : state) {
        size_t out = 0;
        int depth = 0;
        for(size_t i = 0; i < bytes.size(); ++i) {
            uint8_t b = bytes[i];
            if(b == 0xFD)
                payload[out++] = bytes[++i];
            else if(b == 0xFE)
                ++depth;
            else if(b == 0xFF)
                --depth;
            else
                payload[out++] = b;
        }
        benchmark::DoNotOptimize(payload.data());
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(depth);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BinaryTree_Raw)->Unit(benchmark::kMillisecond);

} // namespace
