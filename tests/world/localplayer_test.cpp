// The local player's statistics, skills and inventory: start values, callbacks on change, refused numbers.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "world/localplayerfixture.h"

namespace qvtest {
namespace {

// The value -1 means that nothing has been received yet, which keeps it apart from a real 0.
// States, vocation and blessings start at 0 instead, and the lists and slots start empty.
TEST_F(LocalPlayerTest, StartValues)
{
    // Every getter is converted to double, so integer and fractional statistics fit one table. A
    // failure names only the index, so count from 0 in this order to find the getter.
    const std::function<double(const LocalPlayer&)> unset[] = {
        &LocalPlayer::getHealth,
        &LocalPlayer::getMaxHealth,
        &LocalPlayer::getFreeCapacity,
        &LocalPlayer::getTotalCapacity,
        &LocalPlayer::getExperience,
        &LocalPlayer::getLevel,
        &LocalPlayer::getLevelPercent,
        &LocalPlayer::getMana,
        &LocalPlayer::getMaxMana,
        &LocalPlayer::getMagicLevel,
        &LocalPlayer::getMagicLevelPercent,
        &LocalPlayer::getBaseMagicLevel,
        &LocalPlayer::getSoul,
        &LocalPlayer::getStamina,
        &LocalPlayer::getRegenerationTime,
        &LocalPlayer::getOfflineTrainingTime,
        &LocalPlayer::getBaseSpeed,
    };
    // Being const, this player can be asked only through const getters, and nothing in the test
    // can change the start values. The questions about its kind go to a second player that is not
    // const.
    const LocalPlayer fresh;
    for(std::size_t i = 0; i < std::size(unset); ++i)
        EXPECT_EQ(unset[i](fresh), -1) << "getter " << i;
    EXPECT_EQ(fresh.getStates(), 0);
    EXPECT_EQ(fresh.getVocation(), 0);
    EXPECT_EQ(fresh.getBlessings(), 0);
    EXPECT_FALSE(fresh.isPremium());
    EXPECT_FALSE(fresh.isKnown());
    EXPECT_TRUE(fresh.getSpells().empty());
    for(int skill = 0; skill < LocalPlayer::SkillCount; ++skill) {
        EXPECT_EQ(fresh.getSkillLevel(skill), -1);
        EXPECT_EQ(fresh.getSkillBaseLevel(skill), -1);
        EXPECT_EQ(fresh.getSkillLevelPercent(skill), -1);
    }
    for(int slot = 0; slot < LocalPlayer::InventorySlotCount; ++slot)
        EXPECT_FALSE(fresh.getInventoryItem(slot));
    LocalPlayer answers;
    EXPECT_TRUE(answers.isLocalPlayer());
    EXPECT_TRUE(answers.isPlayer());
    EXPECT_TRUE(answers.isCreature());
}

// Runs each setter twice with the same values: the first call must fire one callback with the new
// values followed by the old ones, the second must fire none. The first old values are the start
// values, -1 or 0, as every case gets a new player.
TEST_F(LocalPlayerTest, SettersFireOnChangeOnly)
{
    // The table's lambdas hold these two by reference, so they must live as long as the table.
    // They appear in the callbacks as item104 and item103.
    const ItemPtr sword = item(Loose), shield = item(Top);
    using Set = std::function<void(LocalPlayer&)>;
    struct Step {
        Set set;
        // The exact text recorded for the step, with the callback's name, the player and the
        // arguments. Premium passes only its new value.
        const char* calls;
    };
    // One setter with its steps, which build on each other: the old values expected in a step are
    // those set by the step before. After the last step, read must give the value in after,
    // showing that the setter stored what it announced.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::function<double(const LocalPlayer&)> read;
        double after;
    } cases[] = {
        {"health",
         {{[](LocalPlayer& p) { p.setHealth(40, 90); }, "onHealthChange LocalPlayer 40 90 -1 -1"},
          {[](LocalPlayer& p) { p.setHealth(40, 100); }, "onHealthChange LocalPlayer 40 100 40 90"}},
         &LocalPlayer::getMaxHealth,
         100},
        {"mana",
         {{[](LocalPlayer& p) { p.setMana(40, 90); }, "onManaChange LocalPlayer 40 90 -1 -1"},
          {[](LocalPlayer& p) { p.setMana(50, 100); }, "onManaChange LocalPlayer 50 100 40 90"}},
         &LocalPlayer::getMana,
         50},
        {"level",
         {{[](LocalPlayer& p) { p.setLevel(5, 50); }, "onLevelChange LocalPlayer 5 50 -1 -1"},
          {[](LocalPlayer& p) { p.setLevel(5, 60); }, "onLevelChange LocalPlayer 5 60 5 50"}},
         &LocalPlayer::getLevelPercent,
         60},
        {"magic level",
         {{[](LocalPlayer& p) { p.setMagicLevel(3, 10); }, "onMagicLevelChange LocalPlayer 3 10 -1 -1"},
          {[](LocalPlayer& p) { p.setMagicLevel(4, 10); }, "onMagicLevelChange LocalPlayer 4 10 3 10"}},
         &LocalPlayer::getMagicLevel,
         4},
        {"base magic level",
         {{[](LocalPlayer& p) { p.setBaseMagicLevel(7); }, "onBaseMagicLevelChange LocalPlayer 7 -1"}},
         &LocalPlayer::getBaseMagicLevel,
         7},
        {"free capacity",
         {{[](LocalPlayer& p) { p.setFreeCapacity(100.5); }, "onFreeCapacityChange LocalPlayer 100.5 -1"}},
         &LocalPlayer::getFreeCapacity,
         100.5},
        {"total capacity",
         {{[](LocalPlayer& p) { p.setTotalCapacity(400); }, "onTotalCapacityChange LocalPlayer 400 -1"}},
         &LocalPlayer::getTotalCapacity,
         400},
        {"experience",
         {{[](LocalPlayer& p) { p.setExperience(12345); }, "onExperienceChange LocalPlayer 12345 -1"},
          {[](LocalPlayer& p) { p.setExperience(0); }, "onExperienceChange LocalPlayer 0 12345"}},
         &LocalPlayer::getExperience,
         0},
        {"soul",
         {{[](LocalPlayer& p) { p.setSoul(100); }, "onSoulChange LocalPlayer 100 -1"}},
         &LocalPlayer::getSoul,
         100},
        {"stamina",
         {{[](LocalPlayer& p) { p.setStamina(2520); }, "onStaminaChange LocalPlayer 2520 -1"}},
         &LocalPlayer::getStamina,
         2520},
        {"regeneration",
         {{[](LocalPlayer& p) { p.setRegenerationTime(30); }, "onRegenerationChange LocalPlayer 30 -1"}},
         &LocalPlayer::getRegenerationTime,
         30},
        {"offline training",
         {{[](LocalPlayer& p) { p.setOfflineTrainingTime(60); }, "onOfflineTrainingChange LocalPlayer 60 -1"}},
         &LocalPlayer::getOfflineTrainingTime,
         60},
        {"states",
         {{[](LocalPlayer& p) { p.setStates(4); }, "onStatesChange LocalPlayer 4 0"}},
         [](const LocalPlayer& p) { return p.getStates(); },
         4},
        {"vocation",
         {{[](LocalPlayer& p) { p.setVocation(2); }, "onVocationChange LocalPlayer 2 0"}},
         [](const LocalPlayer& p) { return p.getVocation(); },
         2},
        {"blessings",
         {{[](LocalPlayer& p) { p.setBlessings(31); }, "onBlessingsChange LocalPlayer 31 0"}},
         [](const LocalPlayer& p) { return p.getBlessings(); },
         31},
        {"premium",
         {{[](LocalPlayer& p) { p.setPremium(true); }, "onPremiumChange LocalPlayer true"},
          {[](LocalPlayer& p) { p.setPremium(false); }, "onPremiumChange LocalPlayer false"}},
         [](const LocalPlayer& p) { return p.isPremium(); },
         0},
        {"spells",
         {{[](LocalPlayer& p) {
               p.setSpells({1, 2});
           },
           "onSpellsChange LocalPlayer {1,2} {}"},
          {[](LocalPlayer& p) {
               // The same length as before but another content, so a comparison by size alone
               // would miss this change.
               p.setSpells({1, 3});
           },
           "onSpellsChange LocalPlayer {1,3} {1,2}"},
          {[](LocalPlayer& p) {
               // The old list is a prefix of the new one, so comparing only the entries both have
               // would miss this change.
               p.setSpells({1, 3, 4});
           },
           "onSpellsChange LocalPlayer {1,3,4} {1,3}"},
          {[](LocalPlayer& p) { p.setSpells({}); }, "onSpellsChange LocalPlayer {} {1,3,4}"}},
         [](const LocalPlayer& p) { return double(p.getSpells().size()); },
         0},
        {"skill",
         {{[](LocalPlayer& p) { p.setSkill(2, 10, 50); }, "onSkillChange LocalPlayer 2 10 50 -1 -1"},
          {[](LocalPlayer& p) { p.setSkill(2, 10, 51); }, "onSkillChange LocalPlayer 2 10 51 10 50"},
          {[](LocalPlayer& p) { p.setSkill(12, 1, 0); }, "onSkillChange LocalPlayer 12 1 0 -1 -1"}},
         [](const LocalPlayer& p) { return p.getSkillLevelPercent(2); },
         51},
        {"base skill",
         {{[](LocalPlayer& p) { p.setBaseSkill(0, 8); }, "onBaseSkillChange LocalPlayer 0 8 -1"},
          {[](LocalPlayer& p) { p.setBaseSkill(0, 9); }, "onBaseSkillChange LocalPlayer 0 9 8"}},
         [](const LocalPlayer& p) { return p.getSkillBaseLevel(0); },
         9},
        {"inventory",
         {{[&](LocalPlayer& p) { p.setInventoryItem(3, sword); }, "onInventoryChange LocalPlayer 3 item104 nil"},
          {[&](LocalPlayer& p) { p.setInventoryItem(3, shield); }, "onInventoryChange LocalPlayer 3 item103 item104"},
          {[&](LocalPlayer& p) { p.setInventoryItem(15, sword); }, "onInventoryChange LocalPlayer 15 item104 nil"},
          {[&](LocalPlayer& p) { p.setInventoryItem(3, nullptr); }, "onInventoryChange LocalPlayer 3 nil item103"}},
         [](const LocalPlayer& p) { return double(p.getInventoryItem(15)->getId()); },
         Loose},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's player so that values from the last case cannot turn up as old
        // values in this one. The spy has to be set on the new object before the first step, or
        // its callback would go unrecorded.
        player = LocalPlayerPtr(new LocalPlayer);
        spyOn(player);
        for(const Step& step : c.steps) {
            step.set(*player);
            // Asking for the calls also empties the record, so the second check sees only what the
            // repeated setter fired.
            EXPECT_EQ(calls(), step.calls);
            // The repeat covers partial changes too: health 40 of 90 to 40 of 100 fires because
            // the maximum differs, and only the exact same pair is silent. For the inventory,
            // setting null twice is also a repeat.
            step.set(*player);
            EXPECT_EQ(calls(), "") << "a repeat is no change";
        }
        EXPECT_EQ(c.read(*player), c.after);
    }
}

// The highest numbers taken are skill 12 and slot 15, both used in the setter table above. One
// further, and at -1, a setter logs an error with its own name, fires no callback and stores
// nothing.
TEST_F(LocalPlayerTest, NumbersOutsideTheTablesChangeNothing)
{
    const ItemPtr sword = item(Loose);
    struct Case {
        const char* name;
        // Takes no player, as every case works on the fixture's one; the values checked at the end
        // therefore show the effect of all refused calls together.
        std::function<void()> set;
        const char* error;
    } cases[] = {
        {"skill 13", [&] { player->setSkill(13, 1, 1); }, "invalid skill\nat:\n\t[C++]: LocalPlayer::setSkill"},
        {"skill -1", [&] { player->setSkill(-1, 1, 1); }, "invalid skill\nat:\n\t[C++]: LocalPlayer::setSkill"},
        {"base skill 13", [&] { player->setBaseSkill(13, 1); },
         "invalid skill\nat:\n\t[C++]: LocalPlayer::setBaseSkill"},
        {"base skill -1", [&] { player->setBaseSkill(-1, 1); },
         "invalid skill\nat:\n\t[C++]: LocalPlayer::setBaseSkill"},
        {"slot 16", [&] { player->setInventoryItem(16, sword); },
         "invalid slot\nat:\n\t[C++]: LocalPlayer::setInventoryItem"},
        {"slot -1", [&] { player->setInventoryItem(-1, sword); },
         "invalid slot\nat:\n\t[C++]: LocalPlayer::setInventoryItem"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message is compared, including the traceback line that names the setter, so
        // renaming a setter or changing the trace format breaks these cases.
        EXPECT_EQ(errorsDuring(c.set), std::vector<std::string>{c.error});
        EXPECT_EQ(calls(), "");
    }
    // Getters answer a number outside the table with -1, the same as a skill not yet set, so a
    // caller cannot tell the two apart. The last value is the smallest int, written as a
    // subtraction because 2147483648 does not fit an int and the list needs one common type.
    for(int skill : {-1, 13, 100, -2147483647 - 1}) {
        EXPECT_EQ(player->getSkillLevel(skill), -1) << skill;
        EXPECT_EQ(player->getSkillBaseLevel(skill), -1) << skill;
        EXPECT_EQ(player->getSkillLevelPercent(skill), -1) << skill;
    }
    // Slots outside the table read as empty, like a free slot.
    for(int slot : {-1, 16, 1000})
        EXPECT_FALSE(player->getInventoryItem(slot)) << slot;
    // All valid entries are read after the refused calls, so a write that landed on a wrong but
    // valid index would show here.
    for(int skill = 0; skill < LocalPlayer::SkillCount; ++skill)
        EXPECT_EQ(player->getSkillLevel(skill), -1) << "unchanged";
    for(int slot = 0; slot < LocalPlayer::InventorySlotCount; ++slot)
        EXPECT_FALSE(player->getInventoryItem(slot)) << "unchanged";
}

// The local player is named as the top creature only when it stands on the tile alone. As soon as
// another creature is there, that one is named, so the choice does not follow from the stack order
// alone.
TEST_F(LocalPlayerTest, ATileNamesAnotherCreatureBeforeThePlayerAsItsTop)
{
    const Position at(100, 100, 7);
    g_map.setCentralPosition(at);
    const TilePtr tile = tileWith(at, {Ground});
    g_map.addThing(player, at);
    EXPECT_EQ(tile->getTopCreature(), player) << "alone";
    // The monster comes later, so it lies after the player in the stack.
    const MonsterPtr other = monster(2);
    g_map.addThing(other, at);
    // The ground lies at 0 and the player at 1, with the monster after it. This is asserted first
    // because the next check proves nothing if the monster lies before the player.
    ASSERT_EQ(tile->getThingStackPos(player), 1);
    EXPECT_EQ(tile->getTopCreature(), other);
    after(0);
}

} // namespace
} // namespace qvtest
