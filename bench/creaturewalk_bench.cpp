// 500 creatures stepping on a 64 x 64 map, a 16 ms frame a time: the walking cycle against the same work done plainly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <queue>
#include <vector>

#include "benchlua.h"
#include "core/clock.h"
#include "core/eventdispatcher.h"
#include "lua/luainterface.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "stdext/time.h"
#include "world/creature.h"
#include "world/gamefeatures.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/thingtypemanager.h"
#include "world/tile.h"

namespace {

constexpr int kWalkers = 500;
constexpr int kSide = 64;
constexpr int kFrameMs = 16;
constexpr int kSpeed = 220;

Position placeOf(int i)
{
    // Every other column, so each step east starts from a tile of its own.
    return Position(1000 + 1 + (i * 2) % (kSide - 2), 1000 + (i * 2) / (kSide - 2) % kSide, 7);
}

// The map's tiles and the walkers standing on them; stopped and the map emptied at the end.
struct Scene {
    Scene()
    {
        // Creatures tell scripts of their changes, and read their types.
        benchLuaUp();
        registerContainerAndThingApi();
        registerCreatureApi();
        // No doubled speed and no cut to the beat: the plain side's step time is the same.
        g_features.setClientVersion(860);
        g_things.init();
        stdext::set_manual_time(1000000000);
        g_clock.update();
        for(int x = 0; x < kSide; ++x)
            for(int y = 0; y < kSide; ++y)
                g_map.createTile(Position(1000 + x, 1000 + y, 7));
        for(int i = 0; i < kWalkers; ++i) {
            const CreaturePtr c(new Creature);
            c->setSpeed(kSpeed);
            g_map.addThing(c, placeOf(i));
            walkers.push_back(c);
        }
        g_dispatcher.poll();
    }
    ~Scene()
    {
        for(const CreaturePtr& c : walkers)
            c->stopWalk();
        walkers.clear();
        // The cancelled events leave the heap.
        stdext::advance_manual_time(10000000);
        g_clock.update();
        g_dispatcher.poll();
        g_map.clean();
        g_minimap.clean();
        stdext::clear_manual_time();
        g_clock.update();
        g_things.terminate();
    }
    static void nextFrame()
    {
        stdext::advance_manual_time(kFrameMs * 1000);
        g_clock.update();
    }
    std::vector<CreaturePtr> walkers;
};

void BM_CreatureWalk_Ours(benchmark::State& state)
{
    Scene scene;
    for(auto _ : state) {
        Scene::nextFrame();
        g_dispatcher.poll();
        for(int i = 0; i < kWalkers; ++i) {
            Creature* c = scene.walkers[i].get();
            if(!c->isWalking()) {
                const Position to = placeOf(i);
                c->walk(Position(to.x - 1, to.y, to.z), to);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kWalkers);
}
BENCHMARK(BM_CreatureWalk_Ours);

// The same steps: the time from the destination's ground, the offset, the walking tile moved between the
// tiles' lists, the next update's due time in a priority queue.
void BM_CreatureWalk_Raw(benchmark::State& state)
{
    Scene scene;
    struct Walker {
        Position from, to;
        int64_t start = 0;
        bool walking = false;
        Point offset;
        Tile* walkingTile = nullptr;
    };
    struct Due {
        int64_t ticks;
        int index;
        bool operator<(const Due& other) const { return ticks > other.ticks; }
    };
    std::vector<Walker> walkers(kWalkers);
    std::priority_queue<Due> queue;
    const auto duration = [](const Position& to) {
        int interval = 1000;
        if(const TilePtr& tile = g_map.getTile(to)) {
            const int ground = tile->getGroundSpeed();
            interval = (ground == 0 ? 150 : ground) * 1000;
        }
        return std::max(interval / kSpeed, 50);
    };
    const auto update = [&](int i) {
        Walker& w = walkers[i];
        const int64_t elapsed = g_clock.millis() - w.start;
        const int divisor = duration(w.to) / 32;
        const int pixels = divisor > 0 ? int(std::min<int64_t>(32, elapsed / divisor)) : 32;
        w.offset = Point(pixels - 32, 0);
        const int pixelX = w.offset.x + 63;
        const Position tilePos(w.to.x + (pixelX < 32 ? -1 : 0), w.to.y, w.to.z);
        Tile* tile = g_map.getTile(tilePos).get();
        const CreaturePtr& c = scene.walkers[i];
        if(tile != w.walkingTile) {
            if(w.walkingTile)
                w.walkingTile->removeWalkingCreature(c);
            if(tile)
                tile->addWalkingCreature(c);
            w.walkingTile = tile;
        }
        const int total = duration(w.to);
        if(elapsed >= total) {
            if(w.walkingTile)
                w.walkingTile->removeWalkingCreature(c);
            w.walkingTile = nullptr;
            w.walking = false;
            w.offset = Point(0, 0);
            return;
        }
        queue.push(Due{g_clock.millis() + total / 32, i});
    };
    for(auto _ : state) {
        Scene::nextFrame();
        const std::size_t due = queue.size();
        for(std::size_t n = 0; n < due && !queue.empty() && queue.top().ticks <= g_clock.millis(); ++n) {
            const int i = queue.top().index;
            queue.pop();
            update(i);
        }
        for(int i = 0; i < kWalkers; ++i) {
            Walker& w = walkers[i];
            if(!w.walking) {
                w.to = placeOf(i);
                w.from = Position(w.to.x - 1, w.to.y, w.to.z);
                w.start = g_clock.millis();
                w.walking = true;
                update(i);
            }
        }
    }
    for(int i = 0; i < kWalkers; ++i)
        if(walkers[i].walkingTile)
            walkers[i].walkingTile->removeWalkingCreature(scene.walkers[i]);
    state.SetItemsProcessed(state.iterations() * kWalkers);
}
BENCHMARK(BM_CreatureWalk_Raw);

} // namespace
