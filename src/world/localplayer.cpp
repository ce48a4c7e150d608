// The local player's statistics, skills, inventory and spells, each change told to its scripts.
#include "world/localplayer.h"

#include "core/clock.h"
#include "core/logger.h"
#include "core/scheduledevent.h"

namespace {

// Walking stays refused this long after the player's health reaches 0.
constexpr int DeathWalkLock = 250;

// Guards the skill arrays, which are indexed directly; SkillCount itself is already out of range.
bool isSkill(int skill)
{
    return skill >= 0 && skill < LocalPlayer::SkillCount;
}

// One value and its callback with the new and the old value.
template<class T>
void setOnChange(LocalPlayer& player, T& member, T value, const char* field)
{
    if(member == value)
        return;
    const T old = member;
    // Stored before the callback, so a script that reads the player sees the new value, and one
    // that sets the same value again stops at the comparison above instead of looping.
    member = value;
    player.callLuaField(field, value, old);
}

} // namespace

// Levels start at -1 so that a first setSkill with level 0 still differs and reaches the scripts.
LocalPlayer::LocalPlayer()
{
    m_baseSpeed = -1;
    m_skillsLevel.fill(-1);
    m_skillsBaseLevel.fill(-1);
    m_skillsLevelPercent.fill(-1);
}

LocalPlayer::~LocalPlayer() = default;

// Value and maximum are compared and reported as a pair, new ones first, so a change of either
// tells the scripts both.
void LocalPlayer::setHealth(double health, double maxHealth)
{
    if(m_health == health && m_maxHealth == maxHealth)
        return;
    const double oldHealth = m_health, oldMaxHealth = m_maxHealth;
    m_health = health;
    m_maxHealth = maxHealth;
    callLuaField("onHealthChange", health, maxHealth, oldHealth, oldMaxHealth);

    // Reached only on a change: a repeated report of 0 with the same maximum returned above and
    // does not renew the lock. Scripts have heard of the death by now, and a walk begun ahead is
    // stopped before walking is locked.
    if(health == 0) {
        if(m_preWalking)
            stopWalk();
        lockWalk(DeathWalkLock);
    }
}

// Follows the pattern of setHealth: both members are stored before the callback, so scripts never
// see new mana beside an old maximum.
void LocalPlayer::setMana(double mana, double maxMana)
{
    if(m_mana == mana && m_maxMana == maxMana)
        return;
    const double oldMana = m_mana, oldMaxMana = m_maxMana;
    m_mana = mana;
    m_maxMana = maxMana;
    callLuaField("onManaChange", mana, maxMana, oldMana, oldMaxMana);
}

void LocalPlayer::setLevel(double level, double levelPercent)
{
    // Progress within a level counts as a change too, so onLevelChange also fires with equal old
    // and new levels.
    if(m_level == level && m_levelPercent == levelPercent)
        return;
    const double oldLevel = m_level, oldLevelPercent = m_levelPercent;
    m_level = level;
    m_levelPercent = levelPercent;
    callLuaField("onLevelChange", level, levelPercent, oldLevel, oldLevelPercent);
}

void LocalPlayer::setMagicLevel(double magicLevel, double magicLevelPercent)
{
    if(m_magicLevel == magicLevel && m_magicLevelPercent == magicLevelPercent)
        return;
    const double oldLevel = m_magicLevel, oldPercent = m_magicLevelPercent;
    m_magicLevel = magicLevel;
    m_magicLevelPercent = magicLevelPercent;
    callLuaField("onMagicLevelChange", magicLevel, magicLevelPercent, oldLevel, oldPercent);
}

// From here to setBlessings, the setters of a single value differ only in member and callback
// name; setOnChange does the comparing and the telling.
void LocalPlayer::setBaseMagicLevel(double baseMagicLevel)
{
    setOnChange(*this, m_baseMagicLevel, baseMagicLevel, "onBaseMagicLevelChange");
}

void LocalPlayer::setFreeCapacity(double freeCapacity)
{
    setOnChange(*this, m_freeCapacity, freeCapacity, "onFreeCapacityChange");
}

void LocalPlayer::setTotalCapacity(double totalCapacity)
{
    setOnChange(*this, m_totalCapacity, totalCapacity, "onTotalCapacityChange");
}

void LocalPlayer::setExperience(double experience)
{
    setOnChange(*this, m_experience, experience, "onExperienceChange");
}

void LocalPlayer::setSoul(double soul)
{
    setOnChange(*this, m_soul, soul, "onSoulChange");
}

void LocalPlayer::setStamina(double stamina)
{
    setOnChange(*this, m_stamina, stamina, "onStaminaChange");
}

void LocalPlayer::setRegenerationTime(double regenerationTime)
{
    setOnChange(*this, m_regenerationTime, regenerationTime, "onRegenerationChange");
}

void LocalPlayer::setOfflineTrainingTime(double offlineTrainingTime)
{
    setOnChange(*this, m_offlineTrainingTime, offlineTrainingTime, "onOfflineTrainingChange");
}

void LocalPlayer::setStates(int states)
{
    setOnChange(*this, m_states, states, "onStatesChange");
}

void LocalPlayer::setVocation(int vocation)
{
    setOnChange(*this, m_vocation, vocation, "onVocationChange");
}

void LocalPlayer::setBlessings(int blessings)
{
    setOnChange(*this, m_blessings, blessings, "onBlessingsChange");
}

void LocalPlayer::setPremium(bool premium)
{
    if(m_premium == premium)
        return;
    m_premium = premium;
    // The old value is not passed: a flag that changed was the opposite before.
    callLuaField("onPremiumChange", premium);
}

void LocalPlayer::setSpells(const std::vector<int>& spells)
{
    if(m_spells == spells)
        return;
    // Moving the old list out saves a copy but leaves m_spells unspecified, so it is assigned
    // again before the callback. An argument that refers to m_spells itself equals it and has
    // returned above.
    const std::vector<int> old = std::move(m_spells);
    m_spells = spells;
    callLuaField("onSpellsChange", m_spells, old);
}

void LocalPlayer::setSkill(int skill, int level, int levelPercent)
{
    // Checked before indexing, so a bad skill number is logged and changes nothing.
    if(!isSkill(skill)) {
        QV_TRACE_ERROR("invalid skill");
        return;
    }
    const int oldLevel = m_skillsLevel[skill], oldPercent = m_skillsLevelPercent[skill];
    if(oldLevel == level && oldPercent == levelPercent)
        return;
    // Level and percent are both in place before scripts run. On the first report for a skill they
    // get -1 as both old values.
    m_skillsLevel[skill] = level;
    m_skillsLevelPercent[skill] = levelPercent;
    callLuaField("onSkillChange", skill, level, levelPercent, oldLevel, oldPercent);
}

// The base level has its own array and callback, so setting it leaves the level from setSkill
// untouched.
void LocalPlayer::setBaseSkill(int skill, int baseLevel)
{
    if(!isSkill(skill)) {
        QV_TRACE_ERROR("invalid skill");
        return;
    }
    const int old = m_skillsBaseLevel[skill];
    if(old == baseLevel)
        return;
    m_skillsBaseLevel[skill] = baseLevel;
    callLuaField("onBaseSkillChange", skill, baseLevel, old);
}

void LocalPlayer::setInventoryItem(int slot, const ItemPtr& item)
{
    if(slot < 0 || slot >= InventorySlotCount) {
        QV_TRACE_ERROR("invalid slot");
        return;
    }
    // Pointers are compared, not contents: the same item with a new count is no change, while
    // another item that looks alike is one. Null empties the slot and is reported like any other
    // change.
    if(m_inventoryItems[slot] == item)
        return;
    // This copy keeps the former item alive for the callback after its slot is overwritten.
    const ItemPtr old = m_inventoryItems[slot];
    m_inventoryItems[slot] = item;
    callLuaField("onInventoryChange", slot, item, old);
}

// The answer -1 stands both for a bad skill number and for a level not yet set.
int LocalPlayer::getSkillLevel(int skill) const
{
    return isSkill(skill) ? m_skillsLevel[skill] : -1;
}

int LocalPlayer::getSkillBaseLevel(int skill) const
{
    return isSkill(skill) ? m_skillsBaseLevel[skill] : -1;
}

int LocalPlayer::getSkillLevelPercent(int skill) const
{
    return isSkill(skill) ? m_skillsLevelPercent[skill] : -1;
}

ItemPtr LocalPlayer::getInventoryItem(int slot) const
{
    // A bad slot and an empty one both answer null, without the error that setInventoryItem logs.
    return slot >= 0 && slot < InventorySlotCount ? m_inventoryItems[slot] : nullptr;
}
