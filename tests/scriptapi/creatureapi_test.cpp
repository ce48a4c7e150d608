// Creatures as scripts see them: the class rows, defaults, native subclasses and the outfit's script form.
#include "scriptapi/creatureapi.h"

#include "core/eventdispatcher.h"
#include "lua/luatestfixture.h"
#include "scriptapi/bindingtable.h"
#include "scriptapi/worldobjectsapi.h"
#include "support/datbuilder.h"
#include "support/manualtime.h"
#include "support/worldfixture.h"
#include "world/monster.h"
#include "world/thingtypemanager.h"

// Runs Lua scripts against the bound creature classes and compares what they read with fixed
// values. For each test the fixture loads a small generated things file and registers the script
// classes; the things are unloaded again before the Lua fixture goes down. Creatures come either
// from Creature.create in a script or from C++ through bindGlobals, which is how a test gets a
// real Monster or one that is already walking. The client version and the feature switches set on
// the C++ side decide which outfit fields cross between the two languages.
class CreatureScriptTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_things.init();
        qvtest::useClientVersion(1098);
        qvtest::DatBuilder dat;
        // Three creature entries make outfit types 1 to 3 known. The outfit test relies on this
        // when it expects type 4 to be refused.
        dat.creatures.resize(3);
        write("/things.dat", dat.bytes());
        // A failed load ends SetUp here, and the test body is then skipped, while TearDown still
        // runs.
        ASSERT_TRUE(g_things.loadDat("/things"));
        registerContainerAndThingApi();
        registerCreatureApi();
        registerItemClassesApi();
        // Comes after Creature, the class these derive from: the tests reach Creature's functions
        // through them.
        registerCreatureSubclassesApi();
    }
    void TearDown() override
    {
        g_things.terminate();
        LuaTest::TearDown();
    }
};

// The creature is not on any map, so it counts as removed, yet with 100 percent health it is not
// dead. The outfit has its addons and mount fields here because the fixture's version 1098 has
// both features on.
TEST_F(CreatureScriptTest, CreatedCreaturesHaveTheirDefaults)
{
    run(R"(
        local c = Creature.create()
        eq({ c:isRemoved(), c:getHealthPercent(), c:isDead(), c:getDirection(), c:getSpeed(), c:getName() },
           { true, 100, false, 2, 200, '' }, 'a new creature')
        eq({ c:getSkull(), c:getShield(), c:getEmblem(), c:getType(), c:getIcon(), c:getId() },
           { 0, 0, 0, 255, 0, 0 }, 'its marks')
        eq(c:getBaseSpeed(), -1, 'no base speed reported')
        eq({ c:isInvisible(), c:canBeSeen(), c:isCreature(), c:isPlayer() }, { false, true, true, false }, 'kind')
        eq(c:getOutfit(), { type = 128, auxType = 0, head = 0, body = 0, legs = 0, feet = 0, addons = 0, mount = 0 },
           'the default outfit, addons and mount at 1098')
        c:setDirection(3)
        eq(c:getDirection(), 3, 'turned')
        c:hideStaticSquare()
        c:showStaticSquare('#ff0000')
        c:jump(0, 500)
        eq({ c:isWalking(), c:getStepProgress() }, { false, 0 }, 'standing')
    )");
}

TEST_F(CreatureScriptTest, SubclassesAnswerAsCreatures)
{
    // A script cannot make a Monster itself, since the create it inherits makes a plain Creature,
    // so the native one is handed in. A call makes a new monster, and the script therefore keeps
    // the result in a local.
    bindGlobals({{"nativeMonster", [] { return MonsterPtr(new Monster); }}});
    run(R"(
        local monster = nativeMonster()
        eq(monster:getClassName(), 'Monster', 'a native monster')
        eq(Monster.getName, Creature.getName, 'Creature functions reached through the class tree')
        eq({ monster:isMonster(), monster:isCreature(), monster:isNpc() }, { true, true, false }, 'kind tests')
        monster:setOutfit({ type = 0, auxType = 13 })
        eq(monster:getOutfit().type, 0, 'an outfit')
        check(Player.create == Creature.create, 'no create of its own')
        eq(Player.create():getClassName(), 'Creature', "Creature's create makes a Creature")
        check(Npc and Monster and Player, 'the three classes')
    )");
}

// Runs the same round trip with both features off, then with addons alone, then with both, because
// the switches are looked at when the outfit is converted. With a feature off, its field is
// dropped on the way in and is absent, not 0, on the way out.
TEST_F(CreatureScriptTest, OutfitsRoundTripWithTheirFeatures)
{
    g_features.disableFeature(Qvc::GameAddons);
    g_features.disableFeature(Qvc::GameMounts);
    // A set replaces the whole outfit: after type 2 with head 94, setting only type 1 gives head 0
    // and not the earlier 94.
    run(R"(
        local c = Creature.create()
        c:setOutfit({ type = 2, auxType = 5, head = 94, body = 1, legs = 2, feet = 3, addons = 3, mount = 1 })
        eq(c:getOutfit(), { type = 2, auxType = 5, head = 94, body = 1, legs = 2, feet = 3 },
           'addons and mount neither read nor written')
        c:setOutfit({ type = 1 })
        eq(c:getOutfit(), { type = 1, auxType = 0, head = 0, body = 0, legs = 0, feet = 0 }, 'missing fields read 0')
        raises(function() c:setOutfit(5) end, 'C++ call failed: ', "attempt to cast a 'number' lua value to 'class Outfit'")
        raises(function() c:setOutfit(nil) end, 'C++ call failed: ')
    )");
    g_features.enableFeature(Qvc::GameAddons);
    // With addons back and mounts still off, addons = 3 survives and mount = 1 is lost.
    run(R"(
        local c = Creature.create()
        c:setOutfit({ type = 2, addons = 3, mount = 1 })
        eq(c:getOutfit(), { type = 2, auxType = 0, head = 0, body = 0, legs = 0, feet = 0, addons = 3 }, 'addons')
    )");
    g_features.enableFeature(Qvc::GameMounts);
    // The handler is attached after the first outfit, so it misses that change. Type 4 is refused
    // and leaves type 3 in place, which is why the one recorded call reads '1 3', new type before
    // old.
    run(R"(
        local c = Creature.create()
        c:setOutfit({ type = 3, addons = 1, mount = 2 })
        eq(c:getOutfit(), { type = 3, auxType = 0, head = 0, body = 0, legs = 0, feet = 0, addons = 1, mount = 2 },
           'addons and mount')
        local calls = {}
        c.onOutfitChange = function(self, new, old) calls[#calls + 1] = new.type .. ' ' .. old.type end
        c:setOutfit({ type = 4 })
        c:setOutfit({ type = 1 })
        eq(calls, { '1 3' }, 'a refused outfit fires nothing')
    )");
}

TEST_F(CreatureScriptTest, StepTimesAsScriptsReadThem)
{
    // The clock is under the test's control before the creatures exist, so the steps begin at a
    // known time and move on only with nextFrame.
    qvtest::ManualTime time;
    qvtest::useClientVersion(860);
    // No tile: 1000 / 10, a step of 100 ms; the speed 0 step takes no time.
    const MonsterPtr walker(new Monster), still(new Monster);
    walker->setSpeed(10);
    still->setSpeed(0);
    walker->walk(Position(100, 100, 7), Position(101, 100, 7));
    still->walk(Position(100, 100, 7), Position(100, 101, 7));
    // The lambdas hold the pointers by value, so scripts get these same two walking creatures at
    // each call and not fresh ones.
    bindGlobals({{"walker", [walker] { return walker; }}, {"still", [still] { return still; }}});
    run(R"(
        eq({ walker():isWalking(), walker():getStepDuration(false, 8), walker():getStepProgress() }, { true, 100, 0 },
           'a step begins')
        eq(still():getStepProgress(), 1, 'a step of no time has passed')
    )");
    // 50 of the walker's 100 ms have gone: progress 50 / 100 = 0.5, with 50 ms left.
    time.nextFrame(50);
    run(R"(
        eq({ walker():getStepProgress(), walker():getWalkTicksElapsed(), walker():getStepTicksLeft() }, { 0.5, 50, 50 },
           'half-way')
    )");
    // Now 110 ms have gone in all. The ticks left are not held at 0: the walker has 100 - 110 =
    // -10 and the other creature 0 - 110 = -110.
    time.nextFrame(60);
    run(R"(
        local c = walker()
        check(c:getStepProgress() >= 1, 'after the step: ' .. c:getStepProgress())
        check(c:getStepTicksLeft() < 0, 'ticks left: ' .. c:getStepTicksLeft())
        eq(c:getStepDuration(true, 1), 100, 'east: no tile either')
        eq(still():getStepTicksLeft(), -110, 'no time less the elapsed')
    )");
    walker->stopWalk();
    // The leg phase's reset after the step of no time.
    time.nextFrame(1000);
    // The clock has to move before this poll, or the scheduled reset would not be due yet and
    // would stay queued past the test.
    g_dispatcher.poll();
}
