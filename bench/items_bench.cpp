// Phase and patterns of 100,000 items (stackable, fluid, plain, animated), against the same rules over plain structs.
#include "benchfiles.h"
#include "benchlua.h"
#include "core/clock.h"
#include "lua/luainterface.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/thingtypemanager.h"

#include "../tests/support/datbuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int itemCount = 100000;

// Client ids 100 stackable 4 x 2, 101 fluid 4 x 2, 102 plain 2 x 2 x 2, 103 plain of 3 phases.
std::string datBytes()
{
    qvtest::DatBuilder dat;
    dat.format = qvtest::DatFormat{860, false, false, false};
    // The entry at index i is loaded as client id 100 + i, so the order here must match kindOf and
    // the rows of patterns in the raw benchmark.
    dat.items.resize(4);
    dat.items[0].attr(5);
    dat.items[1].attr(10);
    for(int i = 0; i < 2; ++i) {
        dat.items[size_t(i)].group().patternX = 4;
        dat.items[size_t(i)].group().patternY = 2;
    }
    dat.items[2].group().patternX = dat.items[2].group().patternY = dat.items[2].group().patternZ = 2;
    dat.items[3].group().phases = 3;
    return dat.bytes();
}

int kindOf(int i)
{
    // Neighbouring items are of different kinds, so a pass moves between the rules at each item
    // instead of running one rule 25,000 times.
    return i % 4;
}

void BM_ItemPatterns_Ours(benchmark::State& state)
{
    const BenchFiles files;
    files.write("items.dat", datBytes());
    benchLuaUp();
    g_features.setClientVersion(860);
    g_things.init();
    if(!g_things.loadDat("/items.dat"))
        state.SkipWithError("the bench file did not load");
    std::vector<ItemPtr> items;
    items.reserve(itemCount);
    for(int i = 0; i < itemCount; ++i) {
        ItemPtr item = Item::create(100 + kindOf(i));
        // Stackable items have i a multiple of 4, so their counts run 0, 4, 8 up to 116 and reach
        // each step of the count rule below.
        item->setCount(i % 120);
        // Rows of 300 squares on floor 7: item 99,999 lands at x 1099, y 1333.
        item->setPosition(Position(1000 + i % 300, 1000 + i / 300, 7));
        items.push_back(item);
    }
    for(auto _ : state) {
        int64_t sum = 0;
        for(const ItemPtr& item : items) {
            int x = 0, y = 0, z = 0;
            const int phase = item->calculateAnimationPhase(true);
            item->calculatePatterns(x, y, z);
            sum += phase + x + y + z;
        }
        benchmark::DoNotOptimize(sum);
    }
    // The items go before the types they were created over are terminated.
    items.clear();
    g_things.terminate();
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_ItemPatterns_Ours)->Unit(benchmark::kMicrosecond);

// The baseline: each item a struct with its type's counts and flags beside its own count and position.
struct RawItem {
    bool stackable, fluid;
    uint8_t count;
    int patternX, patternY, patternZ, phases;
    int x, y, z;
};

void BM_ItemPatterns_Raw(benchmark::State& state)
{
    static constexpr uint8_t fluidColors[18] = {0, 1, 7, 3, 3, 2, 4, 3, 5, 6, 7, 2, 5, 3, 5, 6, 3, 3};
    // Must come before the loop reads GameFluidColorTable, so that both sides run under the
    // features of the same version.
    g_features.setClientVersion(860);
    static const int patterns[4][3] = {{4, 2, 1}, {4, 2, 1}, {2, 2, 2}, {1, 1, 1}};
    std::vector<RawItem> items;
    items.reserve(itemCount);
    for(int i = 0; i < itemCount; ++i) {
        const int k = kindOf(i);
        items.push_back(RawItem{k == 0, k == 1, uint8_t(i % 120), patterns[k][0], patterns[k][1], patterns[k][2],
                                k == 3 ? 3 : 1, 1000 + i % 300, 1000 + i / 300, 7});
    }
    for(auto _ : state) {
        // Clock and feature are read once per pass, so all the items of a pass share one moment.
        const int64_t now = g_clock.millis();
        const bool colorTable = g_features.getFeature(Qvc::GameFluidColorTable);
        int64_t sum = 0;
        for(const RawItem& it : items) {
            int phase = 0;
            // Each phase lasts 500 ms: with 3 phases at 3700 ms, 3700 % 1500 is 700, which gives
            // phase 1.
            if(it.phases > 1)
                phase = int((now % (int64_t(it.phases) * 500)) / 500);
            int x = 0, y = 0, z = 0;
            if(it.stackable && it.patternX == 4 && it.patternY == 2) {
                const int c = it.count;
                // Picks one of eight pictures by count: 4 gives x 3, y 0; 8 gives x 0, y 1; 12, 28
                // and 52 give x 1, 2 and 3 in the row y 1.
                x = c == 0 ? 0 : c < 5 ? c - 1 : c < 10 ? 0 : c < 25 ? 1 : c < 50 ? 2 : 3;
                y = c >= 5 ? 1 : 0;
            } else if(it.fluid) {
                // With the table, a count of 18 or more falls back to colour 0 instead of reading
                // past its end. Without it the count is the colour: 117 gives x 117 % 4 = 1 and y
                // 29 % 2 = 1.
                const int color = colorTable ? (it.count < 18 ? fluidColors[it.count] : 0) : it.count;
                x = (color % 4) % it.patternX;
                y = (color / 4) % it.patternY;
            } else {
                // The pattern repeats over the map: the 2 x 2 x 2 item at 1002, 1000, 7 gets 0, 0,
                // 1. Counts of 1 give 0, so the divisor must never be 0.
                x = it.x % it.patternX;
                y = it.y % it.patternY;
                z = it.z % it.patternZ;
            }
            sum += phase + x + y + z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_ItemPatterns_Raw)->Unit(benchmark::kMicrosecond);

} // namespace
