// The first leg of an auto-walk along a 200-square corridor, against the path search it is made of.
#include "benchfiles.h"
#include "benchlua.h"
#include "lua/luainterface.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/localplayerapi.h"
#include "scriptapi/mapapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/localplayer.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/sessionlink.h"
#include "world/thingtypemanager.h"

#include "../tests/support/datbuilder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int GroundId = 100;
const Position kStart(100, 100, 7);
// Two goals in turn, so that every auto-walk is to a new goal and searches.
const Position kGoals[2] = {Position(300, 100, 7), Position(299, 100, 7)};

// A ground of speed 100 in the world files, the corridor on the map and the player at its west end.
class Corridor {
public:
    Corridor()
    {
        qvtest::DatBuilder dat;
        dat.items.resize(1);
        dat.items[0].attr(0, qvtest::u16Bytes(100));
        m_files.write("corridor.dat", dat.bytes());
        benchLuaUp();
        // The player tells its scripts of its moves: its classes must be declared.
        registerContainerAndThingApi();
        registerCreatureApi();
        registerItemClassesApi();
        registerCreatureSubclassesApi();
        registerLocalPlayerApi();
        registerTileApi();
        g_features.setClientVersion(1098);
        g_things.init();
        m_loaded = g_things.loadDat("/corridor.dat");
        g_map.init();
        g_map.setCentralPosition(kStart);
        for(int x = kStart.x; x <= kGoals[0].x; ++x) {
            const Position pos(x, kStart.y, 7);
            if(x <= kStart.x + g_map.getAwareRange().right)
                g_map.addThing(Item::create(GroundId), pos);
            else
                g_minimap.updateTile(pos, MinimapTile{MinimapTileWasSeen, 255, 10});
        }
        player = LocalPlayerPtr(new LocalPlayer);
        player->setSpeed(220);
        g_map.addThing(player, kStart);
    }
    ~Corridor()
    {
        player->stopAutoWalk();
        player = nullptr;
        g_map.clean();
        g_minimap.clean();
        g_map.setCentralPosition(Position());
        g_things.terminate();
    }
    bool loaded() const { return m_loaded; }

    LocalPlayerPtr player;

private:
    BenchFiles m_files;
    bool m_loaded = false;
};

void BM_AutoWalk_Ours(benchmark::State& state)
{
    Corridor corridor;
    if(!corridor.loaded()) {
        state.SkipWithError("the corridor's data file did not load");
        return;
    }
    // The session's auto-walk only records the leg it is given, so only the player's part is measured.
    std::vector<std::vector<Qvc::Direction>> autoWalks;
    SessionLink::setWalkActions(
        nullptr, [&](const std::vector<Qvc::Direction>& directions) { autoWalks.push_back(directions); }, nullptr);
    int turn = 0;
    for(auto _ : state) {
        benchmark::DoNotOptimize(corridor.player->autoWalk(kGoals[turn ^= 1]));
        if(autoWalks.empty() || autoWalks.back().size() != 127) {
            state.SkipWithError("the first leg is not 127 steps");
            break;
        }
        autoWalks.clear();
    }
    SessionLink::setWalkActions(nullptr, nullptr, nullptr);
}
BENCHMARK(BM_AutoWalk_Ours)->Unit(benchmark::kMicrosecond);

void BM_AutoWalk_Raw(benchmark::State& state)
{
    Corridor corridor;
    if(!corridor.loaded()) {
        state.SkipWithError("the corridor's data file did not load");
        return;
    }
    int turn = 0;
    for(auto _ : state) {
        auto path = g_map.findPath(kStart, kGoals[turn ^= 1], 50000, 0);
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_AutoWalk_Raw)->Unit(benchmark::kMicrosecond);

} // namespace
