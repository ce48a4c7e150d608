// The local player's own steps in a session under a driven clock: may it walk, prewalks, the server's answers, locks.
#include <gtest/gtest.h>

#include <functional>

#include "world/localplayersessionfixture.h"

namespace qvtest {
namespace {

// Takes the player through single steps under a clock the test moves, and checks the picture, the
// locks and the requests after each move of time. A step starts either with g_game.walk, which
// sends a request and shows a prewalk, or with preWalk straight on the player, which sends
// nothing. The server then answers through serverMove or refuseStep. All the times rest on a step
// of 200 ms, which walking checks before a test goes on.
class LocalPlayerWalkTest : public LocalPlayerSessionTest {
protected:
    void arrange() override
    {
        // Ground on every side of a, so that steps and auto-walks in any direction have a tile to
        // go to.
        for(int x = 98; x <= 103; ++x)
            for(int y = 98; y <= 103; ++y)
                tileWith(Position(x, y, 7), {Ground});
        placePlayer(a);
    }
    // Online with a peer for this many requests, standing on a.
    bool walking(int requestCount)
    {
        if(!enter(requestCount))
            return false;
        // Speed 500 on ground 100.
        EXPECT_EQ(player->getStepDuration(), 200);
        // Checked again for the return value, so that the ASSERT_TRUE around walking ends a test
        // whose times would not hold.
        return player->getStepDuration() == 200;
    }

    const Position a{100, 100, 7}, east{101, 100, 7}, south{100, 101, 7};
};

TEST_F(LocalPlayerWalkTest, MayThePlayerWalk)
{
    // Only the two auto-walk cases send a request; the prewalks here are made on the player
    // directly.
    ASSERT_TRUE(walking(2));
    struct Case {
        const char* name;
        // The waits add up: 0, 999 and 1 ask at 0, 999 and 1000 ms after the arrangement.
        std::function<void()> arrange;
        // Milliseconds after the arrangement and the answer then, in order.
        std::vector<std::pair<int, bool>> answers;
    } cases[] = {
        {"standing", [] {}, {{0, true}}},
        {"locked 1000 ms", [this] { player->lockWalk(1000); }, {{0, false}, {999, false}, {1, true}}},
        {"a shorter lock keeps the later end",
         [this] {
             player->lockWalk(1000);
             // The lock ends at the later of the two ends: still locked at 100 + 899 = 999 ms,
             // free at 1000.
             player->lockWalk(100);
         },
         {{100, false}, {899, false}, {1, true}}},
        {"unlocked",
         [this] {
             player->lockWalk(1000);
             player->unlockWalk();
         },
         {{0, true}}},
        {"speed 0", [this] { player->setSpeed(0); }, {{0, false}, {5000, false}}},
        {"a server step not yet over",
         [this] { serverMove(east); },
         // Over once its update after its time ends it.
         {{0, false}, {199, false}, {10, true}}},
        {"a server step while auto-walking",
         [this] {
             ASSERT_TRUE(player->autoWalk(Position(103, 100, 7)));
             EXPECT_EQ(autoWalksSent(), 1);
             // The first step's picture set aside: the step is the server's own.
             player->stopWalk();
             // While auto-walking, a server step under way does not hold back the next step,
             // unlike the plain server step in the case before.
             serverMove(east);
             EXPECT_TRUE(player->isServerWalking());
         },
         {{0, true}, {100, true}}},
        {"the auto-walk's shown first step confirmed",
         [this] {
             ASSERT_TRUE(player->autoWalk(Position(103, 100, 7)));
             EXPECT_EQ(autoWalksSent(), 1);
             EXPECT_TRUE(player->isPreWalking());
             // The move lands on the tile the shown step predicted, so the prewalk is confirmed
             // and walking is allowed at once.
             serverMove(east);
         },
         {{0, true}, {100, true}}},
        {"a prewalk refused until its step and the time-out",
         [this] { player->preWalk(Qvc::East); },
         {{0, false}, {200, false}, {999, false}, {1, true}}},
        {"a second prewalk waits for the first",
         [this] {
             // A single prewalk blocks for its 200 ms step and 1000 ms more, as the case before
             // shows. With a second one asked for, the player is still refused 6200 ms later.
             player->preWalk(Qvc::East);
             player->preWalk(Qvc::East);
         },
         {{1200, false}, {5000, false}}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        for(const auto& [ms, answer] : c.answers) {
            after(ms);
            EXPECT_EQ(player->canWalk(Qvc::North), answer) << "after " << ms << " more ms";
        }
        // Back to standing on a, its step time passed.
        player->stopAutoWalk();
        player->unlockWalk();
        player->setSpeed(500);
        if(player->getPosition() != a) {
            g_map.removeThing(player);
            g_map.addThing(player, a);
            g_map.setCentralPosition(a);
        }
        player->stopWalk();
        // Long enough for leftover timers and the step time to pass before the next case.
        after(10000);
        playerCalls();
    }
    // Each auto-walk runs from 100 to 103, three steps east; the cleanup between cases sends no
    // stop.
    EXPECT_EQ(sent(), (Frames{autoWalkEast(3), autoWalkEast(3), "14"}));
}

TEST_F(LocalPlayerWalkTest, HealthZeroStopsThePrewalkAndLocksOnce)
{
    ASSERT_TRUE(walking(1));
    // Full health first, so that the drop to 0 is a change; the callback then shows the new pair 0
    // 100 and the old pair 100 100.
    player->setHealth(100, 100);
    ASSERT_TRUE(g_game.walk(Qvc::East, false));
    after(50);
    playerCalls();
    player->setHealth(0, 100);
    EXPECT_EQ(playerCalls(), "onHealthChange LocalPlayer 0 100 100 100");
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_FALSE(player->isWalking());
    // The clock has not moved since the health fell, so the lock is 250 ms from that moment.
    const int64_t lockEnd = g_clock.millis() + 250;
    EXPECT_EQ(player->getWalkLockExpiration(), lockEnd);
    after(200);
    // Had the repeat locked again, the end would have moved 200 ms later.
    player->setHealth(0, 100);
    EXPECT_EQ(playerCalls(), "");
    EXPECT_EQ(player->getWalkLockExpiration(), lockEnd) << "a repeat is no change and locks nothing more";
    // 200 + 49 is 249 ms, the last one locked; one more opens it.
    after(49);
    EXPECT_FALSE(player->canWalk(Qvc::East));
    after(1);
    EXPECT_TRUE(player->canWalk(Qvc::East));
    EXPECT_EQ(sent(), (Frames{"66", "14"}));
}

TEST_F(LocalPlayerWalkTest, APrewalkMovesThePictureNotThePosition)
{
    ASSERT_TRUE(walking(1));
    ASSERT_TRUE(g_game.walk(Qvc::East, false));
    EXPECT_TRUE(player->isPreWalking());
    EXPECT_TRUE(player->isWalking());
    EXPECT_EQ(player->getPictureOffset(), Point(0, 0));
    EXPECT_EQ(player->getLastPrewalkDestination(), east);
    after(100);
    // 100 of 200 ms is half of the 32-pixel tile.
    EXPECT_EQ(player->getPictureOffset(), Point(16, 0));
    // Asked for in mid-step, it changes neither the running step nor its destination.
    player->preWalk(Qvc::South);
    after(50);
    EXPECT_EQ(player->getPictureOffset(), Point(24, 0)) << "the second asks for no step of its own";
    EXPECT_EQ(player->getLastPrewalkDestination(), east);
    after(50);
    EXPECT_EQ(player->getPictureOffset(), Point(32, 0));
    after(5000);
    // The step's time is long over, but the picture stays a full tile ahead while the position is
    // still a.
    EXPECT_EQ(player->getPictureOffset(), Point(32, 0)) << "a prewalk waits for the server";
    EXPECT_TRUE(player->isPreWalking());
    EXPECT_EQ(player->getPosition(), a);
    EXPECT_EQ(playerCalls(), "");
    EXPECT_FALSE(player->isServerWalking());
    EXPECT_EQ(sent(), (Frames{"66", "14"}));
}

TEST_F(LocalPlayerWalkTest, TheServerConfirmsThePredictedTileOrAnother)
{
    ASSERT_TRUE(walking(2));
    ASSERT_TRUE(g_game.walk(Qvc::East, false));
    after(100);
    // The server confirms the predicted tile halfway through the step.
    serverMove(east);
    EXPECT_EQ(playerCalls(),
              "onPositionChange LocalPlayer 101,100,7 100,100,7; onWalk LocalPlayer 100,100,7 101,100,7");
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_FALSE(player->isServerWalking()) << "the step was the client's";
    EXPECT_EQ(player->getWalkTicksElapsed(), 100) << "the step goes on";
    // The picture was 16 right of tile 100; seen from tile 101, which is 32 further east, that is
    // 16 - 32 = -16.
    EXPECT_EQ(player->getPictureOffset(), Point(-16, 0)) << "the same picture, seen from the new tile";
    after(100);
    EXPECT_FALSE(player->isWalking());
    EXPECT_EQ(player->getPictureOffset(), Point(0, 0));

    after(1000);
    ASSERT_TRUE(g_game.walk(Qvc::West, false));
    after(100);
    playerCalls();
    // The prediction was 100,100 to the west, but the server puts the player one tile south. The
    // predicted step is dropped and a new one starts from its beginning, a full tile back at -32.
    serverMove(Position(101, 101, 7));
    EXPECT_TRUE(player->isWalking());
    EXPECT_EQ(player->getWalkTicksElapsed(), 0) << "a new step";
    EXPECT_EQ(player->getDirection(), Qvc::South);
    EXPECT_EQ(player->getPictureOffset(), Point(0, -32));
    EXPECT_EQ(player->getLastStepFromPosition(), east);
    EXPECT_EQ(sent(), (Frames{"66", "68", "14"}));
}

TEST_F(LocalPlayerWalkTest, ARefusedStepStopsLocksAndTurns)
{
    struct Case {
        // The direction the server sends and the one the player must face afterwards. With
        // InvalidDirection nothing turns, so the player keeps the east of the step just refused.
        Qvc::Direction direction;
        Qvc::Direction facing;
        const char* calls;
    } cases[] = {
        {Qvc::North, Qvc::North, "onCancelWalk LocalPlayer 0"},
        {Qvc::InvalidDirection, Qvc::East, "onCancelWalk LocalPlayer 8"},
    };
    ASSERT_TRUE(walking(2));
    for(const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        ASSERT_TRUE(g_game.walk(Qvc::East, false));
        after(50);
        refuseStep(c.direction);
        EXPECT_EQ(playerCalls(), c.calls);
        EXPECT_FALSE(player->isWalking());
        EXPECT_FALSE(player->isPreWalking());
        EXPECT_EQ(player->getPictureOffset(), Point(0, 0));
        EXPECT_EQ(player->getDirection(), c.facing);
        EXPECT_EQ(player->getPosition(), a);
        // The refusal locks for 250 ms, and waiting it out also lets the next case take its step.
        after(249);
        EXPECT_FALSE(player->canWalk(Qvc::East));
        after(1);
        EXPECT_TRUE(player->canWalk(Qvc::East));
    }
    // A refusal sends a stop, 69, only when an auto-walk is under way.
    EXPECT_EQ(sent(), (Frames{"66", "66", "14"})) << "no auto-walk to stop";
}

TEST_F(LocalPlayerWalkTest, AServerStepKeepsServerWalkingUntilAfterItsEnd)
{
    ASSERT_TRUE(walking(0));
    serverMove(east);
    EXPECT_TRUE(player->isServerWalking());
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_EQ(player->getPictureOffset(), Point(-32, 0));
    // The step ends at 200 ms, but the server-walking flag stays until 300: still set at 200 + 99,
    // clear one later.
    after(200);
    EXPECT_FALSE(player->isWalking());
    EXPECT_TRUE(player->isServerWalking());
    after(99);
    EXPECT_TRUE(player->isServerWalking());
    after(1);
    EXPECT_FALSE(player->isServerWalking());
}

TEST_F(LocalPlayerWalkTest, APrewalkCallsOffThePendingServerWalkEnd)
{
    ASSERT_TRUE(walking(0));
    serverMove(east);
    after(200);
    ASSERT_TRUE(player->isServerWalking());
    // Comes at 200 ms, before the flag's end at 300, and so cancels that end; 500 ms later the
    // flag is still set.
    player->preWalk(Qvc::East);
    after(500);
    EXPECT_TRUE(player->isServerWalking()) << "only the server's next step's end clears it";
}

TEST_F(LocalPlayerWalkTest, AStepOfNoTimeCoversItsTileAtOnce)
{
    ASSERT_TRUE(walking(0));
    serverMove(east);
    // Speed 0 makes the step duration 0, so the step under way counts as over at the next
    // updateWalk, with no time passed.
    player->setSpeed(0);
    player->updateWalk();
    EXPECT_FALSE(player->isWalking()) << "its time has passed";
    player->preWalk(Qvc::West);
    // The whole tile is covered the moment the prewalk starts, again without the clock moving.
    EXPECT_EQ(player->getPictureOffset(), Point(-32, 0)) << "32 pixels at step duration 0";
    player->stopWalk();
}

} // namespace
} // namespace qvtest
