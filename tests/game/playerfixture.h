// The local player's session under test: logged in to the peer, a walking map of known tiles fed as one 0x64.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/recordsfixture.h"
#include "world/gamefeatures.h"
#include "world/localplayer.h"
#include "world/thingattr.h"

namespace qvtest {

// Client ids of the walking map's item types.
enum WalkItem : int {
    Ground210 = 100, // ground speed 210
    Ground500,       // ground speed 500
    WallItem,        // not walkable
    StepItem,        // one level of elevation
};

inline DatBuilder walkDat()
{
    DatBuilder dat;
    const auto ground = [](unsigned speed) {
        DatEntry entry = entryWith({});
        entry.attributes.emplace_back(codeOf(ThingAttrGround), u16Bytes(speed));
        return entry;
    };
    DatEntry step = entryWith({});
    step.attributes.emplace_back(codeOf(ThingAttrElevation), u16Bytes(8));
    dat.items = {ground(210), ground(500), entryWith({ThingAttrNotWalkable}), step};
    dat.creatures.assign(kLookTypes, entryWith({}));
    return dat;
}

constexpr uint32_t kPlayerId = 0x10000005;
constexpr uint32_t kRatId = 0x40000001;
constexpr uint32_t kWolfId = 0x40000002;

// A creature record of a new creature at 860, of the given speed.
inline std::string creatureRecord(uint32_t id, const std::string& name, unsigned speed)
{
    Wire w;
    w.u16(0x61).u32(0).u32(id).str(name);
    w.u8(90).u8(2).u16(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(speed).u8(0).u8(0).u8(0).u8(0);
    return w.bytes;
}

// The index of a square in a full 860 map around (100, 100, 7): floors 7 down to 0, each 26 x 14 and one step
// further south-east per floor up.
inline int mapIndex(int x, int y, int z)
{
    const int offset = 7 - z;
    return (7 - z) * 26 * 14 + (x - 88 - offset) * 14 + (y - 94 - offset);
}

// A full map around (100, 100, 7) at 860 holding these tiles (their things' bytes by square), the rest unknown.
inline std::string fullMap(const std::map<int, std::string>& tiles)
{
    Wire w;
    w.u8(0x64).pos(100, 100, 7);
    int at = 0;
    const auto skip = [&](int count) {
        while(count > 0) {
            const int step = std::min(count, 256);
            w.u16(0xFF00 + step - 1);
            count -= step;
        }
    };
    for(const auto& [index, things] : tiles) {
        skip(index - at);
        at = index;
        w.bytes += things;
    }
    skip(26 * 14 * 8 - at);
    return w.bytes;
}

inline std::string items(std::initializer_list<int> ids)
{
    Wire w;
    for(int id : ids)
        w.u16(unsigned(id));
    return w.bytes;
}

// The walking map: the player on 210 at the centre; north 210, two east 210, south a wall, two west 500;
// north-east of the centre unknown; a three-level stack at (103, 100) with a wall north of it and a
// walkable square above that wall; a rat at (102, 102) and a wolf at (98, 98).
inline std::string walkingMap()
{
    return fullMap({
        {mapIndex(100, 100, 7), items({Ground210}) + creatureRecord(kPlayerId, "hero", 1000)},
        {mapIndex(100, 99, 7), items({Ground210})},
        {mapIndex(101, 100, 7), items({Ground210})},
        {mapIndex(102, 100, 7), items({Ground210})},
        {mapIndex(100, 101, 7), items({Ground210, WallItem})},
        {mapIndex(99, 100, 7), items({Ground500})},
        {mapIndex(98, 100, 7), items({Ground500})},
        {mapIndex(103, 100, 7), items({Ground210, StepItem, StepItem, StepItem})},
        {mapIndex(103, 99, 7), items({Ground210, WallItem})},
        {mapIndex(103, 99, 6), items({Ground210})},
        {mapIndex(102, 102, 7), items({Ground210}) + creatureRecord(kRatId, "rat", 100)},
        {mapIndex(98, 98, 7), items({Ground210}) + creatureRecord(kWolfId, "wolf", 100)},
    });
}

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
                p[name] = function(self, ...)
                  local parts = {}
                  for i = 1, select('#', ...) do parts[i] = describe((select(i, ...))) end
                  calls[#calls + 1] = name .. '(' .. table.concat(parts, ', ') .. ')'
                end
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
        rest += R"(, {"recv_frame": true})";
        for(int i = 0; i < requests + 1; ++i)
            rest += R"(, {"recv_frame": true})";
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
