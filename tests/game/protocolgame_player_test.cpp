// The local player's messages: statistics, skills, states, info, death, cooldowns, modes, walk answers, counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/playerfixture.h"
#include "world/gamefeatures.h"

namespace qvtest {
namespace {

using Calls = std::vector<std::string>;

class PlayerMessagesTest : public PlayerTest {};

TEST_F(PlayerMessagesTest, StatsAt740AreTwentyBytesAndTheAbsentFieldsAreZero)
{
    Peer peer(peerSteps(740, 0));
    const LocalPlayerPtr player = online(peer, 740, false);
    ASSERT_TRUE(player);
    Wire w;
    // Health, maximum health, capacity, experience, level and percent, mana, maximum mana, magic
    // level and percent, soul: 2 + 2 + 2 + 4 + 2 + 1 + 2 + 2 + 1 + 1 + 1 = 20 bytes. Capacity is
    // sent in hundredths, so 12345 becomes 123.45.
    w.u16(150).u16(200).u16(12345).u32(4000).u16(8).u8(50).u16(30).u16(40).u8(3).u8(10).u8(99);
    ASSERT_EQ(w.bytes.size(), 20u);
    parse(0xA0, w.bytes);
    // The thirteen setters in order, each a change from the unknown -1.
    EXPECT_EQ(takeCalls(), (Calls{
                               "onHealthChange(150, 200, -1, -1)",
                               "onFreeCapacityChange(123.45, -1)",
                               "onTotalCapacityChange(0, -1)",
                               "onExperienceChange(4000, -1)",
                               "onLevelChange(8, 50, -1, -1)",
                               "onManaChange(30, 40, -1, -1)",
                               "onMagicLevelChange(3, 10, -1, -1)",
                               "onBaseMagicLevelChange(3, -1)",
                               "onStaminaChange(0, -1)",
                               "onSoulChange(99, -1)",
                               "onBaseSpeedChange(0, -1)",
                               "onRegenerationChange(0, -1)",
                               "onOfflineTrainingChange(0, -1)",
                           }));
    EXPECT_DOUBLE_EQ(player->getFreeCapacity(), 123.45);
    EXPECT_EQ(player->getBaseSpeed(), 0);
    EXPECT_EQ(player->getStamina(), 0);
    // The same values again change nothing.
    parse(0xA0, w.bytes);
    EXPECT_EQ(takeCalls(), Calls{});
}

TEST_F(PlayerMessagesTest, StatsAt1098And1096ReadTheirLaterFields)
{
    for(const int version : {1098, 1096}) {
        SCOPED_TRACE(version);
        Peer peer(peerSteps(version, 0));
        const LocalPlayerPtr player = online(peer, version, false);
        ASSERT_TRUE(player);
        // Switched on by hand, so that one layout holds for both versions apart from the two
        // places where the test asks for the version.
        for(const Qvc::GameFeature feature :
            {Qvc::GameLargeHealth, Qvc::GameLargeFreeCapacity, Qvc::GameTotalCapacity, Qvc::GameLargeExperience,
             Qvc::GameExperienceBonus, Qvc::GameBaseSkills, Qvc::GameStamina, Qvc::GameRegenerationTime,
             Qvc::GameOfflineTrainingTime})
            g_features.enableFeature(feature);
        Wire w;
        // Health above 65535 needs the u32 fields. Capacity stays in hundredths in the wide form:
        // 250000 reads as 2500 and 400000 as 4000.
        w.u32(70000).u32(80000).u32(250000).u32(400000);
        // The two words make 0x189ABCDEF, a value that would lose its leading 1 if only 32 bits
        // were kept.
        w.u32(0x89ABCDEF).u32(0x1); // u64 experience, low word first
        w.u16(300).u8(12);
        // Here 1098 sends five u16, ten bytes, and 1096 a byte and a u32, five bytes. The values
        // are not checked themselves, but the mana that follows comes out as 90000 only if the
        // right length was read.
        if(version == 1098)
            w.u16(1).u16(2).u16(3).u16(4).u16(5);
        else
            w.u8(2).u32(2147483647u + 150);
        w.u32(90000).u32(91000).u8(40).u8(35).u8(77).u8(100).u16(2520).u16(440).u16(600).u16(720);
        // Three more bytes close the message at 1098; at 1096 it ends with the offline training
        // time.
        if(version == 1098)
            w.u16(9).u8(9);
        parse(0xA0, w.bytes);
        EXPECT_EQ(player->getHealth(), 70000);
        EXPECT_EQ(player->getMaxHealth(), 80000);
        EXPECT_DOUBLE_EQ(player->getFreeCapacity(), 2500);
        EXPECT_DOUBLE_EQ(player->getTotalCapacity(), 4000);
        EXPECT_EQ(player->getExperience(), 0x189ABCDEF);
        EXPECT_EQ(player->getLevel(), 300);
        EXPECT_EQ(player->getMana(), 90000);
        EXPECT_EQ(player->getMagicLevel(), 40);
        EXPECT_EQ(player->getBaseMagicLevel(), 35);
        EXPECT_EQ(player->getMagicLevelPercent(), 77);
        EXPECT_EQ(player->getSoul(), 100);
        EXPECT_EQ(player->getStamina(), 2520);
        EXPECT_EQ(player->getBaseSpeed(), 440);
        EXPECT_EQ(player->getRegenerationTime(), 600);
        EXPECT_EQ(player->getOfflineTrainingTime(), 720);
        // Ends this session before the loop brings a new peer and player online for the next
        // version.
        g_game.forceLogout();
    }
}

TEST_F(PlayerMessagesTest, SkillsCountAndWidthFollowTheirFeatures)
{
    Peer peer(peerSteps(860, 0));
    const LocalPlayerPtr player = online(peer, 860, false);
    ASSERT_TRUE(player);
    struct Row {
        std::vector<Qvc::GameFeature> features;
        int count;
        // wide makes the level a u16, base adds a base level after it, and wideBase makes that one
        // a u16 as well.
        bool wide, base, wideBase;
    };
    // The bodies grow with the features: 7 x 2 = 14 bytes, 7 x 3 = 21, 7 x 5 = 35, and with the
    // six extended skills of four bytes 35 + 24 = 59.
    const Row rows[] = {
        {{}, 7, false, false, false},
        {{Qvc::GameBaseSkills}, 7, false, true, false},
        {{Qvc::GameBaseSkills, Qvc::GameLargeBaseLevel, Qvc::GameLargeLevel}, 7, true, true, true},
        {{Qvc::GameExtendedSkills, Qvc::GameBaseSkills, Qvc::GameLargeBaseLevel, Qvc::GameLargeLevel},
         13,
         true,
         true,
         true},
    };
    for(const Row& row : rows) {
        // Packs the row into one number for the trace: seven skills with no flag give 56, thirteen
        // with all three flags 111.
        SCOPED_TRACE(row.count * 8 + row.wide * 4 + row.base * 2 + row.wideBase);
        // The rows share one session, so the four features are switched off first; otherwise a row
        // would also have those of the row before.
        for(const Qvc::GameFeature feature :
            {Qvc::GameBaseSkills, Qvc::GameLargeBaseLevel, Qvc::GameLargeLevel, Qvc::GameExtendedSkills})
            g_features.disableFeature(feature);
        for(const Qvc::GameFeature feature : row.features)
            g_features.enableFeature(feature);
        Wire w;
        for(int i = 0; i < row.count; ++i) {
            // With 300 added, neither the level nor its base, 5 lower, fits a byte: the first
            // skill has 310 and 305.
            const unsigned level = 10 + i + (row.wide ? 300 : 0);
            row.wide ? w.u16(level) : w.u8(level);
            if(row.base)
                row.wideBase ? w.u16(level - 5) : w.u8(level - 5);
            // Just the first seven skills carry a percent. The extended ones end after their
            // levels and are expected at 0 percent.
            if(i < 7)
                w.u8(20 + i);
        }
        parse(0xA1, w.bytes);
        for(int i = 0; i < row.count; ++i) {
            const int level = 10 + i + (row.wide ? 300 : 0);
            EXPECT_EQ(player->getSkillLevel(i), level) << i;
            // When the message has no base level, the base is set to the level itself.
            EXPECT_EQ(player->getSkillBaseLevel(i), row.base ? level - 5 : level) << i;
            EXPECT_EQ(player->getSkillLevelPercent(i), i < 7 ? 20 + i : 0) << i;
        }
    }
}

TEST_F(PlayerMessagesTest, StatesBlessingsAndPlayerInfo)
{
    Peer peer(peerSteps(860, 0));
    const LocalPlayerPtr player = online(peer, 860, false);
    ASSERT_TRUE(player);
    g_features.disableFeature(Qvc::GameLargePlayerStates);
    parse(0xA2, "\x21");
    EXPECT_EQ(player->getStates(), 0x21);
    g_features.enableFeature(Qvc::GameLargePlayerStates);
    // Low byte first, 01 40 is 0x4001. The top bit of it has no place in the one-byte form used
    // before.
    parse(0xA2, bytesOf("01 40"));
    EXPECT_EQ(player->getStates(), 0x4001);
    parse(0x9C, bytesOf("05 01"));
    EXPECT_EQ(player->getBlessings(), 0x105);
    takeCalls();

    // The premium flag, where a 2 counts as true, then the vocation, a u16 count of 3 and as many
    // one-byte spell ids.
    parse(0x9F, bytesOf("02 04 03 00 07 2A FF"));
    EXPECT_TRUE(player->isPremium());
    EXPECT_EQ(player->getVocation(), 4);
    EXPECT_EQ(player->getSpells(), (std::vector<int>{7, 42, 255}));
    g_features.enableFeature(Qvc::GamePlayerInfoExtra);
    // The feature puts four more bytes between the flag and the vocation. The count of 0 replaces
    // the three spells from before with an empty list.
    parse(0x9F, bytesOf("00 11223344 05 00 00"));
    EXPECT_FALSE(player->isPremium());
    EXPECT_EQ(player->getVocation(), 5);
    EXPECT_TRUE(player->getSpells().empty());
}

TEST_F(PlayerMessagesTest, DeathReadsTypeAndPenaltyByFeatureAndRefusesEveryActionAfter)
{
    struct Row {
        std::vector<Qvc::GameFeature> features;
        std::string bytes;
        std::string call;
    };
    // Without the features nothing is read, and the call gets type 0 and penalty 100. With both
    // on, 0x32 after type 0 is a penalty of 50. Type 1 has no penalty byte after it even so, and
    // the penalty stays 100.
    const Row rows[] = {
        {{}, "", "onDeath(0, 100)"},
        {{Qvc::GameDeathType, Qvc::GameDeathPenalty}, bytesOf("00 32"), "onDeath(0, 50)"},
        {{Qvc::GameDeathType, Qvc::GameDeathPenalty}, bytesOf("01"), "onDeath(1, 100)"},
    };
    for(const Row& row : rows) {
        SCOPED_TRACE(row.call);
        Peer peer(peerSteps(860, 0));
        const LocalPlayerPtr player = online(peer, 860);
        ASSERT_TRUE(player);
        for(const Qvc::GameFeature feature : {Qvc::GameDeathType, Qvc::GameDeathPenalty})
            g_features.disableFeature(feature);
        for(const Qvc::GameFeature feature : row.features)
            g_features.enableFeature(feature);
        // From the second row on, this also shows that a new session starts alive after the death
        // in the one before.
        EXPECT_FALSE(g_game.isDead());
        parse(0x28, row.bytes);
        EXPECT_EQ(takeCalls(), Calls{row.call});
        EXPECT_TRUE(g_game.isDead());
        EXPECT_FALSE(g_game.canPerformGameAction());
        // Nothing leaves: the peer reads only the logout.
        EXPECT_FALSE(g_game.walk(Qvc::East, false));
        // The walk tells of its refusal by its result. For these three calls the evidence is the
        // peer's list of requests, where an attack, a mode or a turn would stand before the
        // logout.
        g_game.attack(g_map.getCreatureById(kRatId));
        g_game.setFightMode(1);
        g_game.turn(Qvc::North);
        EXPECT_EQ(requests(peer), (std::vector<std::string>{"14"}));
        takeCalls();
    }
}

TEST_F(PlayerMessagesTest, CooldownsModesWalkWaitsAndCounters)
{
    Peer peer(peerSteps(860, 0));
    const LocalPlayerPtr player = online(peer, 860);
    ASSERT_TRUE(player);
    // An id byte, then the milliseconds as a u32, low byte first: DC 05 00 00 is 0x05DC = 1500.
    // The last of the three messages, 0xA6, carries the time alone.
    parse(0xA4, bytesOf("07 DC050000"));
    parse(0xA5, bytesOf("02 10270000"));
    parse(0xA6, bytesOf("E8030000"));
    EXPECT_EQ(takeCalls(),
              (Calls{"onSpellCooldown(7, 1500)", "onSpellGroupCooldown(2, 10000)", "onMultiUseCooldown(1000)"}));

    // Safe fight 2 is on; twice the same fires all four twice; PvP is read under feature 50 only.
    const Calls modes = {"onFightModeChange(1)", "onChaseModeChange(1)", "onSafeFightChange(true)",
                         "onPVPModeChange(0)"};
    parse(0xA7, bytesOf("01 01 02"));
    EXPECT_EQ(takeCalls(), modes);
    parse(0xA7, bytesOf("01 01 02"));
    EXPECT_EQ(takeCalls(), modes);
    EXPECT_TRUE(g_game.isSafeFight());
    g_features.enableFeature(Qvc::GamePvpMode);
    // With the feature on, a fourth byte is read as the PvP mode. A third byte of 00 turns safe
    // fight off.
    parse(0xA7, bytesOf("03 00 00 02"));
    EXPECT_EQ(takeCalls(), (Calls{"onFightModeChange(3)", "onChaseModeChange(0)", "onSafeFightChange(false)",
                                  "onPVPModeChange(2)"}));
    EXPECT_EQ(g_game.getFightMode(), 3);
    EXPECT_EQ(g_game.getPVPMode(), 2);

    // The walk wait locks walking for its milliseconds.
    parse(0xB6, bytesOf("2C 01"));
    EXPECT_EQ(player->getWalkLockExpiration(), g_clock.millis() + 300);

    // Unjustified points under feature 68 only and only on change; PvP situations only on change.
    parse(0xB7, bytesOf("01 02 03 04 05 06 07"));
    EXPECT_EQ(takeCalls(), Calls{});
    g_features.enableFeature(Qvc::GameUnjustifiedPoints);
    // The same bytes now count as a change, so the message without the feature has not set these
    // points.
    parse(0xB7, bytesOf("01 02 03 04 05 06 07"));
    EXPECT_EQ(g_game.getUnjustifiedPoints().killsWeek, 3);
    EXPECT_EQ(g_game.getUnjustifiedPoints().skullTime, 7);
    EXPECT_EQ(takeCalls().size(), 1u);
    parse(0xB7, bytesOf("01 02 03 04 05 06 07"));
    EXPECT_EQ(takeCalls(), Calls{});
    parse(0xB8, "\x03");
    parse(0xB8, "\x03");
    // Two messages but one call, since the second 3 equals the value already stored.
    EXPECT_EQ(takeCalls(), Calls{"onOpenPvpSituationsChange(3)"});
    EXPECT_EQ(g_game.getOpenPvpSituations(), 3);

    // While dead the counters change nothing.
    parse(0x28, "");
    takeCalls();
    // These values differ from the stored ones, so it is the death and not an equal value that
    // holds the calls back. The counters keep their 1 and 3.
    parse(0xB7, bytesOf("09 09 09 09 09 09 09"));
    parse(0xB8, "\x05");
    EXPECT_EQ(takeCalls(), Calls{});
    EXPECT_EQ(g_game.getUnjustifiedPoints().killsDay, 1);
    EXPECT_EQ(g_game.getOpenPvpSituations(), 3);
}

} // namespace
} // namespace qvtest
