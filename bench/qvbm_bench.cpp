// Loading a 256 x 256 QVBM map (a ground on each tile, an item on every fourth), against the same node walk
// putting the same items on tiles of a flat array.
#include "benchfiles.h"
#include "benchlua.h"
#include "core/binarytree.h"
#include "core/resourcemanager.h"
#include "lua/luainterface.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/thingtypemanager.h"
#include "world/tile.h"

#include "../tests/support/datbuilder.h"
#include "../tests/support/qvbbuilder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Measures how long a saved map takes to load, through g_map.loadQvbm and through a hand-written
// walk of the same node tree. MapFile sets up the global managers, fills g_map, saves it to a
// temporary directory and empties the map again, so both benchmarks read a file of the same
// content. Each then loads it repeatedly, with the release of the loaded tiles kept out of the
// timing. The managers are process-wide, so a MapFile must live for the whole benchmark.
constexpr int side = 256;

// Client ids 100 (a ground) and 101 (an item), server ids 100 and 101; the map written by the map itself.
struct MapFile {
    MapFile()
    {
        qvtest::DatBuilder dat;
        dat.items.resize(2);
        dat.items[0].attr(0, qvtest::u16Bytes(100));
        qvtest::QvbBuilder qvb;
        qvb.item(100, 100);
        qvb.item(101, 101);
        files.write("items.dat", dat.bytes());
        files.write("items.qvb", qvb.bytes());
        // The write directory has to be set before saveQvbm, whose file is later looked up through
        // files.path.
        g_resources.setWriteDir(files.dir());
        benchLuaUp();
        g_features.setClientVersion(1098);
        g_things.init();
        g_map.init();
        ok = g_things.loadDat("/items.dat");
        g_things.loadQvb("/items.qvb");
        ok = ok && g_things.isQvbLoaded();
        for(int y = 0; y < side; ++y)
            for(int x = 0; x < side; ++x) {
                const Position pos(x, y, 7);
                g_map.addThing(Item::createQvb(100), pos);
                // 256 is a multiple of 4, so the test comes down to x % 4 == 0: columns 0, 4, 8
                // and so on, 64 items a row and 16384 in all.
                if((x + y * side) % 4 == 0)
                    g_map.addThing(Item::createQvb(101), pos);
            }
        g_map.saveQvbm("map.qvbm");
        // The map that was just saved must go, or the first timed load would run on top of it.
        clean();
        ok = ok && std::filesystem::file_size(files.path("map.qvbm")) > 0;
    }
    ~MapFile()
    {
        // Tiles and items are released before the thing types are terminated.
        clean();
        g_things.terminate();
    }
    static void clean()
    {
        g_map.clean();
        g_minimap.clean();
    }
    BenchFiles files{"qvbench-qvbm"};
    bool ok = false;
};

void BM_QvbmLoad_Ours(benchmark::State& state)
{
    MapFile file;
    if(!file.ok)
        state.SkipWithError("the bench files did not load");
    for(auto _ : state) {
        g_map.loadQvbm("/map.qvbm");
        // Emptying the map is untimed, yet must happen each round so that every load starts from
        // an empty map.
        state.PauseTiming();
        benchmark::DoNotOptimize(g_map.getTile(Position(side - 1, side - 1, 7)).get());
        MapFile::clean();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_QvbmLoad_Ours)->Unit(benchmark::kMillisecond);

// The baseline: the same file walked with the node tree, the same items made and unserialized, put with
// Tile::addThing on tiles of a flat array.
void BM_QvbmLoad_Raw(benchmark::State& state)
{
    MapFile file;
    if(!file.ok)
        state.SkipWithError("the bench files did not load");
    // One slot per tile, row by row: (3, 2) is at 2 * 256 + 3 = 515. The vector is allocated once,
    // outside the timing.
    std::vector<TilePtr> tiles(size_t(side) * side);
    for(auto _ : state) {
        const FileStreamPtr in = g_resources.openFile("/map.qvbm");
        in->cache();
        in->getU32();
        const BinaryTreePtr root = in->getBinaryTree();
        for(const BinaryTreePtr& data : root->getChildren()) {
            for(const BinaryTreePtr& area : data->getChildren()) {
                // Area nodes with another leading byte are passed over whole, children included.
                if(area->getU8() != 4)
                    continue;
                const int baseX = area->getU16(), baseY = area->getU16();
                // The byte after the base coordinates is dropped, since the tiles below are all
                // made on floor 7, where MapFile put them.
                area->getU8();
                for(const BinaryTreePtr& node : area->getChildren()) {
                    node->getU8();
                    const int x = baseX + node->getU8(), y = baseY + node->getU8();
                    // The index is not checked: it relies on both coordinates staying below side,
                    // as they do in the map written above.
                    TilePtr& tile = tiles[size_t(y) * side + size_t(x)];
                    if(!tile)
                        tile = TilePtr(new Tile(Position(x, y, 7)));
                    // Items stored in the tile node itself: a 9 is followed by a two-byte id.
                    while(node->tell() < node->size())
                        if(node->getU8() == 9)
                            tile->addThing(Item::createQvb(node->getU16()), -1);
                    for(const BinaryTreePtr& child : node->getChildren()) {
                        child->getU8();
                        const ItemPtr item = Item::createQvb(child->getU16());
                        item->unserializeItem(child);
                        tile->addThing(item, -1);
                    }
                }
            }
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(tiles.back().get());
        // Clearing the slots releases the tiles untimed and makes the next round create them
        // again.
        for(TilePtr& tile : tiles)
            tile = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_QvbmLoad_Raw)->Unit(benchmark::kMillisecond);

} // namespace
