// The records and the map in a logged-in session: the local player in creature records and the first map, the
// aware-range request, and scripts that claim the map opcode with the readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/recordsfixture.h"
#include "support/walkingmap.h"
#include "world/localplayer.h"

namespace qvtest {
namespace {

// An empty full map at 860: 26 x 14 tiles on eight floors, in eleven long skips and one of 95.
std::string emptyMap(int x, int y, int z)
{
    Wire w;
    w.u8(0x64).pos(x, y, z);
    for(int i = 0; i < 11; ++i)
        w.u16(0xFFFF);
    w.u16(0xFF5F);
    return w.bytes;
}

class RecordsSessionTest : public RecordsTest {};

TEST_F(RecordsSessionTest, TheLocalPlayerIsFoundByNameWhileItHasNoIdThenByIdAndBecomesKnown)
{
    Peer peer(startedSteps(R"(, {"eof": true})"));
    ASSERT_TRUE(loginStarted(peer));
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->isKnown());

    // The server names the player before it gives its id: lower case, as the capitalising makes "Hero".
    const auto addCreature = [&](uint32_t id, const std::string& name) {
        Wire w;
        w.u8(0x6A).pos(100, 100, 7).u8(1).raw(creatureRecord(id, name, 220));
        markLog();
        feedBytes(w.bytes + "\xFF");
        EXPECT_EQ(loggedWith(endLineAfter(0x6A)), 1);
        return g_map.getCreatureById(id);
    };
    EXPECT_EQ(addCreature(0x10000005, "hero"), player);
    EXPECT_EQ(player->getId(), 0x10000005u);
    EXPECT_TRUE(player->isKnown());
    EXPECT_EQ(player->getHealthPercent(), 90);
    EXPECT_EQ(player->getSpeed(), 220);

    // Once it has an id, another player of that name is somebody else; its own id is the player.
    const CreaturePtr namesake = addCreature(0x10000006, "hero");
    EXPECT_NE(namesake, player);
    EXPECT_TRUE(namesake->isPlayer());
    EXPECT_EQ(addCreature(0x10000005, "hero the second"), player);
    EXPECT_EQ(player->getName(), "Hero The Second");
}

TEST_F(RecordsSessionTest, OnlyTheFirstMapPlacesTheLocalPlayer)
{
    Peer peer(startedSteps(R"(, {"eof": true})"));
    ASSERT_TRUE(loginStarted(peer));
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    feedBytes(emptyMap(100, 100, 7));
    EXPECT_EQ(player->getPosition(), Position(100, 100, 7));
    EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, 7));
    feedBytes(emptyMap(200, 200, 7));
    EXPECT_EQ(player->getPosition(), Position(100, 100, 7));
    EXPECT_EQ(g_map.getCentralPosition(), Position(200, 200, 7));
    advance(10);
    const std::vector<std::string> calls = takeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "onMapKnown()"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "onMapDescription()"), 2);
}

TEST_F(RecordsSessionTest, TheAwareRangeRequestLeavesOnlineUnderItsFeature)
{
    // Offline there is nothing to send it on.
    g_game.changeMapAwareRange(18, 14);
    Peer peer(startedSteps(R"(, {"recv_frame": true}, {"recv_frame": true}, {"eof": true})"));
    ASSERT_TRUE(loginStarted(peer));
    // Without the feature nothing leaves; the logout follows the one request.
    g_game.changeMapAwareRange(17, 13);
    g_features.enableFeature(Qvc::GameVerticalAwareRange);
    g_game.changeMapAwareRange(18, 14);
    g_game.forceLogout();
    const std::vector<std::string> lines = peer.finish();
    EXPECT_NE(std::find(lines.begin(), lines.end(), frameLine("14")), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), frameLine("33 12 0e")), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), frameLine("33 11 0d")), lines.end());
}

TEST_F(RecordsSessionTest, AScriptThatClaimsTheMapReadsTheSameTilesAndAFailingReaderLeavesItToTheParser)
{
    useClientVersion(860);
    // Two things on the centre tile, one on the last tile of floor 0.
    Wire w;
    w.pos(100, 100, 7);
    const int centre = 12 * 14 + 6;
    w.u16(0xFF00 + centre - 1);
    w.u16(GroundItem).u16(PlainItem).u16(0xFF00 + 255);
    int left = 26 * 14 * 8 - centre - 1 - 255;
    while(left > 256) {
        w.u16(0xFFFF);
        left -= 256;
    }
    w.u16(0xFF00 + left - 2).u16(StackableItem).u8(4).u16(0xFF00);
    const std::string map = std::string("\x64", 1) + w.bytes + "\xFF";
    const Position centreTile(100, 100, 7), lastTile(120, 114, 0);
    const auto tiles = [&] {
        std::vector<uint32_t> ids;
        for(const Position& p : {centreTile, lastTile})
            if(const TilePtr& tile = g_map.getTile(p))
                for(const ThingPtr& thing : tile->getThings())
                    ids.push_back(thing->getId());
        return ids;
    };
    const std::vector<uint32_t> expected = {GroundItem, PlainItem, StackableItem};

    g_map.setCentralPosition(centreTile);
    run(R"(
        claimed = 0
        protocol.onOpcode = function(p, opcode, msg)
          if opcode ~= 0x64 then return false end
          claimed = claimed + 1
          local pos = p:getPosition(msg)
          p:setMapDescription(msg, pos.x - 12, pos.y - 6, pos.z, 26, 14)
          return true
        end
    )");
    markLog();
    feedBytes(map);
    EXPECT_EQ(text("claimed"), "1");
    EXPECT_EQ(tiles(), expected);
    EXPECT_EQ(loggedWith(endLineAfter(-1)), 1);

    g_map.clean();
    run(R"(
        protocol.onOpcode = function(p, opcode, msg)
          if opcode ~= 0x64 then return false end
          p:getPosition(msg)
          p:getItem(msg, 500)
          return true
        end
    )");
    markLog();
    feedBytes(map);
    EXPECT_GE(loggedWith("unable to create item with invalid id 500"), 1);
    EXPECT_EQ(tiles(), expected);
    EXPECT_EQ(loggedWith(endLineAfter(0x64)), 1);
    run("protocol.onOpcode = nil");
}

} // namespace
} // namespace qvtest
