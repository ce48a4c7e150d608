// Path finding across a 256 x 256 maze and a 512 x 512 area of tiles, against plain A* and plain structs.
#include "benchfiles.h"
#include "benchlua.h"
#include "lua/luainterface.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/map.h"
#include "world/thingtypemanager.h"

#include "../tests/support/datbuilder.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

// Client ids 100 ground of speed 100, 101 ground of speed 150, 102 a wall.
enum : int {
    // The values follow the order of the entries in datBytes, the first of which is loaded as id
    // 100.
    FastGround = 100,
    SlowGround = 101,
    Wall = 102
};

std::string datBytes()
{
    qvtest::DatBuilder dat;
    dat.items.resize(3);
    // These speeds are repeated as 100 and 150 in rawFindPath and costOf. Changing one place alone
    // makes the searches disagree.
    dat.items[0].attr(0, qvtest::u16Bytes(100));
    dat.items[1].attr(0, qvtest::u16Bytes(150));
    dat.items[2].attr(12);
    return dat.bytes();
}

// The world files on a temporary directory for the length of one benchmark.
class WorldFiles {
public:
    // A failed load is only remembered here; a benchmark asks loaded() before it relies on the
    // types.
    WorldFiles()
    {
        m_files.write("map.dat", datBytes());
        benchLuaUp();
        g_features.setClientVersion(1098);
        g_things.init();
        m_loaded = g_things.loadDat("/map.dat");
        g_map.init();
    }
    ~WorldFiles()
    {
        // The map lets go of its tiles and items before the types are terminated. Centre and aware
        // range are reset because BM_FindPath_Ours widens them, and a later benchmark would
        // otherwise start with its values.
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_map.resetAwareRange();
        g_things.terminate();
    }
    bool loaded() const { return m_loaded; }

private:
    BenchFiles m_files;
    bool m_loaded = false;
};

constexpr int MazeSide = 256;
constexpr int MazeX = 1000, MazeY = 1000;

// Square kinds by a fixed seed: about 60% fast ground, 25% slow, 15% wall; the corners open.
std::vector<int> mazeKinds()
{
    // The fixed seed gives both path benchmarks the same maze within one binary.
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<int> kinds(MazeSide * MazeSide);
    for(int& kind : kinds) {
        const int p = percent(random);
        kind = p < 60 ? FastGround : p < 85 ? SlowGround : Wall;
    }
    // The corners are the start and the goal of the search, so neither may be a wall.
    kinds.front() = kinds.back() = FastGround;
    return kinds;
}

// Plain A* over the maze's squares: the same neighbours in the same order, costs, heuristic and result.
float rawFindPath(const std::vector<int>& kinds, int startIndex, int goalIndex)
{
    struct Node {
        // The cost from the start so far, and that cost plus the estimate of what is left to the
        // goal.
        float cost, total;
        int prev;
        bool made;
    };
    struct Entry {
        // A copy of the node's total when it was pushed. A node reached more cheaply later is
        // pushed again, and its older entry stays in the queue.
        float total;
        int index;
        // Together with std::greater this puts the smallest total on top of the queue.
        bool operator>(const Entry& o) const { return total > o.total; }
    };
    // Kept between calls so that a repeated search reuses the storage; assign resets every node.
    static std::vector<Node> nodes;
    nodes.assign(kinds.size(), Node{0, 0, -1, false});
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const int gx = goalIndex % MazeSide, gy = goalIndex / MazeSide;
    int current = startIndex;
    // The start has cost 0 and counts as made, so no neighbour can ever reopen it.
    nodes[current].made = true;
    int found = -1;
    while(current >= 0) {
        if(current == goalIndex && (found < 0 || nodes[found].cost > nodes[current].cost))
            found = current;
        // At the goal the estimate is 0, so total equals cost and the search ends in the same pass
        // that finds it.
        if(found >= 0 && nodes[current].total >= nodes[found].cost)
            break;
        const int cx = current % MazeSide, cy = current / MazeSide;
        for(int dx = -1; dx <= 1; ++dx)
            for(int dy = -1; dy <= 1; ++dy) {
                if(dx == 0 && dy == 0)
                    continue;
                const int nx = cx + dx, ny = cy + dy;
                if(nx < 0 || ny < 0 || nx >= MazeSide || ny >= MazeSide)
                    continue;
                const int n = ny * MazeSide + nx;
                if(kinds[n] == Wall)
                    continue;
                const int speed = kinds[n] == SlowGround ? 150 : 100;
                // A step costs the speed of the square entered over 100, three times that on a
                // diagonal: slow ground costs 1.5 straight and 4.5 diagonally.
                const float cost = nodes[current].cost + float(speed * (dx != 0 && dy != 0 ? 3 : 1)) / 100.0f;
                Node& node = nodes[n];
                if(node.made && node.cost <= cost)
                    continue;
                node.made = true;
                node.prev = current;
                node.cost = cost;
                // The straight-line distance never exceeds the real cost, since a straight step
                // costs at least 1 and a diagonal at least 3. That is why the first arrival at the
                // goal is the cheapest.
                const float hx = float(gx - nx), hy = float(gy - ny);
                node.total = cost + std::sqrt(hx * hx + hy * hy);
                open.push(Entry{node.total, n});
            }
        // Nothing left to expand before the goal was found means it cannot be reached, and the
        // result is -1.
        if(open.empty())
            break;
        // An outdated entry does no harm: its node is expanded again at its present cost, and no
        // neighbour gets cheaper by it.
        current = open.top().index;
        open.pop();
    }
    return found >= 0 ? nodes[found].cost : -1;
}

// The cost of walking the directions from the start over the maze's squares.
float costOf(const std::vector<int>& kinds, const std::vector<Qvc::Direction>& dirs)
{
    // Indexed by the direction's value: the four straight ones first, then the diagonals, which
    // the test against NorthEast below relies on.
    static constexpr int offsets[8][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    int x = 0, y = 0;
    float cost = 0;
    for(Qvc::Direction dir : dirs) {
        x += offsets[dir][0];
        y += offsets[dir][1];
        // Read after the move, so the square entered is paid for and the start is not. The path
        // must stay inside the maze, as the index is not checked.
        const int speed = kinds[size_t(y * MazeSide + x)] == SlowGround ? 150 : 100;
        cost += float(speed * (dir >= Qvc::NorthEast ? 3 : 1)) / 100.0f;
    }
    return cost;
}

void BM_FindPath_Ours(benchmark::State& state)
{
    WorldFiles files;
    if(!files.loaded()) {
        state.SkipWithError("the bench file did not load");
        return;
    }
    const std::vector<int> kinds = mazeKinds();
    // From the centre at 1128, 1128 a range of 256 each way takes in the whole maze, 1000 to 1255
    // on both axes.
    g_map.setAwareRange(AwareRange{MazeSide, MazeSide, MazeSide, MazeSide});
    g_map.setCentralPosition(Position(MazeX + MazeSide / 2, MazeY + MazeSide / 2, 7));
    for(int y = 0; y < MazeSide; ++y)
        for(int x = 0; x < MazeSide; ++x) {
            const int kind = kinds[size_t(y * MazeSide + x)];
            const TilePtr& tile = g_map.getOrCreateTile(Position(MazeX + x, MazeY + y, 7));
            // A wall square gets fast ground too, so it is blocked by the wall on it and not by a
            // lack of ground.
            tile->addThing(Item::create(kind == Wall ? FastGround : kind), 0);
            if(kind == Wall)
                tile->addThing(Item::create(Wall), -1);
        }
    const Position start(MazeX, MazeY, 7), goal(MazeX + MazeSide - 1, MazeY + MazeSide - 1, 7);
    const auto [dirs, result] = g_map.findPath(start, goal, 1000000, 0);
    const float raw = rawFindPath(kinds, 0, MazeSide * MazeSide - 1);
    // Checked once, before the timing. Costs are sums of 1, 1.5, 3 and 4.5, which a float holds
    // exactly at this size, so comparing with != is sound. Only the costs must agree: two
    // different paths may be equally cheap.
    if(result != Qvc::PathFindResultOk || costOf(kinds, dirs) != raw) {
        state.SkipWithError("the searches disagree");
        return;
    }
    for(auto _ : state)
        benchmark::DoNotOptimize(g_map.findPath(start, goal, 1000000, 0));
    state.counters["steps"] = double(dirs.size());
}
BENCHMARK(BM_FindPath_Ours)->Unit(benchmark::kMillisecond);

void BM_FindPath_Raw(benchmark::State& state)
{
    const std::vector<int> kinds = mazeKinds();
    for(auto _ : state)
        benchmark::DoNotOptimize(rawFindPath(kinds, 0, MazeSide * MazeSide - 1));
}
BENCHMARK(BM_FindPath_Raw)->Unit(benchmark::kMillisecond);

constexpr int AreaSide = 512;

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// The grounds are made before the timed loop and shared by its passes, so neither their creation
// nor their memory counts towards the tiles.
std::vector<ItemPtr> areaGrounds()
{
    std::vector<ItemPtr> grounds;
    grounds.reserve(AreaSide * AreaSide);
    for(int i = 0; i < AreaSide * AreaSide; ++i)
        grounds.push_back(Item::create(FastGround));
    return grounds;
}

void BM_MapArea_Ours(benchmark::State& state)
{
    WorldFiles files;
    if(!files.loaded()) {
        state.SkipWithError("the bench file did not load");
        return;
    }
    // Declared after files, so the items are destroyed before the types are terminated.
    const std::vector<ItemPtr> grounds = areaGrounds();
    double bytesPerTile = 0;
    for(auto _ : state) {
        const size_t before = heapInUse();
        for(int y = 0; y < AreaSide; ++y)
            for(int x = 0; x < AreaSide; ++x)
                g_map.getOrCreateTile(Position(x, y, 7))->addThing(grounds[size_t(y * AreaSide + x)], 0);
        // Read while all the tiles still exist, before clean frees them. Each pass overwrites the
        // figure, so the last one is reported.
        bytesPerTile = double(heapInUse() - before) / (AreaSide * AreaSide);
        // Emptying the map is part of the measured time, as deleting the tiles is in the raw
        // version.
        g_map.clean();
    }
    state.counters["bytes_per_tile"] = bytesPerTile;
    state.SetItemsProcessed(state.iterations() * AreaSide * AreaSide);
}
BENCHMARK(BM_MapArea_Ours)->Unit(benchmark::kMillisecond);

// The baseline: a tile's fields with its things in a vector, each tile on the heap, in one flat array.
struct RawTile {
    std::vector<ItemPtr> things;
    Position position;
    uint8_t drawElevation = 0, minimapColor = 0;
    bool selected = false;
    uint32_t flags = 0, houseId = 0;
};

void BM_MapArea_Raw(benchmark::State& state)
{
    WorldFiles files;
    const std::vector<ItemPtr> grounds = areaGrounds();
    std::vector<RawTile*> area(AreaSide * AreaSide, nullptr);
    double bytesPerTile = 0;
    for(auto _ : state) {
        const size_t before = heapInUse();
        for(int y = 0; y < AreaSide; ++y)
            for(int x = 0; x < AreaSide; ++x) {
                RawTile* tile = new RawTile;
                tile->position = Position(x, y, 7);
                tile->things.push_back(grounds[size_t(y * AreaSide + x)]);
                area[size_t(y * AreaSide + x)] = tile;
            }
        // The pointer array was allocated before the first reading, so its size is added by hand:
        // one pointer more per tile.
        bytesPerTile = double(heapInUse() - before + area.size() * sizeof(RawTile*)) / (AreaSide * AreaSide);
        for(RawTile*& tile : area) {
            delete tile;
            tile = nullptr;
        }
    }
    state.counters["bytes_per_tile"] = bytesPerTile;
    state.SetItemsProcessed(state.iterations() * AreaSide * AreaSide);
}
BENCHMARK(BM_MapArea_Raw)->Unit(benchmark::kMillisecond);

} // namespace
