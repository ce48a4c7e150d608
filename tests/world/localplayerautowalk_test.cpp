// Auto-walks of the local player along paths found on the map, leg by leg, against the session stand-in.
#include <gtest/gtest.h>

#include <algorithm>

#include "world/localplayerfixture.h"

namespace qvtest {
namespace {

class LocalPlayerAutoWalkTest : public LocalPlayerTest {
protected:
    void SetUp() override
    {
        LocalPlayerTest::SetUp();
        // A corridor east: ground where the map is aware of it, the minimap's records beyond.
        for(int x = start.x; x <= goal.x; ++x) {
            const Position pos(x, start.y, 7);
            if(x <= start.x + g_map.getAwareRange().right)
                tileWith(pos, {Ground});
            else
                g_minimap.updateTile(pos, MinimapTile{MinimapTileWasSeen, 255, 10});
        }
        placePlayer(start);
    }

    // The server's move, then its description of the corridor's squares the map is now aware of.
    void moveTo(const Position& to)
    {
        serverMove(to);
        const AwareRange& range = g_map.getAwareRange();
        for(int x = std::max(start.x, to.x - range.left); x <= std::min(goal.x, to.x + range.right); ++x)
            if(!g_map.getTile(Position(x, start.y, 7)))
                tileWith(Position(x, start.y, 7), {Ground});
    }

    static std::vector<Qvc::Direction> east(int n) { return std::vector<Qvc::Direction>(std::size_t(n), Qvc::East); }

    const Position start{100, 100, 7}, goal{300, 100, 7};
};

TEST_F(LocalPlayerAutoWalkTest, ACorridorWalkedLegByLeg)
{
    EXPECT_TRUE(player->autoWalk(goal));
    ASSERT_EQ(session.autoWalks.size(), 1u);
    EXPECT_EQ(session.autoWalks[0], east(127));
    EXPECT_TRUE(player->isAutoWalking());
    EXPECT_EQ(player->getLastAutoWalkPosition(), Position(227, 100, 7));
    EXPECT_TRUE(session.walks.empty());

    moveTo(Position(150, 100, 7));
    EXPECT_EQ(session.autoWalks.size(), 1u) << "not yet at the end of the leg";
    moveTo(Position(227, 100, 7));
    ASSERT_EQ(session.autoWalks.size(), 2u);
    EXPECT_EQ(session.autoWalks[1], east(73));
    EXPECT_EQ(player->getLastAutoWalkPosition(), goal);

    moveTo(goal);
    EXPECT_FALSE(player->isAutoWalking()) << "the goal ends it";
    EXPECT_EQ(session.autoWalks.size(), 2u);
    EXPECT_FALSE(player->getLastAutoWalkPosition().isValid());
    EXPECT_EQ(session.stops, 0);
}

TEST_F(LocalPlayerAutoWalkTest, GoalsThatCannotBeReached)
{
    tileWith(Position(105, 101, 7), {Ground, Wall});
    struct Case {
        const char* name;
        Position to;
        const char* calls;
    } cases[] = {
        {"a walled goal", {105, 101, 7}, "onAutoWalkFail LocalPlayer 4"},
        {"another floor", {100, 100, 6}, "onAutoWalkFail LocalPlayer 2"},
        {"an aware square without a tile", {104, 103, 7}, "onAutoWalkFail LocalPlayer 4"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(player->autoWalk(goal));
        session.autoWalks.clear();
        EXPECT_FALSE(player->autoWalk(c.to));
        EXPECT_EQ(calls(), c.calls);
        EXPECT_FALSE(player->isAutoWalking()) << "the walk going on is ended";
        EXPECT_FALSE(player->getLastAutoWalkPosition().isValid());
        EXPECT_TRUE(session.autoWalks.empty());
    }
}

TEST_F(LocalPlayerAutoWalkTest, UnseenSquaresGiveAPathCutAtSight)
{
    // Ground as far as the map is aware of it, and beyond nothing known.
    const Position far(130, 100, 8);
    for(int x = 90; x <= 113; ++x)
        tileWith(Position(x, 100, 8), {Ground});
    g_map.removeThing(player);
    g_map.addThing(player, Position(100, 100, 8));
    g_map.setCentralPosition(Position(100, 100, 8));
    calls();
    EXPECT_TRUE(player->autoWalk(far));
    ASSERT_EQ(session.autoWalks.size(), 1u);
    EXPECT_EQ(session.autoWalks[0], east(11)) << "11 squares east are in sight, the 12th is not";
    EXPECT_EQ(player->getLastAutoWalkPosition(), Position(111, 100, 8));
    EXPECT_TRUE(player->isAutoWalking());
}

TEST_F(LocalPlayerAutoWalkTest, APathThroughUnseenSquaresIsCutToOneMessage)
{
    AwareRange wide;
    wide.left = 130;
    wide.right = 131;
    g_map.setAwareRange(wide);
    const Position from(500, 100, 7);
    for(int x = from.x; x <= from.x + 131; ++x)
        tileWith(Position(x, 100, 7), {Ground});
    g_map.removeThing(player);
    g_map.addThing(player, from);
    g_map.setCentralPosition(from);
    EXPECT_TRUE(player->autoWalk(Position(from.x + 140, 100, 7)));
    ASSERT_EQ(session.autoWalks.size(), 1u);
    EXPECT_EQ(session.autoWalks[0], east(127)) << "129 in sight, 127 in a message";
    EXPECT_EQ(player->getLastAutoWalkPosition(), Position(from.x + 127, 100, 7));
}

TEST_F(LocalPlayerAutoWalkTest, AnAdjacentGoalAt740IsOneStep)
{
    struct Case {
        int version;
        bool answer;
        std::size_t walks, autoWalks;
    } cases[] = {
        {740, true, 1, 0},
        {740, false, 1, 0},
        {760, true, 0, 1},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SCOPED_TRACE(c.answer);
        useClientVersion(c.version);
        session.walkAnswer = c.answer;
        session.walks.clear();
        session.autoWalks.clear();
        EXPECT_EQ(player->autoWalk(Position(101, 100, 7)), c.answer || c.version > 740);
        ASSERT_EQ(session.walks.size(), c.walks);
        if(c.walks) {
            EXPECT_EQ(session.walks[0].direction, Qvc::East);
            EXPECT_FALSE(session.walks[0].dash);
            EXPECT_FALSE(player->isAutoWalking());
        }
        EXPECT_EQ(session.autoWalks.size(), c.autoWalks);
        player->stopAutoWalk();
    }
    useClientVersion(740);
    session.walks.clear();
    session.autoWalks.clear();
    tileWith(Position(99, 99, 7), {Ground});
    EXPECT_TRUE(player->autoWalk(Position(99, 99, 7)));
    ASSERT_EQ(session.walks.size(), 1u);
    EXPECT_EQ(session.walks[0].direction, Qvc::NorthWest) << "by the angle rule";
    EXPECT_TRUE(player->autoWalk(Position(102, 100, 7))) << "two away: a path";
    EXPECT_EQ(session.walks.size(), 1u);
    EXPECT_EQ(session.autoWalks.size(), 1u);
}

TEST_F(LocalPlayerAutoWalkTest, TheOwnTileAnswersTrueSendingNothing)
{
    for(int version : {740, 1098}) {
        useClientVersion(version);
        EXPECT_TRUE(player->autoWalk(start));
        EXPECT_TRUE(session.walks.empty());
        EXPECT_TRUE(session.autoWalks.empty());
        EXPECT_FALSE(player->isAutoWalking());
        EXPECT_EQ(calls(), "");
    }
}

TEST_F(LocalPlayerAutoWalkTest, ARefusalWhileAutoWalkingStopsAndSendsAgainLater)
{
    ASSERT_TRUE(player->autoWalk(goal));
    moveTo(Position(101, 100, 7));
    after(300);
    player->cancelWalk(Qvc::InvalidDirection);
    EXPECT_EQ(session.stops, 1);
    EXPECT_TRUE(player->isAutoWalking());
    after(499);
    EXPECT_EQ(session.autoWalks.size(), 1u);
    after(1);
    ASSERT_EQ(session.autoWalks.size(), 2u);
    EXPECT_EQ(session.autoWalks[1], east(127)) << "from where the player stands";
    EXPECT_EQ(player->getLastAutoWalkPosition(), Position(228, 100, 7));

    player->cancelWalk(Qvc::InvalidDirection);
    player->stopAutoWalk();
    after(1000);
    EXPECT_EQ(session.autoWalks.size(), 2u) << "a stopped auto-walk is not taken up again";
}

TEST_F(LocalPlayerAutoWalkTest, Sight)
{
    struct Case {
        Position pos;
        bool seen;
    } cases[] = {
        {{89, 100, 7}, true},   {{88, 100, 7}, false}, {{111, 100, 7}, true}, {{112, 100, 7}, false},
        {{100, 95, 7}, true},   {{100, 94, 7}, false}, {{100, 105, 7}, true}, {{100, 106, 7}, false},
        {{100, 100, 6}, false}, {{100, 100, 7}, true},
    };
    for(const Case& c : cases)
        EXPECT_EQ(player->hasSight(c.pos), c.seen) << c.pos.x << "," << c.pos.y << "," << c.pos.z;
}

} // namespace
} // namespace qvtest
