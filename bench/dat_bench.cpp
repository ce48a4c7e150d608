// Loading a data file of 30,000 items and 1,000 outfits, against a plain pointer walk over the same bytes.
#include "benchfiles.h"
#include "benchlua.h"
#include "lua/luainterface.h"
#include "world/gamefeatures.h"
#include "world/thingtypemanager.h"

#include "../tests/support/datbuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Both benchmarks report itemCount + outfitCount items for each iteration, so their rates compare
// only while both read this same file.
constexpr int itemCount = 30000;
constexpr int outfitCount = 1000;

// A 1098 file: mostly single-cell items with a few attributes, some large animated ones, and
// outfits of two frame groups with four directions, masks and walking animators.
const std::string& datBytes()
{
    // Built on the first call and kept, so both benchmarks read identical bytes and neither pays
    // for the building inside its timed loop.
    static const std::string bytes = [] {
        qvtest::DatBuilder dat;
        for(int i = 0; i < itemCount; ++i) {
            qvtest::DatEntry item;
            // The tests are independent, so attributes pile up: item 15 gets the first two, item 0
            // gets all four.
            if(i % 3 == 0)
                item.attr(0, qvtest::u16Bytes(100 + i % 200));
            if(i % 5 == 0)
                item.attr(5);
            if(i % 7 == 0)
                item.attr(22, qvtest::ByteWriter().u16(3).u16(215).bytes);
            if(i % 11 == 0)
                item.attr(29, qvtest::u16Bytes(i % 256));
            qvtest::DatGroup& g = item.group();
            if(i % 13 == 0) {
                // This test comes before the one for patterns, so item 52, divisible by both 13
                // and 4, becomes a large animated item and gets no patterns.
                g.width = g.height = 2;
                g.realSize = 64;
                g.phases = 4;
            } else if(i % 4 == 0)
                g.patternX = g.patternY = 2;
            dat.items.push_back(std::move(item));
        }
        for(int i = 0; i < outfitCount; ++i) {
            qvtest::DatEntry outfit;
            outfit.groups.resize(2);
            for(int k = 0; k < 2; ++k) {
                qvtest::DatGroup& g = outfit.groups[size_t(k)];
                g.type = k;
                g.layers = 2;
                g.patternX = 4;
                g.patternZ = 2;
                // Group 0 has a single phase and so no animator; group 1 has three, which makes
                // readRaw() take its animator branch.
                g.phases = k == 0 ? 1 : 3;
            }
            dat.creatures.push_back(std::move(outfit));
        }
        return dat.bytes();
    }();
    return bytes;
}

void BM_DatLoad_Ours(benchmark::State& state)
{
    const BenchFiles files;
    files.write("bench.dat", datBytes());
    benchLuaUp();
    // The version is set before the load because the layout of the file depends on it; datBytes()
    // is written for 1098.
    g_features.setClientVersion(1098);
    g_things.init();
    for(auto _ : state) {
        // SkipWithError() does not leave the loop by itself, hence the break. The types are still
        // released by the terminate() below.
        if(!g_things.loadDat("/bench.dat")) {
            state.SkipWithError("the bench file did not load");
            break;
        }
        benchmark::DoNotOptimize(g_things.getThingTypes(ThingCategoryItem).data());
    }
    g_things.terminate();
    state.SetItemsProcessed(state.iterations() * (itemCount + outfitCount));
}
BENCHMARK(BM_DatLoad_Ours)->Unit(benchmark::kMillisecond);

// The baseline's record of one type: its attributes as (key, value) pairs, its groups' counts,
// the durations of its last animator and its sprite ids.
struct RawType {
    // An attribute without a payload is kept with the value 1.
    std::vector<std::pair<uint8_t, uint32_t>> attributes;
    std::vector<uint8_t> groups;
    // Two entries per phase. Each animated group clears the list first, so only the last one's
    // durations remain.
    std::vector<uint32_t> durations;
    std::vector<uint32_t> sprites;
};

// A bare cursor with no end position: the bytes must be complete, laid out as readRaw() expects,
// and must outlive it.
struct Reader {
    const uint8_t* p;
    uint8_t u8() { return *p++; }
    uint16_t u16()
    {
        // Low byte first, put together byte by byte, so neither alignment nor the host's byte
        // order matters: 4A 04 gives 0x044A, which is 1098.
        const uint16_t v = uint16_t(p[0] | p[1] << 8);
        p += 2;
        return v;
    }
    uint32_t u32()
    {
        // The top byte is widened to unsigned before the shift, since 255 << 24 does not fit a
        // signed int.
        const uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
};

void readRaw(Reader& in, RawType& type, bool creature)
{
    // The list of attributes has no count; code 255 ends it.
    for(int code = in.u8(); code != 255; code = in.u8()) {
        // The codes of 1000 and above.
        const uint8_t key = code == 16 ? 253 : code > 16 ? uint8_t(code - 1) : uint8_t(code);
        uint32_t value = 1;
        // The cases are keys after the shift, not codes of the file: code 22 arrives as 21 and
        // reads four bytes, code 29 arrives as 28 and reads two. A payload of the wrong size would
        // put every later read out of step.
        switch(key) {
        case 0:
        case 8:
        case 9:
        case 28:
        case 29:
        case 32:
        case 34:
        case 25:
            value = in.u16();
            break;
        case 21:
        case 24:
            // Two 16-bit fields are taken as one number: 3 and 215 become 3 + 215 * 65536 =
            // 14090243.
            value = in.u32();
            break;
        case 33: {
            in.p += 6;
            // The right side is evaluated first (C++17), so the skip starts after the length
            // field. With a length of 5 the whole attribute takes 6 + 2 + 5 + 4 = 17 bytes.
            in.p += in.u16();
            in.p += 4;
            break;
        }
        default:
            break;
        }
        type.attributes.emplace_back(key, value);
    }
    // Only creatures store a group count and a type byte per group; anything else has exactly one
    // group.
    const int groups = creature ? in.u8() : 1;
    for(int g = 0; g < groups; ++g) {
        if(creature)
            type.groups.push_back(in.u8());
        const uint8_t width = in.u8(), height = in.u8();
        // The extra size byte is present only when a side is longer than one cell.
        if(width > 1 || height > 1)
            type.groups.push_back(in.u8());
        uint8_t counts[5];
        for(uint8_t& c : counts)
            c = in.u8();
        type.groups.insert(type.groups.end(), counts, counts + 5);
        // The last count is the number of phases. Three phases mean 6 skipped bytes and 3 * 2
        // durations of four bytes, 30 bytes in all.
        if(counts[4] > 1) {
            in.p += 6;
            type.durations.clear();
            for(int i = 0; i < counts[4] * 2; ++i)
                type.durations.push_back(in.u32());
        }
        const size_t cells = size_t(width) * height * counts[0] * counts[1] * counts[2] * counts[3] * counts[4];
        for(size_t i = 0; i < cells; ++i)
            type.sprites.push_back(in.u32());
    }
}

void BM_DatLoad_Raw(benchmark::State& state)
{
    const std::string& file = datBytes();
    for(auto _ : state) {
        Reader in{reinterpret_cast<const uint8_t*>(file.data())};
        in.u32();
        int counts[4];
        for(int& c : counts)
            c = in.u16();
        std::vector<std::vector<RawType>> types(4);
        for(int category = 0; category < 4; ++category) {
            // One slot more than the count, because the count is the highest id and ids index the
            // vector directly. Items start at 100, so their first hundred slots stay empty.
            types[size_t(category)].resize(size_t(counts[category]) + 1);
            for(int id = category == 0 ? 100 : 1; id <= counts[category]; ++id)
                readRaw(in, types[size_t(category)][size_t(id)], category == 1);
        }
        benchmark::DoNotOptimize(types.data());
    }
    state.SetItemsProcessed(state.iterations() * (itemCount + outfitCount));
}
BENCHMARK(BM_DatLoad_Raw)->Unit(benchmark::kMillisecond);

} // namespace
