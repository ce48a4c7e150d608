// The local player of a logged-in session on the map fixture's tiles: its callbacks, the server's moves, the requests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/playerfixture.h"
#include "support/mapfixture.h"
#include "world/localplayer.h"
#include "world/localplayerfixture.h"
#include "world/minimap.h"

namespace qvtest {

// g_game online with the peer of the test; the tests play the server's moves on the map straight, and read
// back the requests the walking sent.
class LocalPlayerSessionTest : public PlayerTest {
protected:
    using Frames = std::vector<std::string>;

    void SetUp() override
    {
        PlayerTest::SetUp();
        ASSERT_TRUE(loadDat(mapDat()));
        // The player's own callbacks go to a list of their own, apart from the session's.
        run(std::string(kPlayerSpies) + R"(
            playerCalls = {}
            function takePlayerCalls()
              local out = table.concat(playerCalls, '; ')
              for i = #playerCalls, 1, -1 do playerCalls[i] = nil end
              return out
            end
        )");
    }
    void TearDown() override
    {
        if(player) {
            player->stopAutoWalk();
            player->stopWalk();
        }
        player = nullptr;
        PlayerTest::TearDown();
    }

    // Online at the version on a fresh map, with a peer that reads this many requests after the game start's:
    // the player (g_game's) at speed 500, then the fixture's tiles and place, the player's step time passed.
    bool enter(int requestCount, int version = 860)
    {
        // The map does not know the player it was given straight: the step's tile and the player hold each other.
        if(player)
            player->stopWalk();
        player = nullptr;
        g_map.clean();
        g_minimap.clean();
        g_map.resetAwareRange();
        peer = std::make_unique<Peer>(peerSteps(version, requestCount));
        player = online(*peer, version, false);
        if(!player)
            return false;
        g_lua.getGlobal("spyPlayerFields");
        g_lua.pushObject(player);
        g_lua.getGlobal("playerCalls");
        g_lua.protectedCall(2, 0);
        player->setSpeed(500);
        arrange();
        after(10000);
        playerCalls();
        takeCalls();
        return true;
    }
    // The tiles the test needs and the player's place on them, once online.
    virtual void arrange() {}

    // The requests the peer read, the logout's 14 last; the session logs out.
    Frames sent() { return requests(*peer); }

    // The player's callbacks since the last take, joined by "; ".
    static std::string playerCalls()
    {
        g_lua.getGlobal("takePlayerCalls");
        g_lua.protectedCall(0, 1);
        return g_lua.popString();
    }
    // The session's "onAutoWalk" calls since the last take: one for each auto-walk sent.
    int autoWalksSent()
    {
        int count = 0;
        for(const std::string& call : takeCalls())
            count += call.rfind("onAutoWalk(", 0) == 0;
        return count;
    }
    void after(int ms)
    {
        time.nextFrame(ms);
        g_dispatcher.poll();
    }
    // The server's creature move of the player: off its tile, the walk flag, onto the new one, the centre with it.
    void serverMove(const Position& to)
    {
        g_map.removeThing(player);
        player->allowAppearWalk();
        g_map.addThing(player, to);
        g_map.setCentralPosition(to);
    }
    // The player where the server's first description puts it.
    void placePlayer(const Position& at)
    {
        g_map.setCentralPosition(at);
        g_map.addThing(player, at);
    }
    // The server's refusal of a step, turning the player to the direction (8: no turn).
    void refuseStep(Qvc::Direction direction) { parse(0xB5, std::string(1, char(direction))); }

    // The auto-walk request of n steps east.
    static std::string autoWalkEast(int n) { return hex("\x64" + std::string(1, char(n)) + std::string(n, '\x01')); }

    std::unique_ptr<Peer> peer;
    LocalPlayerPtr player;
};

} // namespace qvtest
