// 1,000 steps east and west on the walking map, each shown at once, sent and confirmed by the server's move and
// scroll: the session's walk against the player's checks and the protocol's senders called by hand.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "benchlua.h"
#include "benchmessages.h"
#include "benchsession.h"
#include "core/eventdispatcher.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/localplayerapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "world/gamefeatures.h"
#include "world/localplayer.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/thingtypemanager.h"
#include "world/tile.h"

#include "../tests/support/bytewriter.h"
#include "../tests/support/manualtime.h"
#include "../tests/support/walkingmap.h"

namespace {

constexpr int kSteps = 1000;
// The client's requests leave and are read off the server this often, as frames would.
constexpr int kDrainEvery = 100;
const Position kHome(100, 100, 7);
const Position kEast(101, 100, 7);

// The server's answer to a step: the player moved there, and the column that comes into view (unknown
// squares on all eight floors).
std::string confirmation(const Position& to, int scrollOpcode)
{
    qvtest::ByteWriter w;
    w.u8(0x6D).u16(0xFFFF).u32(qvtest::kPlayerId);
    qvtest::writePosition(w, to.x, to.y, to.z);
    w.u8(unsigned(scrollOpcode)).u16(0xFF00 + 14 * 8 - 1);
    return w.bytes;
}

// The walking map's data file, loaded at 1098 as the tests load it; the creatures' script classes.
class WalkFiles {
public:
    WalkFiles() : m_clientVersion(g_features.getClientVersion()), m_protocolVersion(g_features.getProtocolVersion())
    {
        m_files.write("walk.dat", qvtest::walkDat().bytes());
        benchLuaUp();
        // The records make creatures whose setters look for their scripts' fields.
        if(!benchDeclared("Monster")) {
            registerContainerAndThingApi();
            registerCreatureApi();
            registerCreatureSubclassesApi();
        }
        if(!benchDeclared("Item"))
            registerItemClassesApi();
        if(!benchDeclared("LocalPlayer"))
            registerLocalPlayerApi();
        g_features.setClientVersion(0);
        g_features.setClientVersion(1098);
        g_things.init();
        loaded = g_things.loadDat("/walk.dat");
        g_map.init();
    }
    ~WalkFiles()
    {
        g_map.clean();
        g_minimap.clean();
        g_map.setCentralPosition(Position());
        g_map.resetAwareRange();
        g_things.terminate();
        g_game.setClientVersion(m_clientVersion);
        g_game.setProtocolVersion(m_protocolVersion);
    }
    WalkFiles(const WalkFiles&) = delete;
    WalkFiles& operator=(const WalkFiles&) = delete;

    bool loaded = false;

private:
    int m_clientVersion, m_protocolVersion;
    BenchFiles m_files{"qvbench-walk"};
};

// Online at 860 on the walking map under a clock the benchmark moves, the player at the centre with its last
// step long over. Both sides walk, confirm and let the step's time pass the same way.
class WalkScene {
public:
    WalkScene()
    {
        if(!files.loaded)
            return;
        // The server enters the game, then describes the map around the player.
        const ParsedMessages start(std::vector<std::string>{std::string(1, '\x0F'), qvtest::walkingMap()});
        start.parseAll(session.protocol);
        player = g_game.getLocalPlayer();
        time.nextFrame(1000);
        g_dispatcher.poll();
        session.drain();
        up = g_game.isOnline() && player && player->getId() == qvtest::kPlayerId && player->getPosition() == kHome;
        stepMillis = up ? player->getStepDuration() : 0;
    }
    ~WalkScene()
    {
        if(player)
            player->stopWalk();
        player = nullptr;
        session.drain();
        g_game.cancelLogin();
        g_map.clean();
        // Every pending event runs now under this clock, the cleaning's disappearances too.
        for(int i = 0; i < 100 && g_dispatcher.scheduledEvents() + g_dispatcher.pendingEvents() > 0; ++i) {
            time.nextFrame(100000);
            g_dispatcher.poll();
        }
    }
    WalkScene(const WalkScene&) = delete;
    WalkScene& operator=(const WalkScene&) = delete;

    // The server's answer to step i, then the step's time, the frame's due events and now and then the network.
    void confirm(int i)
    {
        (i % 2 == 0 ? toEast : toHome).parseAll(session.protocol);
        time.nextFrame(stepMillis);
        g_dispatcher.poll();
        if(i % kDrainEvery == kDrainEvery - 1)
            session.drain();
    }

    static Qvc::Direction direction(int i) { return i % 2 == 0 ? Qvc::East : Qvc::West; }

    qvtest::ManualTime time;
    WalkFiles files;
    BenchSession session{860};
    const ParsedMessages toEast{std::vector<std::string>{confirmation(kEast, 0x66)}};
    const ParsedMessages toHome{std::vector<std::string>{confirmation(kHome, 0x68)}};
    LocalPlayerPtr player;
    int stepMillis = 0;
    bool up = false;
};

void BM_WalkStep_Ours(benchmark::State& state)
{
    WalkScene scene;
    if(!scene.up) {
        state.SkipWithError("the session did not come online on the walking map");
        return;
    }
    for(auto _ : state) {
        int accepted = 0;
        for(int i = 0; i < kSteps; ++i) {
            accepted += g_game.walk(WalkScene::direction(i), false) && scene.player->isPreWalking();
            scene.confirm(i);
        }
        if(accepted != kSteps) {
            state.SkipWithError("a step was refused");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_WalkStep_Ours)->Unit(benchmark::kMicrosecond);

void BM_WalkStep_Raw(benchmark::State& state)
{
    WalkScene scene;
    if(!scene.up) {
        state.SkipWithError("the session did not come online on the walking map");
        return;
    }
    LocalPlayer* player = scene.player.get();
    ProtocolGame* protocol = scene.session.protocol.get();
    for(auto _ : state) {
        int accepted = 0;
        for(int i = 0; i < kSteps; ++i) {
            const Qvc::Direction direction = WalkScene::direction(i);
            if(player->canWalk(direction)) {
                const TilePtr& tile = g_map.getTile(player->getPosition().adjacent(direction));
                if(tile && tile->isWalkable()) {
                    player->preWalk(direction);
                    if(direction == Qvc::East)
                        protocol->sendWalkEast();
                    else
                        protocol->sendWalkWest();
                    accepted += player->isPreWalking();
                }
            }
            scene.confirm(i);
        }
        if(accepted != kSteps) {
            state.SkipWithError("a step was refused");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_WalkStep_Raw)->Unit(benchmark::kMicrosecond);

} // namespace
