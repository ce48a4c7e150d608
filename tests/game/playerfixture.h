// The local player's session under test: logged in to the peer, a walking map of known tiles fed as one 0x64.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/recordsfixture.h"
#include "support/walkingmap.h"
#include "world/gamefeatures.h"
#include "world/localplayer.h"
#include "world/thingattr.h"

namespace qvtest {

static_assert(kWalkLookTypes == kLookTypes, "the walking data file has the records' look types");

// Logged in to a peer that reads the given number of request frames after the game start, then the
// logout, then the close; the local player's own callbacks are recorded with the session's.
class PlayerTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        ASSERT_TRUE(loadDat(walkDat()));
        run(R"(
            function spyPlayer(p)
              for _, name in ipairs({'onHealthChange', 'onFreeCapacityChange', 'onTotalCapacityChange',
                  'onExperienceChange', 'onLevelChange', 'onManaChange', 'onMagicLevelChange',
                  'onBaseMagicLevelChange', 'onStaminaChange', 'onSoulChange', 'onBaseSpeedChange',
                  'onRegenerationChange', 'onOfflineTrainingChange', 'onStatesChange', 'onBlessingsChange',
                  'onPremiumChange', 'onVocationChange', 'onSpellsChange', 'onCancelWalk'}) do
                p[name] = function(self, ...) recordCall(name, ...) end
              end
            end
        )");
    }

    static std::string peerSteps(int version, int requests)
    {
        std::string rest = loginSteps(version);
        // 840 to 999: the server's first frame starts the game and the modes request answers it.
        if(version >= 840 && version < 1000)
            rest += R"(, {"frame": "a800"})";
        // The game start's request, the test's, the logout.
        rest += recvFrames(std::size_t(requests) + 2);
        return steps(rest + R"(, {"eof": true})");
    }

    // Online at the version with the local player spied on; at 860 and later after the walking map.
    LocalPlayerPtr online(Peer& peer, int version, bool withMap = true)
    {
        if(!login(peer, version))
            return nullptr;
        if(version >= 840 && version < 1000) {
            if(!settleUntil([&] { return g_game.isOnline(); }))
                return nullptr;
        } else {
            // The first opcode above 0x32 starts the game, also where the login is otherwise entered.
            g_features.disableFeature(Qvc::GamePendingLogin);
            feed("9C 00 00");
        }
        const LocalPlayerPtr player = g_game.getLocalPlayer();
        g_lua.getGlobal("spyPlayer");
        g_lua.pushObject(player);
        g_lua.protectedCall(1, 0);
        if(withMap) {
            parse(0x64, walkingMap().substr(1));
            EXPECT_EQ(player->getId(), kPlayerId);
        }
        takeCalls();
        return player;
    }

    // The requests the peer read after the game start's, the logout last; the session logs out first.
    std::vector<std::string> requests(Peer& peer)
    {
        g_game.forceLogout();
        std::vector<std::string> frames;
        bool started = false;
        for(const std::string& line : peer.finish()) {
            if(line.rfind("frame ", 0) != 0)
                continue;
            // The game start's modes request comes first.
            if(!started && line.rfind("frame a0", 0) == 0) {
                started = true;
                continue;
            }
            if(started)
                frames.push_back(line.substr(6));
        }
        return frames;
    }
};

} // namespace qvtest
