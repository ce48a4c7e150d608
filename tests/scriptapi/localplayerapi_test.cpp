// The local player as scripts see it: its class, the functions it shares, its start values and its walk lock.
#include "scriptapi/localplayerapi.h"

#include "lua/luatestfixture.h"
#include "scriptapi/bindingtable.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "support/datbuilder.h"
#include "support/manualtime.h"
#include "support/worldfixture.h"
#include "world/localplayer.h"
#include "world/thingtypemanager.h"

// Hands one native LocalPlayer to scripts and checks its class, its start values, its walk lock
// and the callbacks its setters fire. The fixture loads a small things file and registers the
// creature classes before the local player's own. The player belongs to the fixture, so state set
// in one script call is still there in the next, and a new test starts with a new player.
class LocalPlayerScriptTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_things.init();
        qvtest::useClientVersion(1098);
        qvtest::DatBuilder dat;
        dat.creatures.resize(3);
        write("/things.dat", dat.bytes());
        ASSERT_TRUE(g_things.loadDat("/things"));
        registerContainerAndThingApi();
        registerCreatureApi();
        registerItemClassesApi();
        registerCreatureSubclassesApi();
        registerLocalPlayerApi();
        // The lambda reads the member when it is called, so scripts get the same player each time.
        bindGlobals({{"nativeLocalPlayer", [this] { return player; }}});
    }
    void TearDown() override
    {
        // The fixture's own reference is dropped first, while the things and the Lua state are
        // still there.
        player = nullptr;
        g_things.terminate();
        LuaTest::TearDown();
    }

    // Declared before the player on purpose: members are built in this order, so the clock is
    // already a manual one when the player's constructor runs, and it outlives the player.
    qvtest::ManualTime time;
    LocalPlayerPtr player{new LocalPlayer};
};

TEST_F(LocalPlayerScriptTest, ALocalPlayerAsScriptsSeeIt)
{
    // The -1 values stand for statistics the server has not reported. In the check outside the
    // tables the two inventory calls give nil, and nil leaves no entry in a Lua table, so three
    // calls compare equal to { -1 }.
    run(R"(
        local p = nativeLocalPlayer()
        eq(p:getClassName(), 'LocalPlayer', 'its class')
        eq(LocalPlayer.getName == Creature.getName, true, 'a function of its base')
        eq(rawget(LocalPlayer, 'create'), nil, 'no create of its own')
        eq({ p:isLocalPlayer(), p:isPlayer(), p:isCreature() }, { true, true, true }, 'kind')
        eq({ p:getHealth(), p:getMaxHealth(), p:getFreeCapacity(), p:getTotalCapacity(), p:getExperience(),
             p:getLevel(), p:getLevelPercent(), p:getMana(), p:getMaxMana(), p:getMagicLevel(),
             p:getMagicLevelPercent(), p:getBaseMagicLevel(), p:getSoul(), p:getStamina(),
             p:getRegenerationTime(), p:getOfflineTrainingTime() },
           { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 }, 'statistics unreported')
        for skill = 0, 12 do
          eq({ p:getSkillLevel(skill), p:getSkillBaseLevel(skill), p:getSkillLevelPercent(skill) }, { -1, -1, -1 },
             'skill ' .. skill)
        end
        eq({ p:getSkillLevel(13), p:getInventoryItem(16), p:getInventoryItem(0) }, { -1 }, 'outside the tables')
        eq({ p:getStates(), p:getVocation(), p:getBlessings(), p:isPremium(), p:isKnown() }, { 0, 0, 0, false, false },
           'flags')
        eq({ p:isPreWalking(), p:isServerWalking(), p:isAutoWalking() }, { false, false, false }, 'standing')
        p:setKnown(true)
        eq(p:isKnown(), true, 'known')
    )");
}

TEST_F(LocalPlayerScriptTest, AnUnlockedWalkIsNotRefusedByTheLock)
{
    // Moves well past any step time, so that a refusal later in the script can come from the lock
    // alone. The clock then stands still, and the 10000 ms lock can end only through unlockWalk.
    time.nextFrame(10000);
    run(R"(
        local p = nativeLocalPlayer()
        eq(p:canWalk(0), true, 'its step time passed')
        p:lockWalk(10000)
        eq(p:canWalk(0), false, 'locked')
        p:unlockWalk()
        eq(p:canWalk(0), true, 'unlocked')
    )");
}

TEST_F(LocalPlayerScriptTest, SettersCallBackFromScripts)
{
    // The handlers collect their varargs, which shows the order: new values first, then the old
    // ones, here -1 and -1. The second setHealth with equal values fires nothing, so three setter
    // calls leave two entries.
    run(R"(
        local p = nativeLocalPlayer()
        local seen = {}
        p.onHealthChange = function(self, ...) seen[#seen + 1] = { self:getClassName(), ... } end
        p.onSkillChange = function(self, ...) seen[#seen + 1] = { ... } end
        p:setHealth(150, 200)
        p:setHealth(150, 200)
        p:setSkill(3, 20, 40)
        eq(seen, { { 'LocalPlayer', 150, 200, -1, -1 }, { 3, 20, 40, -1, -1 } }, 'once each')
        eq({ p:getHealth(), p:getSkillLevel(3), p:getSkillLevelPercent(3) }, { 150, 20, 40 }, 'stored')
    )");
}
