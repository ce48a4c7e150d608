// The game protocol's short creature updates: each against a known and an unknown id, marks, trappers and helpers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/recordsfixture.h"
#include "stdext/color.h"

namespace qvtest {
namespace {

// Only the first id gets a creature. The trappers test counts on from the second, up to
// 0x40000039, and those ids must stay without one too.
constexpr uint32_t kKnown = 0x40000030, kUnknown = 0x40000031;

// Every test feeds raw messages about the one monster made here and compares three things: its
// getters, the notes its callbacks leave, and the error lines logged meanwhile.
class CreatureUpdatesTest : public RecordsTest {
protected:
    void SetUp() override
    {
        // The base comes first, as the creature is made in the session it sets up. The last call
        // throws away what making the monster noted, so a test's first comparison sees only its
        // own message.
        RecordsTest::SetUp();
        monster = spiedCreature(kKnown, Position(100, 100, 7));
        noted();
    }
    MonsterPtr monster;
};

TEST_F(CreatureUpdatesTest, EachUpdateChangesAKnownCreatureAndMostLogAnUnknownOne)
{
    // The fields are the bytes after the creature id, which the loop puts in front, so one row
    // serves both the known and the unknown id. The calls are the notes expected for the known
    // one.
    struct Case {
        const char* name;
        int opcode;
        std::string fields;
        std::function<bool(Creature&)> changed;
        std::string calls;
        bool logsUnknown;
    };
    // Health and speed are the two updates that pass over an unknown creature without a log line.
    // The speed row carries two values, the base speed 0 and then the speed 300.
    const std::vector<Case> cases = {
        {"mark", 0x86, Wire().u8(30).bytes,
         [](Creature& c) { return c.isShowingTimedSquare() && c.getTimedSquareColor() == Color::from8bit(30); }, "",
         true},
        {"health", 0x8C, Wire().u8(40).bytes, [](Creature& c) { return c.getHealthPercent() == 40; }, "health 40",
         false},
        {"light", 0x8D, Wire().u8(3).u8(4).bytes,
         [](Creature& c) { return c.getLight().intensity == 3 && c.getLight().color == 4; }, "", true},
        {"outfit", 0x8E, Wire().u16(3).u8(1).u8(2).u8(3).u8(4).u8(0).u16(0).bytes,
         [](Creature& c) { return c.getOutfit().getId() == 3; }, "outfit 3", true},
        {"speed", 0x8F, Wire().u16(0).u16(300).bytes,
         [](Creature& c) { return c.getSpeed() == 300 && c.getBaseSpeed() == 0; }, "speed 300; base 0", false},
        {"skull", 0x90, Wire().u8(2).bytes, [](Creature& c) { return c.getSkull() == 2; }, "skull 2", true},
        {"shield", 0x91, Wire().u8(3).bytes, [](Creature& c) { return c.getShield() == 3; }, "shield 3", true},
        {"unpass", 0x92, Wire().u8(2).bytes, [](Creature& c) { return !c.isPassable(); }, "", true},
        {"marks", 0x93, Wire().u8(0).u8(255).bytes, [](Creature& c) { return !c.isShowingStaticSquare(); }, "", true},
        {"type", 0x95, Wire().u8(4).bytes, [](Creature& c) { return c.getType() == 4; }, "type 4", true},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unpass and marks rows check that something is gone, so it has to be there first:
        // otherwise their checks could hold without the message having done anything.
        monster->setPassable(true);
        monster->showStaticSquare(Color::white);
        noted();
        EXPECT_EQ(errorTexts([&] { parse(c.opcode, Wire().u32(kKnown).bytes + c.fields); }),
                  std::vector<std::string>{});
        EXPECT_TRUE(c.changed(*monster));
        EXPECT_EQ(noted(), c.calls);
        const std::vector<std::string> expected =
            c.logsUnknown ? std::vector<std::string>{"could not get creature"} : std::vector<std::string>{};
        // The same fields under the unknown id: the row says whether one error line or none is
        // due.
        EXPECT_EQ(errorTexts([&] { parse(c.opcode, Wire().u32(kUnknown).bytes + c.fields); }), expected);
    }
}

TEST_F(CreatureUpdatesTest, TheBaseSpeedComesFrom1059)
{
    for(int version : {1058, 1059}) {
        SCOPED_TRACE(version);
        useClientVersion(version);
        // A base speed of 120 tells the two layouts apart: at 1058 the message has no base field
        // and 120 must stay, while at 1059 the 0 in front of the speed replaces it.
        monster->setBaseSpeed(120);
        noted();
        Wire w;
        w.u32(kKnown);
        if(version >= 1059)
            w.u16(0);
        w.u16(250);
        parse(0x8F, w.bytes);
        EXPECT_EQ(monster->getSpeed(), 250);
        EXPECT_EQ(monster->getBaseSpeed(), version >= 1059 ? 0 : 120);
        EXPECT_EQ(noted(), version >= 1059 ? "speed 250; base 0" : "speed 250");
    }
}

TEST_F(CreatureUpdatesTest, MarksComeCountedUpTo1034AndShowOrHideTheirSquares)
{
    struct Case {
        int version;
        std::string bytes;
        bool staticSquare, timedSquare;
        std::vector<std::string> errors;
    };
    // At 1034 a count leads, and a count of 0 leaves the white square alone; the next row hides it
    // and goes on to the unknown id. From 1035 there is a single mark without a count. Kind 1
    // shows the timed square and leaves the static one, even with colour 255; with the other kinds
    // 255 hides the static square.
    const std::vector<Case> cases = {
        {1034, Wire().u8(0).bytes, true, false, {}},
        {1034,
         Wire().u8(2).u32(kKnown).u8(0).u8(255).u32(kUnknown).u8(0).u8(5).bytes,
         false,
         false,
         {"could not get creature"}},
        {1035, Wire().u32(kKnown).u8(0).u8(255).bytes, false, false, {}},
        {1035, Wire().u32(kKnown).u8(1).u8(255).bytes, true, true, {}},
        {1035, Wire().u32(kKnown).u8(2).u8(30).bytes, true, false, {}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.bytes.size());
        useClientVersion(c.version);
        monster->showStaticSquare(Color::white);
        EXPECT_EQ(errorTexts([&] { parse(0x93, c.bytes); }), c.errors);
        EXPECT_EQ(monster->isShowingStaticSquare(), c.staticSquare);
        EXPECT_EQ(monster->isShowingTimedSquare(), c.timedSquare);
        // Colour 255 hides nothing for a timed square: it is drawn black.
        if(c.timedSquare) {
            EXPECT_EQ(monster->getTimedSquareColor(), Color::black);
        }
        // Picks out the last row by its bytes: four of id, one of kind, then the colour at index
        // 5. The other rows that keep the square never recolour it.
        if(c.staticSquare && c.bytes.size() == 6 && c.bytes[5] == 30) {
            EXPECT_EQ(monster->getStaticSquareColor(), Color::from8bit(30));
        }
        // The timed square goes by itself.
        time.nextFrame(1000000);
        // The clock has moved on first, so this poll finds the timed square's end due. Without it
        // the square of the fourth row would still show in the fifth, which expects none.
        g_dispatcher.poll();
    }
}

TEST_F(CreatureUpdatesTest, NineTrappersAreOneLineTooManyAndNineLookups)
{
    Wire w;
    w.u8(9).u32(kKnown);
    for(uint32_t i = 1; i < 9; ++i)
        w.u32(kUnknown + i);
    // The first of the nine ids is known and logs nothing. The resize fills places two to nine
    // with the lookup error, one for each unknown id, so the message is read to its end despite
    // the complaint.
    std::vector<std::string> expected = {"too many trappers"};
    expected.resize(9, "could not get creature");
    EXPECT_EQ(errorTexts([&] { parse(0x87, w.bytes); }), expected);
    // Eight trappers are still within the limit: 32 zero bytes make eight ids of 0, and only the
    // failed lookups are logged.
    EXPECT_EQ(errorTexts([&] { parse(0x87, Wire().u8(8).raw(std::string(32, '\0')).bytes); }),
              std::vector<std::string>(8, "could not get creature"));
}

TEST_F(CreatureUpdatesTest, HelpersOfAKnownCreatureReachTheScripts)
{
    // 513 is 0x0201, so both bytes of the field must be read to get it.
    parse(0x94, Wire().u32(kKnown).u16(513).bytes);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onPlayerHelpersUpdate(513)"});
    // The id is logged in decimal, 0x31 as 49, and the scripts hear nothing of the failed update.
    EXPECT_EQ(errorTexts([&] { parse(0x94, Wire().u32(0x31).u16(2).bytes); }),
              std::vector<std::string>{"could not get creature with id 49"});
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});
}

} // namespace
} // namespace qvtest
