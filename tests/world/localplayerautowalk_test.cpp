// Auto-walks of the local player in a session along paths found on the map, leg by leg, read back as requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "world/localplayersessionfixture.h"

namespace qvtest {
namespace {

// Sends the player along a corridor and compares the requests the peer read with the legs
// expected. Each test goes online through enter, which cleans the map, runs arrange and takes the
// calls recorded so far, and then asks for an auto-walk. From there moveTo or refuseStep plays the
// server and after moves the clock. The number given to enter is the number of requests the test
// causes, without the logout's 14. Reading sent logs the session out, so it comes last in a
// session.
class LocalPlayerAutoWalkTest : public LocalPlayerSessionTest {
protected:
    // A corridor east: ground where the map is aware of it, the minimap's records beyond.
    void arrange() override
    {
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
        // The centre moves first, then ground is laid for the squares around it that have no tile
        // yet. The bounds are clamped to the corridor, so nothing is laid west of 100 or east of
        // 300.
        serverMove(to);
        const AwareRange& range = g_map.getAwareRange();
        for(int x = std::max(start.x, to.x - range.left); x <= std::min(goal.x, to.x + range.right); ++x)
            if(!g_map.getTile(Position(x, start.y, 7)))
                tileWith(Position(x, start.y, 7), {Ground});
    }

    // The goal is 200 squares away and a leg holds at most 127 steps, so the corridor takes two
    // legs, 127 and 73.
    const Position start{100, 100, 7}, goal{300, 100, 7};
};

TEST_F(LocalPlayerAutoWalkTest, ACorridorWalkedLegByLeg)
{
    ASSERT_TRUE(enter(2));
    EXPECT_TRUE(player->autoWalk(goal));
    EXPECT_EQ(autoWalksSent(), 1);
    EXPECT_TRUE(player->isAutoWalking());
    // 100 + 127 is 227, the end of the first leg and not the goal.
    EXPECT_EQ(player->getLastAutoWalkPosition(), Position(227, 100, 7));

    moveTo(Position(150, 100, 7));
    EXPECT_EQ(autoWalksSent(), 0) << "not yet at the end of the leg";
    // Standing on the end of the leg is what sends the next one, for the 73 squares left.
    moveTo(Position(227, 100, 7));
    EXPECT_EQ(autoWalksSent(), 1);
    EXPECT_EQ(player->getLastAutoWalkPosition(), goal);

    moveTo(goal);
    EXPECT_FALSE(player->isAutoWalking()) << "the goal ends it";
    EXPECT_EQ(autoWalksSent(), 0);
    EXPECT_FALSE(player->getLastAutoWalkPosition().isValid());
    // The two legs and nothing else: no single step, no stop.
    EXPECT_EQ(sent(), (Frames{autoWalkEast(127), autoWalkEast(73), "14"}));
}

TEST_F(LocalPlayerAutoWalkTest, GoalsThatCannotBeReached)
{
    // The calls are written as the spy joins them: callback, class name, arguments.
    struct Case {
        const char* name;
        Position to;
        const char* calls;
    } cases[] = {
        {"a walled goal", {105, 101, 7}, "onAutoWalkFail LocalPlayer 4"},
        {"another floor", {100, 100, 6}, "onAutoWalkFail LocalPlayer 2"},
        {"an aware square without a tile", {104, 103, 7}, "onAutoWalkFail LocalPlayer 4"},
    };
    // Three requests, one for the good walk that opens each case; the failing goals send none.
    ASSERT_TRUE(enter(3));
    tileWith(Position(105, 101, 7), {Ground, Wall});
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A walk to the good goal is under way first, so the case also shows that a failed goal
        // ends it.
        ASSERT_TRUE(player->autoWalk(goal));
        EXPECT_EQ(autoWalksSent(), 1);
        EXPECT_FALSE(player->autoWalk(c.to));
        EXPECT_EQ(playerCalls(), c.calls);
        EXPECT_FALSE(player->isAutoWalking()) << "the walk going on is ended";
        EXPECT_FALSE(player->getLastAutoWalkPosition().isValid());
        // The count above took the first walk's call, so this one covers the failed goal alone.
        EXPECT_EQ(autoWalksSent(), 0);
        // The first step shown with the auto-walk is set aside for the next case.
        player->stopWalk();
        after(1000);
    }
    EXPECT_EQ(sent(), (Frames{autoWalkEast(127), autoWalkEast(127), autoWalkEast(127), "14"}));
}

TEST_F(LocalPlayerAutoWalkTest, UnseenSquaresGiveAPathCutAtSight)
{
    ASSERT_TRUE(enter(1));
    // Ground as far as the map is aware of it, and beyond nothing known.
    const Position far(130, 100, 8);
    // Floor 8 has no minimap records after enter, since arrange fills in floor 7 only.
    for(int x = 90; x <= 113; ++x)
        tileWith(Position(x, 100, 8), {Ground});
    // The player and the map's centre both move to floor 8, so that the path is searched from
    // there.
    g_map.removeThing(player);
    g_map.addThing(player, Position(100, 100, 8));
    g_map.setCentralPosition(Position(100, 100, 8));
    playerCalls();
    // The goal is unknown and 30 squares off, yet the answer is true: the walk starts along the
    // part in sight.
    EXPECT_TRUE(player->autoWalk(far));
    EXPECT_EQ(player->getLastAutoWalkPosition(), Position(111, 100, 8));
    EXPECT_TRUE(player->isAutoWalking());
    EXPECT_EQ(sent(), (Frames{autoWalkEast(11), "14"})) << "11 squares east are in sight, the 12th is not";
}

TEST_F(LocalPlayerAutoWalkTest, APathThroughUnseenSquaresIsCutToOneMessage)
{
    ASSERT_TRUE(enter(1));
    AwareRange wide;
    wide.left = 130;
    wide.right = 131;
    // This has to follow enter, which resets the aware range.
    g_map.setAwareRange(wide);
    // x 500 lies well clear of the corridor, which ends at 300, so its tiles and records play no
    // part.
    const Position from(500, 100, 7);
    for(int x = from.x; x <= from.x + 131; ++x)
        tileWith(Position(x, 100, 7), {Ground});
    g_map.removeThing(player);
    g_map.addThing(player, from);
    g_map.setCentralPosition(from);
    // The goal at 640 is nine squares past the last ground at 631, so the path runs through
    // squares nothing is known of.
    EXPECT_TRUE(player->autoWalk(Position(from.x + 140, 100, 7)));
    EXPECT_EQ(player->getLastAutoWalkPosition(), Position(from.x + 127, 100, 7));
    EXPECT_EQ(sent(), (Frames{autoWalkEast(127), "14"})) << "129 in sight, 127 in a message";
}

TEST_F(LocalPlayerAutoWalkTest, AnAdjacentGoalAt740IsOneStep)
{
    struct Case {
        const char* name;
        int version;
        std::function<void()> arrange;
        // Frames are in hex: 66 is a step east, 6d a step north-west, and a path starts with 64
        // and its length.
        Position to;
        // A single step asked of the session (no auto-walk set), and its answer.
        bool step, answer;
        // The session's step callbacks and what the peer read.
        std::vector<std::string> walks;
        Frames frames;
    } cases[] = {
        {"740 east", 740, [] {}, {101, 100, 7}, true, true, {"onWalk(1, false)"}, {"66"}},
        // The session refuses a step onto a wall, and the auto-walk answers its refusal.
        {"740 east onto a wall",
         740,
         [] { tileWith(Position(101, 100, 7), {Wall}); },
         {101, 100, 7},
         true,
         false,
         {},
         {}},
        {"760 east", 760, [] {}, {101, 100, 7}, false, true, {}, {autoWalkEast(1)}},
        // By the angle rule.
        {"740 north-west",
         740,
         [] { tileWith(Position(99, 99, 7), {Ground}); },
         {99, 99, 7},
         true,
         true,
         {"onWalk(7, false)"},
         {"6d"}},
        {"740 two away: a path", 740, [] {}, {102, 100, 7}, false, true, {}, {autoWalkEast(2)}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer expects as many requests as the case lists, none for the refused step onto the
        // wall.
        ASSERT_TRUE(enter(int(c.frames.size()), c.version));
        // Runs after enter, because enter cleans the map and would drop the case's tiles.
        c.arrange();
        EXPECT_EQ(player->autoWalk(c.to), c.answer);
        std::vector<std::string> walks;
        // The list holds other session calls too, such as onAutoWalk; only those that begin with
        // onWalk( are compared.
        for(const std::string& call : takeCalls())
            if(call.rfind("onWalk(", 0) == 0)
                walks.push_back(call);
        EXPECT_EQ(walks, c.walks);
        if(c.step) {
            EXPECT_FALSE(player->isAutoWalking());
        }
        // Ends the walk on the client alone: no stop request turns up in the frames below.
        player->stopAutoWalk();
        Frames frames = c.frames;
        frames.push_back("14");
        EXPECT_EQ(sent(), frames);
    }
}

TEST_F(LocalPlayerAutoWalkTest, TheOwnTileAnswersTrueSendingNothing)
{
    for(int version : {740, 860}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(enter(0, version));
        EXPECT_TRUE(player->autoWalk(start));
        EXPECT_FALSE(player->isAutoWalking());
        EXPECT_EQ(playerCalls(), "");
        EXPECT_EQ(sent(), Frames{"14"});
    }
}

TEST_F(LocalPlayerAutoWalkTest, ARefusalWhileAutoWalkingStopsAndSendsAgainLater)
{
    // Four requests: two auto-walks and a stop for each of the two refusals.
    ASSERT_TRUE(enter(4));
    ASSERT_TRUE(player->autoWalk(goal));
    moveTo(Position(101, 100, 7));
    after(300);
    // Takes the first walk's call, so that the counts below see only what is sent after the
    // refusal.
    takeCalls();
    refuseStep(Qvc::InvalidDirection);
    EXPECT_TRUE(player->isAutoWalking());
    // The walk is sent again 500 ms after the refusal: not at 499, but at 499 + 1.
    after(499);
    EXPECT_EQ(autoWalksSent(), 0);
    after(1);
    EXPECT_EQ(autoWalksSent(), 1);
    // The player stands on 101, so a full leg of 127 ends at 228.
    EXPECT_EQ(player->getLastAutoWalkPosition(), Position(228, 100, 7)) << "from where the player stands";

    refuseStep(Qvc::InvalidDirection);
    // Stopped before the 500 ms are over, so the second refusal leads to no new request.
    player->stopAutoWalk();
    after(1000);
    EXPECT_EQ(autoWalksSent(), 0) << "a stopped auto-walk is not taken up again";
    // Each refusal stopped the walk on the server.
    EXPECT_EQ(sent(), (Frames{autoWalkEast(127), "69", autoWalkEast(127), "69", "14"}));
}

TEST_F(LocalPlayerAutoWalkTest, Sight)
{
    ASSERT_TRUE(enter(0));
    struct Case {
        Position pos;
        // The cases pair the last square seen with the first unseen: 11 squares west and east, 5
        // north and south, on the player's own floor only.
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
