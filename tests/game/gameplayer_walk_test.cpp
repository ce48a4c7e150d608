// The session's steps under test time: prediction, refusals and retries, locks, dashes, auto-walks and cancels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventdispatcher.h"
#include "game/playerfixture.h"
#include "world/gamefeatures.h"
#include "world/item.h"

namespace qvtest {
namespace {

using Calls = std::vector<std::string>;
using Frames = std::vector<std::string>;

// The tests run steps against a clock that moves only through advance. A true from walk means the
// step was accepted; isPreWalking tells whether it is also shown before the server confirms it.
// The start is (100, 100, 7) with no step under way, and confirmStep plays the server's part.
class WalkTest : public PlayerTest {
protected:
    // Online at 860 on the walking map, the player's last step long over.
    LocalPlayerPtr walking(Peer& peer)
    {
        const LocalPlayerPtr player = online(peer, 860);
        if(player) {
            // With this feature on, an auto-walk sends its first step as a frame of its own, which
            // would change the frames of the plain auto-walk tests. The test that needs it turns
            // it on again after this helper.
            g_features.disableFeature(Qvc::GameImmediateFirstStep);
            advance(1000);
            // Callbacks from the login are dropped, so a test's first takeCalls holds just what
            // the test caused. A failed login returns null, which is why callers assert on the
            // player.
            takeCalls();
        }
        return player;
    }
    // The server confirms the local player's step.
    void confirmStep(const Position& to)
    {
        Wire w;
        // The 0xFFFF is followed by the player's id, so the move names the creature directly and
        // needs no old square or stack position.
        w.u16(0xFFFF).u32(kPlayerId).pos(to.x, to.y, to.z);
        parse(0x6D, w.bytes);
    }
};

TEST_F(WalkTest, ARefusedStepRetriesOnlyInANewDirectionAndTheLatestRetryStands)
{
    Peer peer(peerSteps(860, 2));
    const LocalPlayerPtr player = walking(peer);
    ASSERT_TRUE(player);
    EXPECT_TRUE(g_game.walk(Qvc::North, false));
    EXPECT_TRUE(player->isPreWalking());
    EXPECT_EQ(takeCalls(), (Calls{"onWalk(0, false)", "onForceWalk(0)"}));

    const std::size_t before = g_dispatcher.scheduledEvents();
    // The north step is still under way, so this is refused, and repeating its direction schedules
    // no retry.
    EXPECT_FALSE(g_game.walk(Qvc::North, false));
    EXPECT_EQ(g_dispatcher.scheduledEvents(), before);
    EXPECT_FALSE(g_game.walk(Qvc::East, false));
    EXPECT_EQ(g_dispatcher.scheduledEvents(), before + 1);
    // The refused east did not become the last direction, so east still differs from north and is
    // scheduled again. The count rises to before + 2 although the earlier retry no longer acts: a
    // single 66 reaches the peer.
    EXPECT_FALSE(g_game.walk(Qvc::East, false));
    EXPECT_EQ(g_dispatcher.scheduledEvents(), before + 2);
    EXPECT_EQ(takeCalls(), Calls{});

    confirmStep(Position(100, 99, 7));
    advance(400);
    // One retry ran: east of the new square is unknown, so the step leaves unpredicted.
    EXPECT_EQ(takeCalls(), (Calls{"onWalk(1, false)", "onForceWalk(1)"}));
    EXPECT_EQ(g_game.getLastWalkDir(), Qvc::East);
    // Collecting the requests also ends the game, hence the 14 in the list and the second look at
    // the direction after it.
    EXPECT_EQ(requests(peer), (Frames{"65", "66", "14"}));
    // The last direction outlives the game.
    EXPECT_EQ(g_game.getLastWalkDir(), Qvc::East);
}

TEST_F(WalkTest, UnknownSquaresLeaveUnpredictedBlockedOnesNotAndAStackReachesTheFloorAbove)
{
    Peer peer(peerSteps(860, 2));
    const LocalPlayerPtr player = walking(peer);
    ASSERT_TRUE(player);
    // A wall: nothing.
    EXPECT_FALSE(g_game.walk(Qvc::South, false));
    EXPECT_FALSE(player->isPreWalking());
    // Unknown: sent, not shown, and walking waits 250 ms.
    EXPECT_TRUE(g_game.walk(Qvc::NorthEast, false));
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_EQ(player->getWalkLockExpiration(), g_clock.millis() + 250);
    EXPECT_EQ(player->getPosition(), Position(100, 100, 7));

    // On a stack of three toward a wall whose square above is walkable: sent and locked.
    advance(1000);
    // The player is put on the stack directly, not walked there, so the frames hold just 6a and
    // 65.
    player->setPosition(Position(103, 100, 7));
    EXPECT_TRUE(g_game.walk(Qvc::North, false));
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_EQ(player->getWalkLockExpiration(), g_clock.millis() + 250);
    EXPECT_EQ(requests(peer), (Frames{"6a", "65", "14"}));
}

TEST_F(WalkTest, AStepDuringAnAutoWalkStopsIt)
{
    Peer peer(peerSteps(860, 2));
    const LocalPlayerPtr player = walking(peer);
    ASSERT_TRUE(player);
    // The path to the next square east is one direction long: 64, the length 01, then 01 for east.
    EXPECT_TRUE(player->autoWalk(Position(101, 100, 7)));
    EXPECT_TRUE(player->isAutoWalking());
    takeCalls();
    // The call is spent on stopping: 69 goes out, walk returns false, and no 65 follows for the
    // north step.
    EXPECT_FALSE(g_game.walk(Qvc::North, false));
    EXPECT_FALSE(player->isAutoWalking());
    EXPECT_EQ(takeCalls(), Calls{});
    EXPECT_EQ(requests(peer), (Frames{"640101", "69", "14"}));
}

// The wait between dash steps is the step's duration less the ping, with a floor of 30 ms: 210 -
// 200 = 10 becomes 30, 500 - 200 gives 300, and 210 - (-1) gives 211.
TEST_F(WalkTest, DashStepsWaitTheStepLessThePingButAtLeast30)
{
    struct Row {
        int ping; // -1: no ping answered yet
        Qvc::Direction direction;
        int gap;
        std::string frame;
    };
    // Steps of 210 and 500 ms at a ping of 200; before the first answer the stored -1 is taken off.
    const Row rows[] = {{200, Qvc::East, 30, "66"}, {200, Qvc::West, 300, "68"}, {-1, Qvc::East, 211, "66"}};
    for(const Row& row : rows) {
        SCOPED_TRACE(row.gap);
        Peer peer(peerSteps(860, row.ping >= 0 ? 3 : 2));
        const LocalPlayerPtr player = walking(peer);
        ASSERT_TRUE(player);
        if(row.ping >= 0) {
            // The long delay keeps further pings out of the test, so one ping frame at most joins
            // the steps counted below.
            g_game.setPingDelay(1000000);
            g_game.ping();
            advance(row.ping);
            g_game.processPingBack();
        }
        ASSERT_EQ(g_game.getPing(), row.ping);
        EXPECT_TRUE(g_game.dashWalk(row.direction));
        advance(row.gap - 1);
        // One millisecond early is refused. At the full gap the next step is accepted although the
        // player is still walking the first one, which is what sets a dash apart from a plain
        // walk.
        EXPECT_FALSE(g_game.dashWalk(row.direction));
        advance(1);
        EXPECT_TRUE(player->isWalking());
        EXPECT_TRUE(g_game.walk(row.direction, true));
        takeCalls();
        // The ping's request first where there was one.
        const Frames frames = requests(peer);
        // This has to stop the test on a mismatch, because end() - 3 below is valid only with at
        // least three frames.
        ASSERT_EQ(frames.size(), row.ping >= 0 ? 4u : 3u);
        EXPECT_EQ(Frames(frames.end() - 3, frames.end()), (Frames{row.frame, row.frame, "14"}));
    }
}

TEST_F(WalkTest, ScriptsDashWithDashWalkAsWithWalkAndTheFlag)
{
    // The same steps from a script through either name: the same answers, callbacks and requests.
    std::vector<std::string> seen[2];
    const char* const calls[] = {"g_game.dashWalk(1)", "g_game.walk(1, true)"};
    for(int i = 0; i < 2; ++i) {
        SCOPED_TRACE(calls[i]);
        Peer peer(peerSteps(860, 3));
        ASSERT_TRUE(walking(peer));
        g_game.setPingDelay(1000000);
        g_game.ping();
        advance(200);
        g_game.processPingBack();
        takeCalls();
        // As from a key press: walking is refused to scripts outside input events.
        inInputEvent = true;
        const std::string call = calls[i];
        seen[i].push_back(text(call));
        // A 210 ms step at a ping of 200 waits the minimum of 30 ms, so the call at 29 answers
        // false and the one at 30 true.
        advance(29);
        seen[i].push_back(text(call));
        advance(1);
        seen[i].push_back(text(call));
        inInputEvent = false;
        // Answers, callbacks, frames and the last direction go into one list in that order, so a
        // single comparison covers both names.
        for(const std::string& line : takeCalls())
            seen[i].push_back(line);
        for(const std::string& frame : requests(peer))
            seen[i].push_back(frame);
        seen[i].push_back(text("g_game.getLastWalkDir()"));
    }
    EXPECT_EQ(seen[0], (std::vector<std::string>{"true", "false", "true", "onWalk(1, true)", "onForceWalk(1)",
                                                 "onWalk(1, true)", "onForceWalk(1)", "1d", "66", "66", "14", "1"}));
    EXPECT_EQ(seen[1], seen[0]);
}

TEST_F(WalkTest, AutoWalksAreCutAt127AndTheFirstStepLeavesAloneUnderFeature37)
{
    {
        Peer peer(peerSteps(860, 1));
        ASSERT_TRUE(walking(peer));
        markLog();
        // A path of 128 is refused whole rather than shortened: it logs, tells no callback and
        // sends nothing.
        g_game.autoWalk(std::vector<Qvc::Direction>(128, Qvc::North));
        EXPECT_EQ(loggedWith("Auto walk path too great, the maximum number of directions is 127"), 1);
        EXPECT_EQ(takeCalls(), Calls{});
        // The longest path accepted: the length 127 is the byte 7f, followed by 127 times 03, the
        // path code for north, which differs from the direction's own number 0.
        g_game.autoWalk(std::vector<Qvc::Direction>(127, Qvc::North));
        std::string path = "647f";
        for(int i = 0; i < 127; ++i)
            path += "03";
        EXPECT_EQ(requests(peer), (Frames{path, "14"}));
        takeCalls();
    }
    {
        Peer peer(peerSteps(860, 4));
        const LocalPlayerPtr player = walking(peer);
        ASSERT_TRUE(player);
        g_features.enableFeature(Qvc::GameImmediateFirstStep);
        // The only direction leaves as the predicted step 66. The rest of the path is then empty
        // but is still sent, as 6400, and told to scripts as {}.
        g_game.autoWalk({Qvc::East});
        EXPECT_TRUE(player->isPreWalking());
        EXPECT_EQ(takeCalls(), (Calls{"onForceWalk(1)", "onAutoWalk({})"}));
        // No prediction, no map: any direction is sent, 8 is told but not sent; turns are the four sides only.
        g_game.forceWalk(Qvc::InvalidDirection);
        g_game.forceWalk(Qvc::SouthWest);
        EXPECT_EQ(takeCalls(), (Calls{"onForceWalk(8)", "onForceWalk(6)"}));
        g_game.turn(Qvc::NorthEast);
        g_game.turn(Qvc::West);
        EXPECT_EQ(requests(peer), (Frames{"66", "6400", "6c", "72", "14"}));
    }
}

TEST_F(WalkTest, TheServersCancelStopsTheStepLocksAndTurns)
{
    Peer peer(peerSteps(860, 1));
    const LocalPlayerPtr player = walking(peer);
    ASSERT_TRUE(player);
    EXPECT_TRUE(g_game.walk(Qvc::North, false));
    takeCalls();
    // The byte is the direction to face after the cancel: the step went north, but 1 leaves the
    // player facing east.
    parse(0xB5, "\x01");
    EXPECT_FALSE(player->isWalking());
    EXPECT_EQ(player->getWalkLockExpiration(), g_clock.millis() + 250);
    EXPECT_EQ(player->getDirection(), Qvc::East);
    EXPECT_EQ(takeCalls(), Calls{"onCancelWalk(1)"});
    EXPECT_EQ(requests(peer), (Frames{"65", "14"}));
}

// Here the target square is known and too high, so walk returns false and no frame leaves, unlike
// an unknown square, which is sent unpredicted.
TEST_F(WalkTest, At740AClimbOfTwoLevelsIsNeitherShownNorSent)
{
    Peer peer(peerSteps(740, 0));
    const LocalPlayerPtr player = online(peer, 740, false);
    ASSERT_TRUE(player);
    const auto place = [](const Position& position, std::initializer_list<int> ids) {
        for(int id : ids)
            g_map.addThing(Item::create(id), position, -1);
    };
    place(Position(100, 100, 7), {Ground210});
    // The player's square holds bare ground and this one the same ground under three step items,
    // so height is what tells them apart.
    place(Position(101, 100, 7), {Ground210, StepItem, StepItem, StepItem});
    player->setPosition(Position(100, 100, 7));
    player->setSpeed(1000);
    // Time passes before the attempt so that nothing left from the login or the placing can be
    // what refuses the step.
    advance(1000);
    takeCalls();
    EXPECT_FALSE(g_game.walk(Qvc::East, false));
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_FALSE(player->isWalking());
    EXPECT_EQ(takeCalls(), Calls{});
    EXPECT_EQ(requests(peer), Frames{"14"});
}

} // namespace
} // namespace qvtest
