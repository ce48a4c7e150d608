// Script API of the local player: the LocalPlayer class.
#include "scriptapi/localplayerapi.h"

#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/localplayer.h"

// Exposes the LocalPlayer class to Lua through one list of member pointers, covering walking,
// vital values, skills and inventory. The class stands on Player, which is bound elsewhere, so
// scripts reach the inherited methods through that base and only the additions are listed here.
// Player should be registered before this function runs.
void registerLocalPlayerApi()
{
    // There is no create row, so scripts cannot make a player through this class; g_game has a
    // getLocalPlayer row for asking for one. Getters and setters do not pair up one to one.
    // Maximum health and maximum mana can be read but have no setter row of their own, and a
    // single setSkill row stands against three skill getters. The autoWalk row is bound to
    // LocalPlayer::autoWalk, a different function from the Game::autoWalk behind g_game.autoWalk,
    // so a change to one does not carry over to the other.
    bindClass<LocalPlayer, Player>({
        {"unlockWalk", &LocalPlayer::unlockWalk},
        {"lockWalk", &LocalPlayer::lockWalk},
        {"canWalk", &LocalPlayer::canWalk},
        {"setStates", &LocalPlayer::setStates},
        {"setSkill", &LocalPlayer::setSkill},
        {"setHealth", &LocalPlayer::setHealth},
        {"setTotalCapacity", &LocalPlayer::setTotalCapacity},
        {"setFreeCapacity", &LocalPlayer::setFreeCapacity},
        {"setExperience", &LocalPlayer::setExperience},
        {"setLevel", &LocalPlayer::setLevel},
        {"setMana", &LocalPlayer::setMana},
        {"setMagicLevel", &LocalPlayer::setMagicLevel},
        {"setSoul", &LocalPlayer::setSoul},
        {"setStamina", &LocalPlayer::setStamina},
        {"setKnown", &LocalPlayer::setKnown},
        {"setInventoryItem", &LocalPlayer::setInventoryItem},
        {"getStates", &LocalPlayer::getStates},
        {"getSkillLevel", &LocalPlayer::getSkillLevel},
        {"getSkillBaseLevel", &LocalPlayer::getSkillBaseLevel},
        {"getSkillLevelPercent", &LocalPlayer::getSkillLevelPercent},
        {"getHealth", &LocalPlayer::getHealth},
        {"getMaxHealth", &LocalPlayer::getMaxHealth},
        {"getFreeCapacity", &LocalPlayer::getFreeCapacity},
        {"getExperience", &LocalPlayer::getExperience},
        {"getLevel", &LocalPlayer::getLevel},
        {"getLevelPercent", &LocalPlayer::getLevelPercent},
        {"getMana", &LocalPlayer::getMana},
        {"getMaxMana", &LocalPlayer::getMaxMana},
        {"getMagicLevel", &LocalPlayer::getMagicLevel},
        {"getMagicLevelPercent", &LocalPlayer::getMagicLevelPercent},
        {"getSoul", &LocalPlayer::getSoul},
        {"getStamina", &LocalPlayer::getStamina},
        {"getOfflineTrainingTime", &LocalPlayer::getOfflineTrainingTime},
        {"getRegenerationTime", &LocalPlayer::getRegenerationTime},
        {"getBaseMagicLevel", &LocalPlayer::getBaseMagicLevel},
        {"getTotalCapacity", &LocalPlayer::getTotalCapacity},
        {"getInventoryItem", &LocalPlayer::getInventoryItem},
        {"getVocation", &LocalPlayer::getVocation},
        {"getBlessings", &LocalPlayer::getBlessings},
        {"isPremium", &LocalPlayer::isPremium},
        {"isKnown", &LocalPlayer::isKnown},
        {"isPreWalking", &LocalPlayer::isPreWalking},
        {"hasSight", &LocalPlayer::hasSight},
        {"isAutoWalking", &LocalPlayer::isAutoWalking},
        {"isServerWalking", &LocalPlayer::isServerWalking},
        {"stopAutoWalk", &LocalPlayer::stopAutoWalk},
        {"autoWalk", &LocalPlayer::autoWalk},
    });
}
