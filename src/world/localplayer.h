// The creature this client controls: its statistics, skills and inventory, and its own walking.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/declarations.h"
#include "world/item.h"
#include "world/player.h"

// Keeps the local player's statistics, skills and inventory for reading, and runs its walking
// ahead of the server. preWalk shows a step at once and walk settles it when the move arrives,
// while canWalk decides beforehand whether another step may start. An auto-walk is a stored
// destination that autoWalk turns into one or more sent paths; onPositionChange asks for the next
// path when one is used up. The walking flags, the walk lock and the two scheduled events are
// shared between these methods, so changing how one uses them affects the others.
class LocalPlayer : public Player {
public:
    // Skill numbers run from 0 to 12, and the three skill tables share that index.
    static constexpr int SkillCount = 13;
    static constexpr int InventorySlotCount = 16;
    // A prewalk the server neither confirms nor refuses stops holding the player back this long after its step.
    static constexpr int PreWalkTimeout = 1000;

    LocalPlayer();
    ~LocalPlayer() override;

    bool isLocalPlayer() override { return true; }

    // Statistics; each setter tells the scripts only of a change.
    void setHealth(double health, double maxHealth);
    void setMana(double mana, double maxMana);
    void setLevel(double level, double levelPercent);
    void setMagicLevel(double magicLevel, double magicLevelPercent);
    void setBaseMagicLevel(double baseMagicLevel);
    void setFreeCapacity(double freeCapacity);
    void setTotalCapacity(double totalCapacity);
    void setExperience(double experience);
    void setSoul(double soul);
    void setStamina(double stamina);
    void setRegenerationTime(double regenerationTime);
    void setOfflineTrainingTime(double offlineTrainingTime);
    void setStates(int states);
    void setVocation(int vocation);
    void setBlessings(int blessings);
    void setPremium(bool premium);
    void setSpells(const std::vector<int>& spells);
    void setSkill(int skill, int level, int levelPercent);
    void setBaseSkill(int skill, int baseLevel);
    void setInventoryItem(int slot, const ItemPtr& item);
    void setKnown(bool known) { m_known = known; }

    double getHealth() const { return m_health; }
    double getMaxHealth() const { return m_maxHealth; }
    double getFreeCapacity() const { return m_freeCapacity; }
    double getTotalCapacity() const { return m_totalCapacity; }
    double getExperience() const { return m_experience; }
    double getLevel() const { return m_level; }
    double getLevelPercent() const { return m_levelPercent; }
    double getMana() const { return m_mana; }
    double getMaxMana() const { return m_maxMana; }
    double getMagicLevel() const { return m_magicLevel; }
    double getMagicLevelPercent() const { return m_magicLevelPercent; }
    double getBaseMagicLevel() const { return m_baseMagicLevel; }
    double getSoul() const { return m_soul; }
    double getStamina() const { return m_stamina; }
    double getRegenerationTime() const { return m_regenerationTime; }
    double getOfflineTrainingTime() const { return m_offlineTrainingTime; }
    int getStates() const { return m_states; }
    int getVocation() const { return m_vocation; }
    int getBlessings() const { return m_blessings; }
    const std::vector<int>& getSpells() const { return m_spells; }
    // -1 outside the skills, nil outside the slots: the tables are never read beyond their ends.
    int getSkillLevel(int skill) const;
    int getSkillBaseLevel(int skill) const;
    int getSkillLevelPercent(int skill) const;
    ItemPtr getInventoryItem(int slot) const;
    bool isPremium() const { return m_premium; }
    bool isKnown() const { return m_known; }

    // Walking.
    bool canWalk(Qvc::Direction direction);
    void preWalk(Qvc::Direction direction);
    void cancelWalk(Qvc::Direction direction);
    void lockWalk(int millis);
    // Drops the lock at once, however much time was left; lockWalk can only lengthen it.
    void unlockWalk() { m_walkLockExpiration = 0; }
    bool autoWalk(const Position& destination);
    void stopAutoWalk();
    // A valid destination is the only mark of an auto-walk, so clearing m_autoWalkDestination is
    // what ends one.
    bool isAutoWalking() const { return m_autoWalkDestination.isValid(); }
    bool hasSight(const Position& position) const;
    bool isPreWalking() const { return m_preWalking; }
    bool isServerWalking() const { return m_serverWalking; }
    int64_t getWalkLockExpiration() const { return m_walkLockExpiration; }
    const Position& getLastPrewalkDestination() const { return m_lastPrewalkDestination; }
    const Position& getAutoWalkDestination() const { return m_autoWalkDestination; }
    const Position& getLastAutoWalkPosition() const { return m_lastAutoWalkPosition; }

    void onPositionChange(const Position& newPosition, const Position& oldPosition) override;
    void walk(const Position& oldPos, const Position& newPos) override;
    void stopWalk() override;
    void updateWalkOffset(int totalPixelsWalked) override;
    void updateWalk() override;
    void terminateWalk() override;

private:
    // Where the step shown early should end; walk compares the arriving move with it to tell a
    // confirmed step from a different one.
    Position m_lastPrewalkDestination;
    Position m_autoWalkDestination;
    // The end of the path last sent, which may lie short of the destination.
    Position m_lastAutoWalkPosition;
    ScheduledEventPtr m_serverWalkEndEvent;
    ScheduledEventPtr m_autoWalkContinueEvent;
    // Clock time in milliseconds before which canWalk refuses; 0 means no lock.
    int64_t m_walkLockExpiration = 0;
    bool m_preWalking = false;
    // False from the start of a prewalk until it is confirmed, refused or stopped.
    bool m_lastPrewalkDone = true;
    // Set when preWalk is called again during an open prewalk; canWalk then lets no further step
    // through on a timeout.
    bool m_secondPreWalk = false;
    bool m_serverWalking = false;
    // Whether the search without flags has found a path to the current destination, which makes
    // autoWalk try that search again for later stretches.
    bool m_strictPathKnown = false;
    bool m_premium = false;
    bool m_known = false;
    std::array<ItemPtr, InventorySlotCount> m_inventoryItems;
    std::array<int, SkillCount> m_skillsLevel;
    std::array<int, SkillCount> m_skillsBaseLevel;
    std::array<int, SkillCount> m_skillsLevelPercent;
    std::vector<int> m_spells;
    int m_states = 0;
    int m_vocation = 0;
    int m_blessings = 0;
    // The statistics start at -1, so a first report of 0 still differs from the stored value and
    // counts as a change.
    double m_health = -1, m_maxHealth = -1;
    double m_freeCapacity = -1, m_totalCapacity = -1;
    double m_experience = -1;
    double m_level = -1, m_levelPercent = -1;
    double m_mana = -1, m_maxMana = -1;
    double m_magicLevel = -1, m_magicLevelPercent = -1, m_baseMagicLevel = -1;
    double m_soul = -1, m_stamina = -1;
    double m_regenerationTime = -1, m_offlineTrainingTime = -1;
};
