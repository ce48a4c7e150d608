// The game protocol's messages about the local player: statistics, skills, states, modes, cooldowns and walk answers.
#include <vector>

#include "game/game.h"
#include "game/protocolgame.h"
#include "game/unjustifiedpoints.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "world/localplayer.h"

namespace {

// The skills that come with a percent byte. They are also the only ones sent when the extended
// skills feature is off.
constexpr int BaseSkillCount = 7;

} // namespace

// Of these opcodes only 0x28 lies below the 0x32 limit in parseMessage. A death message therefore
// does not start the game there, while any other row here can, if it is the first to arrive
// without the pending login feature.
void ProtocolGame::addPlayerParsers(OpcodeTable& table)
{
    table[0x28] = &ProtocolGame::parseDeath;
    table[0x9C] = &ProtocolGame::parsePlayerBlessings;
    table[0x9F] = &ProtocolGame::parsePlayerInfo;
    table[0xA0] = &ProtocolGame::parsePlayerStats;
    table[0xA1] = &ProtocolGame::parsePlayerSkills;
    table[0xA2] = &ProtocolGame::parsePlayerState;
    table[0xA3] = &ProtocolGame::parsePlayerCancelAttack;
    table[0xA4] = &ProtocolGame::parseSpellCooldown;
    table[0xA5] = &ProtocolGame::parseSpellGroupCooldown;
    table[0xA6] = &ProtocolGame::parseMultiUseCooldown;
    table[0xA7] = &ProtocolGame::parsePlayerModes;
    table[0xB5] = &ProtocolGame::parseCancelWalk;
    table[0xB6] = &ProtocolGame::parseWalkWait;
    table[0xB7] = &ProtocolGame::parseUnjustifiedStats;
    table[0xB8] = &ProtocolGame::parsePvpSituations;
}

void ProtocolGame::parseDeath(const InputMessagePtr& msg)
{
    // These defaults stand for servers that send neither byte: death type 0 with a full penalty of
    // 100.
    int deathType = 0;
    int penalty = 100;
    if(g_game.getFeature(Qvc::GameDeathType))
        deathType = msg->getU8();
    // The penalty byte follows only for death type 0. Reading it for another type would swallow
    // the next opcode.
    if(g_game.getFeature(Qvc::GameDeathPenalty) && deathType == 0)
        penalty = msg->getU8();
    g_game.processDeath(deathType, penalty);
}

void ProtocolGame::parsePlayerBlessings(const InputMessagePtr& msg)
{
    const int blessings = msg->getU16();
    // The value is read even without a local player, because the bytes must be consumed for the
    // next opcode to line up. The other parsers here do the same.
    if(m_localPlayer)
        m_localPlayer->setBlessings(blessings);
}

void ProtocolGame::parsePlayerInfo(const InputMessagePtr& msg)
{
    const bool premium = msg->getU8() != 0;
    // The extra 32-bit field is not used, but it has to be stepped over to reach the vocation.
    if(g_game.getFeature(Qvc::GamePlayerInfoExtra))
        msg->getU32();
    const int vocation = msg->getU8();
    // The count takes two bytes, while each spell id after it takes one.
    const int count = msg->getU16();
    std::vector<int> spells;
    spells.reserve(count);
    for(int i = 0; i < count; ++i)
        spells.push_back(msg->getU8());
    // Checked only after the whole list is consumed, so returning here leaves nothing of this
    // message unread.
    if(!m_localPlayer)
        return;
    m_localPlayer->setPremium(premium);
    m_localPlayer->setVocation(vocation);
    m_localPlayer->setSpells(spells);
}

// Reads the complete record into locals first and applies it afterwards. The layout depends on
// features and version, so a field read at the wrong width or out of order shifts everything that
// follows it. An exception during the reads leaves the player's statistics untouched.
void ProtocolGame::parsePlayerStats(const InputMessagePtr& msg)
{
    const bool large = g_game.getFeature(Qvc::GameLargeHealth);
    // Picks a 32-bit or 16-bit read for a field. Health and mana share one switch, while free
    // capacity has its own. A double holds either width exactly.
    const auto readValue = [&](bool wide) -> double { return wide ? msg->getU32() : msg->getU16(); };
    const double health = readValue(large);
    const double maxHealth = readValue(large);
    // Capacities arrive in hundredths: a raw 40050 becomes 400.5.
    const double freeCapacity = readValue(g_game.getFeature(Qvc::GameLargeFreeCapacity)) / 100.0;
    double totalCapacity = 0;
    if(g_game.getFeature(Qvc::GameTotalCapacity))
        totalCapacity = msg->getU32() / 100.0;
    // A 64-bit experience value is exact as a double up to 2^53; beyond that the low digits are
    // rounded.
    const double experience = g_game.getFeature(Qvc::GameLargeExperience) ? static_cast<double>(msg->getU64())
                                                                          : static_cast<double>(msg->getU32());
    const double level = msg->getU16();
    const double levelPercent = msg->getU8();
    // The bonus is discarded, but its size depends on the version: one double up to 1096, and five
    // 16-bit values, ten bytes in all, after that.
    if(g_game.getFeature(Qvc::GameExperienceBonus)) {
        if(g_game.getClientVersion() <= 1096) {
            msg->getDouble();
        } else {
            for(int i = 0; i < 5; ++i)
                msg->getU16();
        }
    }
    const double mana = readValue(large);
    const double maxMana = readValue(large);
    const double magicLevel = msg->getU8();
    // Without a base value from the server, the base level equals the current magic level.
    const double baseMagicLevel = g_game.getFeature(Qvc::GameBaseSkills) ? msg->getU8() : magicLevel;
    const double magicLevelPercent = msg->getU8();
    const double soul = msg->getU8();
    // Stamina, base speed and regeneration time become 0 when their feature is off, and those
    // zeros are passed on to the player like sent values.
    const double stamina = g_game.getFeature(Qvc::GameStamina) ? msg->getU16() : 0;
    const double baseSpeed = g_game.getFeature(Qvc::GameBaseSkills) ? msg->getU16() : 0;
    const double regeneration = g_game.getFeature(Qvc::GameRegenerationTime) ? msg->getU16() : 0;
    double training = 0;
    if(g_game.getFeature(Qvc::GameOfflineTrainingTime)) {
        training = msg->getU16();
        // From 1097 on three more bytes follow the training time; they are read only to reach the
        // end of the record.
        if(g_game.getClientVersion() >= 1097) {
            msg->getU16();
            msg->getU8();
        }
    }
    if(!m_localPlayer)
        return;
    m_localPlayer->setHealth(health, maxHealth);
    m_localPlayer->setFreeCapacity(freeCapacity);
    m_localPlayer->setTotalCapacity(totalCapacity);
    m_localPlayer->setExperience(experience);
    m_localPlayer->setLevel(level, levelPercent);
    m_localPlayer->setMana(mana, maxMana);
    m_localPlayer->setMagicLevel(magicLevel, magicLevelPercent);
    m_localPlayer->setBaseMagicLevel(baseMagicLevel);
    m_localPlayer->setStamina(stamina);
    m_localPlayer->setSoul(soul);
    m_localPlayer->setBaseSpeed(baseSpeed);
    m_localPlayer->setRegenerationTime(regeneration);
    m_localPlayer->setOfflineTrainingTime(training);
}

void ProtocolGame::parsePlayerSkills(const InputMessagePtr& msg)
{
    // The count is not part of the message. It comes from the feature alone, so both sides must
    // agree on it.
    const int count = g_game.getFeature(Qvc::GameExtendedSkills) ? LocalPlayer::SkillCount : BaseSkillCount;
    for(int skill = 0; skill < count; ++skill) {
        const int level = g_game.getFeature(Qvc::GameLargeLevel) ? msg->getU16() : msg->getU8();
        // Without the base skills feature the base level falls back to the current level.
        int baseLevel = level;
        if(g_game.getFeature(Qvc::GameBaseSkills))
            baseLevel = g_game.getFeature(Qvc::GameLargeBaseLevel) ? msg->getU16() : msg->getU8();
        // Only skills 0 to 6 have a percent byte. For skill 7 and up none is read and the player
        // gets 0.
        const int percent = skill < BaseSkillCount ? msg->getU8() : 0;
        // Tested inside the loop, so every skill is still read without a player. Unlike the
        // statistics, each skill is applied as soon as it is read, so an exception halfway keeps
        // the earlier ones.
        if(m_localPlayer) {
            m_localPlayer->setSkill(skill, level, percent);
            m_localPlayer->setBaseSkill(skill, baseLevel);
        }
    }
}

void ProtocolGame::parsePlayerState(const InputMessagePtr& msg)
{
    // The feature decides the width, two bytes or one.
    const int states = g_game.getFeature(Qvc::GameLargePlayerStates) ? msg->getU16() : msg->getU8();
    if(m_localPlayer)
        m_localPlayer->setStates(states);
}

void ProtocolGame::parsePlayerCancelAttack(const InputMessagePtr& msg)
{
    // 0 is passed on when the server sends no sequence number.
    const uint32_t sequence = g_game.getFeature(Qvc::GameAttackSequence) ? msg->getU32() : 0;
    g_game.processAttackCancel(sequence);
}

void ProtocolGame::parseSpellCooldown(const InputMessagePtr& msg)
{
    const int spellId = msg->getU8();
    const uint32_t millis = msg->getU32();
    // Scripts are called directly during parsing, so the handler runs before the next opcode is
    // read. The local player is not involved, and the call is made even without one.
    g_lua.callGlobalField("g_game", "onSpellCooldown", spellId, millis);
}

void ProtocolGame::parseSpellGroupCooldown(const InputMessagePtr& msg)
{
    const int groupId = msg->getU8();
    const uint32_t millis = msg->getU32();
    g_lua.callGlobalField("g_game", "onSpellGroupCooldown", groupId, millis);
}

void ProtocolGame::parseMultiUseCooldown(const InputMessagePtr& msg)
{
    const uint32_t millis = msg->getU32();
    g_lua.callGlobalField("g_game", "onMultiUseCooldown", millis);
}

void ProtocolGame::parsePlayerModes(const InputMessagePtr& msg)
{
    const int fightMode = msg->getU8();
    const int chaseMode = msg->getU8();
    const bool safeFight = msg->getU8() != 0;
    // Mode 0 is reported to the game when the message has no such byte.
    const int pvpMode = g_game.getFeature(Qvc::GamePvpMode) ? msg->getU8() : 0;
    g_game.processPlayerModes(fightMode, chaseMode, safeFight, pvpMode);
}

void ProtocolGame::parseCancelWalk(const InputMessagePtr& msg)
{
    const auto direction = static_cast<Qvc::Direction>(msg->getU8());
    g_game.processWalkCancel(direction);
}

void ProtocolGame::parseWalkWait(const InputMessagePtr& msg)
{
    // Sixteen bits of milliseconds limit one lock to about 65 seconds.
    const int millis = msg->getU16();
    if(m_localPlayer)
        m_localPlayer->lockWalk(millis);
}

void ProtocolGame::parseUnjustifiedStats(const InputMessagePtr& msg)
{
    // Seven single bytes that carry no tags, so the order of these assignments is the order on the
    // wire.
    UnjustifiedPoints points;
    points.killsDay = msg->getU8();
    points.killsDayRemaining = msg->getU8();
    points.killsWeek = msg->getU8();
    points.killsWeekRemaining = msg->getU8();
    points.killsMonth = msg->getU8();
    points.killsMonthRemaining = msg->getU8();
    points.skullTime = msg->getU8();
    g_game.processUnjustifiedPointsChange(points);
}

void ProtocolGame::parsePvpSituations(const InputMessagePtr& msg)
{
    const int situations = msg->getU8();
    g_game.processOpenPvpSituationsChange(situations);
}
