// Creature walking on the real map: step times, moves that become steps, offsets, walking tiles and shutdown.
#include <gtest/gtest.h>

#include <cmath>

#include "core/event.h"
#include "core/eventdispatcher.h"
#include "support/mapfixture.h"
#include "world/minimap.h"

namespace qvtest {
namespace {

// Beyond the map fixture's items: a ground of speed 0; creature types of 1 and 3 phases.
constexpr int ZeroGround = ColoredGround + 1;
constexpr int OnePhaseLook = 1, ThreePhaseLook = 2;

// Starts from the map fixture's items and appends, so that their ids stay as they are and the new
// ground is the one after ColoredGround.
DatBuilder walkDat()
{
    DatBuilder dat = mapDat();
    dat.items.push_back(DatEntry().attr(codeOf(0), u16Bytes(0)));
    dat.creatures.push_back(entryWith({}, 4, 1, 1, 1));
    dat.creatures.push_back(entryWith({}, 4, 1, 1, 3));
    return dat;
}

// Tests creatures on the shared map with a clock the test moves. Handlers note what a creature
// tells the scripts, stepping puts one mid-step, and after lets time pass.
class CreatureWalkTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        ASSERT_TRUE(loadDat(walkDat()));
        // The beat is shared by the process and step times depend on it; TearDown puts it back
        // after tests that change it.
        SessionLink::setServerBeat(50);
        // The two handlers take their positions in opposite orders, and the notes keep them:
        // position gives new then old, walk gives old then new.
        g_lua.loadBuffer(R"(
            calls = {}
            local function note(text) calls[#calls + 1] = text end
            local function at(p) return p and (p.x .. ',' .. p.y .. ',' .. p.z) or 'nil' end
            function spy(c)
              c.onPositionChange = function(self, new, old) note('position ' .. at(new) .. ' ' .. at(old)) end
              c.onWalk = function(self, old, new) note('walk ' .. at(old) .. ' ' .. at(new)) end
              c.onAppear = function(self) note('appear') end
              c.onDisappear = function(self) note('disappear') end
            end
            function takeCalls() local out = table.concat(calls, '; ') calls = {} return out end
        )",
                         "@spies.lua");
        g_lua.protectedCall(0, 0);
    }
    void TearDown() override
    {
        SessionLink::setServerBeat(50);
        MapTest::TearDown();
    }

    static MonsterPtr spied(int speed = 220)
    {
        const MonsterPtr c = monster(1);
        c->setSpeed(uint16_t(speed));
        g_lua.getGlobal("spy");
        g_lua.pushObject(c);
        g_lua.protectedCall(1, 0);
        return c;
    }
    static std::string calls()
    {
        g_lua.getGlobal("takeCalls");
        g_lua.protectedCall(0, 1);
        return g_lua.popString();
    }
    void after(int ms)
    {
        time.nextFrame(ms);
        g_dispatcher.poll();
    }
    // As the creature-move parser moves a creature: off its tile, the flag, onto the new one.
    static void move(const CreaturePtr& c, const Position& to, bool allowWalk = true)
    {
        // The removal only plans the disappearance, and the flag lets the add that follows turn
        // the move into a step. Without the flag the same move is a disappearance and a new
        // appearance.
        g_map.removeThing(c);
        if(allowWalk)
            c->allowAppearWalk();
        g_map.addThing(c, to);
    }
    // A creature standing at from, then stepping to to; calls so far are dropped.
    MonsterPtr stepping(const Position& from, const Position& to, int speed = 220)
    {
        const MonsterPtr c = spied(speed);
        g_map.addThing(c, from);
        move(c, to);
        calls();
        return c;
    }

    const Position a{100, 100, 7}, b{101, 100, 7};
};

TEST_F(CreatureWalkTest, StepDurations)
{
    // A step takes 1000 * ground speed / creature speed ms, cut to a whole number: 150 on 220
    // gives 681. At 960 this is cut to whole beats, 13 * 50 = 650. At 1098 the speed counts
    // double: 150000 / 440 = 340, cut to 300. A time above 0 but below the beat is raised to it.
    struct Case {
        const char* name;
        int version;
        int speed;
        int ground; // 0 for no tile
        // -1 in all three leaves the formula unused. Otherwise, at 1098, the divisor is f =
        // floor(a * ln(s / 2 + b) + c + 0.5), with s the doubled speed 440: f = 14 gives 150000 /
        // 14 = 10714, cut to 10700. Where the logarithm has no value f counts as 1, giving 150000.
        double a, b, c;
        int beat;
        // The diagonal time is three times the plain one after its cut, 3 * 650 = 1950, and twice
        // at 740: 2 * 681 = 1362.
        int plain, diagonal;
    } cases[] = {
        {"860", 860, 220, SlowGround, -1, -1, -1, 50, 681, 2043},
        {"960 cut to the beat", 960, 220, SlowGround, -1, -1, -1, 50, 650, 1950},
        {"1098 doubles the speed", 1098, 220, SlowGround, -1, -1, -1, 50, 300, 900},
        {"speed 0", 860, 0, SlowGround, -1, -1, -1, 50, 0, 0},
        {"no tile: 1000 / 200 raised to the beat", 860, 200, 0, -1, -1, -1, 50, 50, 150},
        {"ground speed 0 counts as 150", 860, 220, ZeroGround, -1, -1, -1, 50, 681, 2043},
        {"ground 100", 860, 200, Ground, -1, -1, -1, 50, 500, 1500},
        {"formula: f = floor(ln 220 + 9.5) = 14", 1098, 220, SlowGround, 1, 0, 9, 50, 10700, 32100},
        {"formula unused without double speed", 860, 220, SlowGround, 1, 0, 9, 50, 681, 2043},
        {"beat 0", 960, 220, SlowGround, -1, -1, -1, 0, 681, 2043},
        {"beat 0, no tile", 960, 200, 0, -1, -1, -1, 0, 5, 15},
        {"s / 2 + b below 0", 1098, 220, SlowGround, 1, -300, 9, 50, 150000, 450000},
        {"s / 2 + b at 0", 1098, 220, SlowGround, 1, -220, 9, 50, 150000, 450000},
        {"f saturates", 1098, 220, SlowGround, 1e12, 0, 0, 50, 50, 150},
        {"740 doubles a diagonal", 740, 220, SlowGround, -1, -1, -1, 50, 681, 1362},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useClientVersion(c.version);
        SessionLink::setServerBeat(c.beat);
        const Position to(200, 200, 7);
        // The map outlives a case, so the last case's tile must go, or a case without ground would
        // read it.
        g_map.cleanTile(to);
        if(c.ground != 0)
            tileWith(to, {c.ground});
        const MonsterPtr creature = monster();
        creature->setSpeed(uint16_t(c.speed));
        creature->setSpeedFormula(c.a, c.b, c.c);
        // walk is called directly; the creature is not on the map and the time comes from the tile
        // at the destination.
        creature->walk(Position(199, 200, 7), to);
        EXPECT_EQ(creature->getStepDuration(), c.plain);
        EXPECT_EQ(creature->getStepDuration(true), c.plain) << "the diagonal ignored";
        // Both x and y change now, which makes the step diagonal.
        creature->walk(Position(199, 199, 7), to);
        EXPECT_EQ(creature->getStepDuration(), c.diagonal);
        EXPECT_EQ(creature->getStepDuration(true), c.plain);
        creature->stopWalk();
    }
}

TEST_F(CreatureWalkTest, StepDurationLooksAtTheTileOfTheGivenDirection)
{
    useClientVersion(860);
    tileWith(Position(101, 100, 7), {SlowGround});
    const MonsterPtr c = monster();
    c->setSpeed(200);
    g_map.addThing(c, a);
    EXPECT_EQ(c->getStepDuration(false, Qvc::East), 750);
    EXPECT_EQ(c->getStepDuration(false, Qvc::West), 50) << "no tile there: 1000 / 200 raised to the beat";
    EXPECT_EQ(c->getStepDuration(), 500) << "no step yet: its own tile, whose missing ground counts 100";
    EXPECT_EQ(c->getStepDuration(false, static_cast<Qvc::Direction>(9)), 500) << "no direction: its own tile";
}

TEST_F(CreatureWalkTest, MovesThatWalkAndMovesThatDoNot)
{
    struct Case {
        const char* name;
        Position to;
        // A move becomes a step when it has the flag, ends on the same floor and goes no further
        // than one tile each way. The scripts hear of the position first in both outcomes.
        bool allowWalk;
        bool walks;
        const char* calls;
    } cases[] = {
        {"one tile east", {101, 100, 7}, true, true, "position 101,100,7 100,100,7; walk 100,100,7 101,100,7"},
        {"one tile diagonally", {99, 101, 7}, true, true, "position 99,101,7 100,100,7; walk 100,100,7 99,101,7"},
        {"no flag", {101, 100, 7}, false, false, "position 101,100,7 100,100,7; disappear; appear"},
        {"two tiles", {102, 100, 7}, true, false, "position 102,100,7 100,100,7; disappear; appear"},
        {"another floor", {100, 100, 6}, true, false, "position 100,100,6 100,100,7; disappear; appear"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MonsterPtr creature = spied();
        g_map.addThing(creature, a);
        EXPECT_EQ(calls(), "position 100,100,7 nil; appear");
        move(creature, c.to, c.allowWalk);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(creature->isWalking(), c.walks);
        // No time passes, but the poll runs what was put off; a disappearance still pending would
        // show here.
        after(0);
        EXPECT_EQ(calls(), "") << "the deferred disappearance was called off";
        EXPECT_FALSE(creature->isRemoved());
        EXPECT_EQ(creature->getPosition(), c.to);
        // Finishes this creature's removal, so that its notes do not reach the next case.
        g_map.removeThing(creature);
        after(0);
        calls();
    }
}

TEST_F(CreatureWalkTest, ACreatureNotPutBackIsGoneAtTheNextPoll)
{
    const MonsterPtr c = stepping(a, b);
    ASSERT_TRUE(c->isWalking());
    // Taking the creature off the map only schedules its end, because a move begins in the same
    // way. Until the poll nothing is told and isRemoved stays false.
    g_map.removeThing(c);
    EXPECT_EQ(calls(), "");
    EXPECT_FALSE(c->isRemoved());
    after(0);
    EXPECT_EQ(calls(), "disappear; position nil 101,100,7");
    EXPECT_TRUE(c->isRemoved());
    EXPECT_FALSE(c->isWalking()) << "the step ends";
    EXPECT_EQ(c->getPosition(), Position());
    EXPECT_TRUE(g_map.getTile(a)->getWalkingCreatures().empty());
    EXPECT_TRUE(g_map.getTile(b)->getWalkingCreatures().empty());

    // Put back later: it appears afresh.
    g_map.addThing(c, b);
    // The old position is nil since the end of the last stay cleared it.
    EXPECT_EQ(calls(), "position 101,100,7 nil; appear");
    EXPECT_FALSE(c->isRemoved());
}

TEST_F(CreatureWalkTest, ATileThatDoesNotHoldACreatureAnswersFalseAndStillTellsIt)
{
    const MonsterPtr c = spied();
    g_map.addThing(c, a);
    calls();
    const TilePtr elsewhere = g_map.getOrCreateTile(b);
    EXPECT_FALSE(elsewhere->removeThing(c));
    EXPECT_EQ(g_map.getTile(a)->getThingStackPos(c), 0) << "its own tile keeps it";
    after(0);
    EXPECT_EQ(calls(), "disappear; position nil 100,100,7") << "the creature was told all the same";
    EXPECT_TRUE(c->isRemoved());
}

TEST_F(CreatureWalkTest, OffsetAndWalkingTileOfAStepEast)
{
    useClientVersion(860);
    tileWith(b, {SlowGround});
    const MonsterPtr c = stepping(a, b);
    // 681 ms a step, 21 ms a pixel, an update every 21 ms.
    ASSERT_EQ(c->getStepDuration(), 681);
    EXPECT_EQ(c->getWalkOffset(), Point(-32, 0));
    EXPECT_EQ(c->getWalkingTile(), g_map.getTile(a)) << "the picture still covers the old tile";
    EXPECT_EQ(g_map.getTile(a)->getWalkingCreatures(), std::vector<CreaturePtr>{c});
    EXPECT_EQ(c->getPictureOffset(), Point(-32, 0));

    // 336 ms is 16 pixels at 21 ms each. By halfway the picture counts for the new tile, and the
    // creature has moved to that tile's walking list.
    after(21 * 16);
    EXPECT_EQ(c->getWalkOffset(), Point(-16, 0));
    EXPECT_EQ(c->getWalkingTile(), g_map.getTile(b));
    EXPECT_TRUE(g_map.getTile(a)->getWalkingCreatures().empty());
    EXPECT_EQ(g_map.getTile(b)->getWalkingCreatures(), std::vector<CreaturePtr>{c});

    after(21 * 16);
    EXPECT_EQ(c->getWalkOffset(), Point(0, 0)) << "home after 672 ms";
    EXPECT_TRUE(c->isWalking()) << "the step lasts 681 ms";
    after(21);
    EXPECT_FALSE(c->isWalking());
    EXPECT_EQ(c->getWalkOffset(), Point(0, 0));
    EXPECT_EQ(c->getWalkingTile(), nullptr);
    EXPECT_TRUE(g_map.getTile(b)->getWalkingCreatures().empty());
}

TEST_F(CreatureWalkTest, OffsetsOfEachDirectionStartOneTileBack)
{
    struct Case {
        Position to;
        // The start is 32 * (from - to) on each axis: for a step to 101,99 it is (-32, 32).
        Point start;
    } cases[] = {
        {{100, 99, 7}, {0, 32}},   {{101, 100, 7}, {-32, 0}},   {{100, 101, 7}, {0, -32}}, {{99, 100, 7}, {32, 0}},
        {{101, 99, 7}, {-32, 32}}, {{101, 101, 7}, {-32, -32}}, {{99, 101, 7}, {32, -32}}, {{99, 99, 7}, {32, 32}},
    };
    for(const Case& c : cases) {
        const MonsterPtr creature = stepping(a, c.to);
        EXPECT_EQ(creature->getWalkOffset(), c.start) << c.to;
        EXPECT_EQ(creature->getWalkingTile(), g_map.getTile(a)) << c.to;
        g_map.removeThing(creature);
        after(0);
    }
}

TEST_F(CreatureWalkTest, ANewlyEnteredEmptyTileIsNotified)
{
    const TilePtr old = g_map.createTile(a);
    const MonsterPtr c = spied();
    g_map.addThing(c, a);
    g_map.removeThing(c);
    // Changed behind the map's back: only the walking tile's notice tells the minimap.
    old->overwriteMinimapColor(181);
    c->allowAppearWalk();
    g_map.addThing(c, b);
    ASSERT_EQ(c->getWalkingTile(), old);
    EXPECT_EQ(g_minimap.getTile(a).color, 181);
}

TEST_F(CreatureWalkTest, ADiagonalStepEndsAtThreeTimesItsTime)
{
    useClientVersion(860);
    const Position to(101, 101, 7);
    tileWith(to, {SlowGround});
    const MonsterPtr c = stepping(a, to);
    ASSERT_EQ(c->getStepDuration(), 2043);
    // The picture goes at the plain step's pace, 21 ms a pixel, and is home after 672 ms, while
    // the step runs on for its full 2043 ms.
    after(681);
    EXPECT_EQ(c->getWalkOffset(), Point(0, 0));
    EXPECT_TRUE(c->isWalking());
    after(2043 - 681 - 1);
    EXPECT_TRUE(c->isWalking()) << "1 ms short";
    // 63 is 2043 / 32 cut down. With 2042 ms gone before, the time is now 2105 and an update past
    // the end has run.
    after(63);
    EXPECT_FALSE(c->isWalking()) << "ended at the next update";
}

TEST_F(CreatureWalkTest, StepsShorterThan32MsCoverTheirTileAtOnce)
{
    useClientVersion(960);
    // With the beat of 50 the 20 ms step would be raised to 50, too long for this test.
    SessionLink::setServerBeat(0);
    struct Case {
        int speed;
        int duration;
        // A step of 0 ms is over at its first update. The 20 ms one covers its pixels at once, as
        // 20 / 32 is less than 1 ms a pixel, but lasts until its time is up.
        bool walkingAtFirst;
    } cases[] = {{0, 0, false}, {5000, 20, true}};
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed);
        const MonsterPtr creature = stepping(a, b, c.speed);
        ASSERT_EQ(creature->getStepDuration(), c.duration);
        EXPECT_EQ(creature->isWalking(), c.walkingAtFirst);
        EXPECT_EQ(creature->getWalkOffset(), Point(0, 0)) << "32 pixels at the first update";
        after(c.duration);
        EXPECT_FALSE(creature->isWalking());
        g_map.removeThing(creature);
        after(0);
    }
}

TEST_F(CreatureWalkTest, ATurnWaitsForTheStepsEnd)
{
    const MonsterPtr c = stepping(a, b);
    ASSERT_EQ(c->getDirection(), Qvc::East);
    // During a step the creature keeps facing where it walks; the turn is kept and made when the
    // step ends.
    c->turn(Qvc::North);
    EXPECT_EQ(c->getDirection(), Qvc::East);
    after(c->getStepDuration());
    ASSERT_FALSE(c->isWalking());
    EXPECT_EQ(c->getDirection(), Qvc::North);
    c->turn(Qvc::West);
    EXPECT_EQ(c->getDirection(), Qvc::West) << "standing: at once";
}

TEST_F(CreatureWalkTest, ANeighbourEarlyInAStepAwayIsTheTopCreature)
{
    useClientVersion(860);
    tileWith(b, {SlowGround});
    const TilePtr from = g_map.createTile(a);
    const TilePtr beyond = g_map.createTile(Position(102, 100, 7));
    // 150 on 150: a step of exactly 1000 ms.
    const MonsterPtr c = stepping(a, b, 150);
    ASSERT_EQ(c->getStepDuration(), 1000);
    // After 100 ms the walking tile is already b, so a's walking list cannot be what names the
    // creature. getTopCreature finds it among the neighbours by how far its step has come.
    after(100);
    ASSERT_EQ(c->getWalkingTile(), g_map.getTile(b));
    ASSERT_TRUE(from->getWalkingCreatures().empty());
    EXPECT_EQ(from->getTopCreature(), c);
    EXPECT_EQ(beyond->getTopCreature(), nullptr) << "its step did not start there";
    after(649);
    EXPECT_EQ(from->getTopCreature(), c) << "0.749 of the step";
    after(1);
    EXPECT_EQ(from->getTopCreature(), nullptr) << "0.75 of the step";
}

TEST_F(CreatureWalkTest, TheWalkPhaseFollowsTheOutfitsPhases)
{
    struct Case {
        int look;
        // With one phase there is nothing to step through and the phase stays 0; with three, the
        // walk shows phase 1 after 30 ms.
        int phase;
    } cases[] = {{OnePhaseLook, 0}, {ThreePhaseLook, 1}};
    for(const Case& c : cases) {
        const MonsterPtr creature = spied();
        Outfit outfit;
        outfit.setId(c.look);
        creature->setOutfit(outfit);
        g_map.addThing(creature, a);
        move(creature, b);
        after(30);
        ASSERT_TRUE(creature->isWalking());
        EXPECT_EQ(creature->getWalkAnimationPhase(), c.phase) << "look " << c.look;
        g_map.removeThing(creature);
        after(0);
        EXPECT_EQ(creature->getWalkAnimationPhase(), 0);
    }
}

TEST_F(CreatureWalkTest, ASpeedChangeTakesEffectMidStep)
{
    useClientVersion(860);
    tileWith(b, {SlowGround});
    const MonsterPtr c = stepping(a, b, 150);
    after(500);
    ASSERT_EQ(c->getWalkOffset(), Point(-16, 0)) << "1000 ms: 31 ms a pixel, 16 pixels";
    // 1000 * 150 / 300 = 500, which is what has already passed, so setSpeed ends the step itself,
    // without waiting for a poll.
    c->setSpeed(300);
    EXPECT_EQ(c->getStepDuration(), 500);
    EXPECT_FALSE(c->isWalking()) << "its new time has passed";
    EXPECT_EQ(c->getWalkOffset(), Point(0, 0));
}

TEST_F(CreatureWalkTest, TheStepTimeAndTheWalkingTileFollowTheTilesTheyAreReadFrom)
{
    useClientVersion(860);
    tileWith(b, {SlowGround});
    const MonsterPtr c = stepping(a, b);

    // The destination's ground taken off and put back, then its tile replaced, then gone.
    const ThingPtr ground = g_map.getTile(b)->getThing(0);
    ASSERT_EQ(c->getStepDuration(), 681);
    // The creature is now the lowest thing, and without a ground the speed counts 100: 100000 /
    // 220 = 454.
    g_map.getTile(b)->removeThing(ground);
    EXPECT_EQ(c->getStepDuration(), 454) << "the creature first: speed 100";
    // Back at place 0, below the creature, where the ground is looked for.
    g_map.getTile(b)->addThing(ground, 0);
    EXPECT_EQ(c->getStepDuration(), 681);
    tileWith(b, {Ground});
    EXPECT_EQ(c->getStepDuration(), 454) << "a new tile of speed 100";
    g_map.removeTileAt(b);
    EXPECT_EQ(c->getStepDuration(), 50) << "no tile: 1000 / 220 raised to the beat";
    tileWith(b, {SlowGround});
    EXPECT_EQ(c->getStepDuration(), 681);

    // A new tile on the square the picture covers: the next update moves the creature onto it.
    after(21);
    ASSERT_EQ(c->getWalkingTile(), g_map.getTile(b));
    const TilePtr replaced = g_map.getTile(b);
    tileWith(b, {SlowGround});
    after(21);
    // Same square but another tile object: the creature must leave the list of the old one, or it
    // would be kept there.
    EXPECT_EQ(c->getWalkingTile(), g_map.getTile(b));
    EXPECT_EQ(g_map.getTile(b)->getWalkingCreatures(), std::vector<CreaturePtr>{c});
    EXPECT_TRUE(replaced->getWalkingCreatures().empty());
    c->stopWalk();
}

TEST_F(CreatureWalkTest, AWalkerNobodyHoldsGoesAndItsUpdatesNeverRun)
{
    // Off the map: no walking tile holds it, and its updates do not either.
    MonsterPtr c = monster();
    c->walk(a, b);
    ASSERT_TRUE(c->isWalking());
    ASSERT_EQ(c->getWalkingTile(), nullptr);
    // The last handle goes, and with it the creature, though an update is still scheduled.
    c = nullptr;
    ASSERT_GT(g_dispatcher.scheduledEvents(), 0u);
    // Twice, so that an update which the first poll scheduled would run as well.
    after(1000);
    after(1000);
}

// Shuts the process's dispatcher down: ctest runs each case on its own.
TEST_F(CreatureWalkTest, ShutdownLetsGoOfACreatureMidStep)
{
    const MonsterPtr c = stepping(a, b);
    g_map.addCreature(c);
    // The server told the map to forget this one while it still walks on the map's tiles.
    const MonsterPtr forgotten = stepping(a, b);
    // A different id, so removal by id takes this one and leaves c.
    forgotten->setId(2);
    g_map.addCreature(forgotten);
    g_map.removeCreatureById(2);
    ASSERT_TRUE(c->isWalking() && forgotten->isWalking());
    TilePtr from = g_map.getTile(a), to = g_map.getTile(b);
    ASSERT_EQ(c->getWalkingTile(), from);
    ASSERT_EQ(forgotten->getWalkingTile(), from);
    // A new description of the square: the tile they step over is no longer the map's.
    g_map.createTile(a);

    // The pending updates are dropped first, then the map's creatures and tiles, and last the
    // scripts' handles; a count of 1 shows that nothing else is left.
    g_dispatcher.shutdown();
    g_map.clean();
    // The scripts' handles on them go with their garbage.
    g_lua.collectGarbage();
    EXPECT_EQ(c->ref_count(), 1) << "only the test holds it";
    EXPECT_FALSE(forgotten->isWalking());
    EXPECT_EQ(from->ref_count(), 1);
    EXPECT_EQ(to->ref_count(), 1);
    // The forgotten one still lies in the tile the test holds, and with it goes.
    from = to = nullptr;
    EXPECT_EQ(forgotten->ref_count(), 1) << "only the test holds it";

    // After the shutdown addEvent gives back a canceled event. The lambda holds a handle by copy,
    // so a count of 1, not 2, proves it was destroyed.
    const MonsterPtr held = monster();
    const EventPtr event = g_dispatcher.addEvent([held] {});
    EXPECT_TRUE(event->isCanceled());
    EXPECT_EQ(held->ref_count(), 1) << "the refused event holds no callback";
}

} // namespace
} // namespace qvtest
