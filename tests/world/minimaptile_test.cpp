// The minimap's record of map tiles as the map changes them: colour, flags and ground speed.
#include <gtest/gtest.h>

#include <vector>

#include "support/mapfixture.h"
#include "world/minimap.h"

using namespace qvtest;

namespace {

// Each test changes tiles through the map and reads back the record the minimap made of them. The
// fixture loads item data with one extra ground type and empties the global minimap before and
// after each test, so records don't carry over. Flags and colour follow the stack on the tile, and
// speed is stored as a tenth of the ground's.
constexpr int FastestGround = Ground + ItemCount; // speed 2551

class MinimapTileTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        DatBuilder dat = mapDat();
        // The place in the list decides the id: appended last, this entry becomes Ground +
        // ItemCount, the id FastestGround names.
        dat.items.push_back(DatEntry().attr(codeOf(0), u16Bytes(2551)));
        ASSERT_TRUE(loadDat(dat));
        g_minimap.clean();
    }
    void TearDown() override
    {
        g_minimap.clean();
        MapTest::TearDown();
    }
};

} // namespace

TEST_F(MinimapTileTest, RecordsFollowWhatTheMapPutsOnASquare)
{
    enum {
        Nobody,
        Monster,
        VisiblePlayer
    };
    const struct {
        const char* name;
        std::vector<int> stack;
        int creature;
        // Flags, colour, speed: ground of speed 150 gives 15, and a square without ground gets 10,
        // the same as speed 100.
        MinimapTile record;
    } cases[] = {
        {"speed 150", {SlowGround}, Nobody, {MinimapTileWasSeen, 255, 15}},
        {"speed 2551", {FastestGround}, Nobody, {MinimapTileWasSeen, 255, 255}},
        {"speed 100", {Ground}, Nobody, {MinimapTileWasSeen, 255, 10}},
        {"no ground", {Loose}, Nobody, {MinimapTileWasSeen | MinimapTileNotWalkable, 255, 10}},
        {"wall", {Ground, Wall}, Nobody, {MinimapTileWasSeen | MinimapTileNotWalkable, 255, 10}},
        {"not pathable", {Ground, NotPathable}, Nobody, {MinimapTileWasSeen | MinimapTileNotPathable, 255, 10}},
        {"coloured ground", {ColoredGround, Border}, Nobody, {MinimapTileWasSeen, 180, 10}},
        {"a monster", {Ground}, Monster, {MinimapTileWasSeen, 255, 10}},
        {"a player", {SlowGround}, VisiblePlayer, {MinimapTileWasSeen, 255, 15}},
    };
    int x = 200;
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A square of its own for each case, so no stack or creature reaches the next.
        const Position pos(x++, 300, 7);
        for(int id : c.stack)
            g_map.addThing(item(id), pos);
        if(c.creature == Monster)
            g_map.addThing(monster(1), pos);
        else if(c.creature == VisiblePlayer)
            g_map.addThing(player(3), pos);
        if(c.creature != Nobody) {
            // Proves the creature cases mean something: the tile is blocked, yet the expected
            // record has no MinimapTileNotWalkable.
            ASSERT_FALSE(g_map.getTile(pos)->isWalkable(false)) << "the creature blocks the tile itself";
        }
        EXPECT_EQ(g_minimap.getTile(pos), c.record);
    }
}

TEST_F(MinimapTileTest, OverridesAndForgottenTiles)
{
    const Position pos(500, 500, 8);
    g_map.addThing(item(Ground), pos);
    g_map.getTile(pos)->overwriteMinimapColor(30);
    g_map.notifyTileChanged(pos);
    EXPECT_EQ(g_minimap.getTile(pos), (MinimapTile{MinimapTileWasSeen, 30, 10}));

    // The map forgets the tile; the minimap keeps what it last saw.
    g_map.clean();
    // With the tile still there, the next notification would just record colour 30 again.
    ASSERT_EQ(g_map.getTile(pos), nullptr);
    g_map.notifyTileChanged(pos);
    EXPECT_EQ(g_minimap.getTile(pos), (MinimapTile{MinimapTileWasSeen, 30, 10}));

    // A square never seen gets nothing from a missing tile.
    g_map.notifyTileChanged(Position(700, 700, 8));
    EXPECT_EQ(g_minimap.getTile(Position(700, 700, 8)), MinimapTile());
}
