// The game protocol's talk, channel and text messages fed straight from bytes, through the session's callbacks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/messagemodetable.h"
#include "game/recordsfixture.h"
#include "stdext/color.h"
#include "world/animatedtext.h"

namespace qvtest {
namespace {

// Feeds hand-built talk (0xAA), text (0xB4) and channel (0xAB to 0xB3) messages to a bare protocol
// and compares the script callbacks they fire. parse() puts an FF after each message and expects
// the read loop to stop exactly there, so a field read too short or too long fails even when the
// callback looks right. calls() empties the recorded list, so each check covers what was fed since
// the last one. Version and features are shared state: a test sets them before it builds or feeds
// bytes that depend on them.
class TalkMessagesTest : public RecordsTest {
protected:
    // The byte depends on the client version in force, so call this after useVersion(). A mode
    // without a byte gives 255, which is reported here rather than as a puzzling parse failure
    // later.
    static unsigned modeByte(int mode)
    {
        const unsigned byte = Qvc::messageModeToServer(static_cast<Qvc::MessageMode>(mode));
        EXPECT_NE(byte, 255u) << "mode " << mode << " has no server byte";
        return byte;
    }
    // The loop's line for a message that ended inside its opcode with this text.
    static std::string endedWith(const std::string& line, const std::string& what)
    {
        // Compares what follows the first "): " with the expected text. On a mismatch the whole
        // log line comes back, so the failed assertion shows it in full.
        return line.substr(line.find("): ") + 3) == what ? what : line;
    }
};

TEST_F(TalkMessagesTest, TalkCarriesThePositionChannelOrNothingItsModeSays)
{
    struct Case {
        int version;
        int mode;
        std::string fields; // after the mode byte, before the text
        std::string call;
    };
    // The position reaches the callback for mode 1 and the channel for mode 6; otherwise they show
    // as nil and 0. Mode 47 carries a u32 that must be consumed but never reaches the script.
    const std::vector<Case> cases = {
        {1098, 1, Wire().pos(100, 200, 7).bytes, R"(onTalk("Bob", 7, 1, "hi", 0, pos(100,200,7)))"},
        {1098, 4, "", R"(onTalk("Bob", 7, 4, "hi", 0, nil))"},
        {1098, 6, Wire().u16(9).bytes, R"(onTalk("Bob", 7, 6, "hi", 9, nil))"},
        {850, 47, Wire().u32(0xDEADBEEF).bytes, R"(onTalk("Bob", 7, 47, "hi", 0, nil))"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        useVersion(c.version);
        // Both features are switched on for every version, so all cases share one header:
        // statement id 77, name, level 7, mode. The id is read but not passed on.
        features({Qvc::GameTalkStatementIds, Qvc::GameTalkLevels});
        parse(0xAA, Wire().u32(77).str("bob").u16(7).u8(modeByte(c.mode)).bytes + c.fields + Wire().str("hi").bytes);
        EXPECT_EQ(calls(), std::vector<std::string>{c.call});
    }
}

TEST_F(TalkMessagesTest, TheStatementIdAndTheLevelComeUnderTheirFeatures)
{
    // The tail is the same for all three messages; only the header before it changes. Level 300
    // does not fit in one byte, so it shows that the level is read as a u16, and without its
    // feature the level is reported as 0.
    const std::string say = Wire().u8(modeByte(1)).pos(1, 2, 3).str("x").bytes;
    features({-Qvc::GameTalkStatementIds, -Qvc::GameTalkLevels});
    parse(0xAA, Wire().str("a").bytes + say);
    features({Qvc::GameTalkStatementIds, -Qvc::GameTalkLevels});
    parse(0xAA, Wire().u32(5).str("b").bytes + say);
    features({-Qvc::GameTalkStatementIds, Qvc::GameTalkLevels});
    parse(0xAA, Wire().str("c").u16(300).bytes + say);
    EXPECT_EQ(calls(), (std::vector<std::string>{R"(onTalk("A", 0, 1, "x", 0, pos(1,2,3)))",
                                                 R"(onTalk("B", 0, 1, "x", 0, pos(1,2,3)))",
                                                 R"(onTalk("C", 300, 1, "x", 0, pos(1,2,3)))"}));
}

TEST_F(TalkMessagesTest, SpeakersAreNamedThroughTheCapitalising)
{
    struct Case {
        bool capitalise;
        std::string name, shown;
    };
    // The double space must survive capitalising, and an empty name must pass through it unharmed.
    const std::vector<Case> cases = {
        {true, "bob the  brave", "Bob The  Brave"},
        {false, "bob the  brave", "bob the  brave"},
        {true, "", ""},
    };
    features({-Qvc::GameTalkStatementIds, -Qvc::GameTalkLevels});
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_game.setFeature(Qvc::GameCapitalisedNames, c.capitalise);
        parse(0xAA, Wire().str(c.name).u8(modeByte(4)).str("hi").bytes);
        EXPECT_EQ(calls(), std::vector<std::string>{"onTalk(\"" + c.shown + "\", 0, 4, \"hi\", 0, nil)"});
    }
}

TEST_F(TalkMessagesTest, TalkInAModeOutsideTheTableEndsTheMessageAndFiresNothing)
{
    features({-Qvc::GameTalkStatementIds, -Qvc::GameTalkLevels});
    // Mode 5 has a server byte and is accepted as a text message below, yet talk rejects it. The
    // error names the client mode, not the byte on the wire.
    for(int mode : {5, 0}) {
        SCOPED_TRACE(mode);
        // Converted directly, not through modeByte(), because the byte itself is not under test
        // here.
        const unsigned byte = Qvc::messageModeToServer(static_cast<Qvc::MessageMode>(mode));
        const std::string what = "unknown message mode " + std::to_string(mode);
        EXPECT_EQ(endedWith(failure(0xAA, Wire().str("bob").u8(byte).str("hi").bytes), what), what);
        EXPECT_EQ(calls(), std::vector<std::string>{});
    }
}

TEST_F(TalkMessagesTest, Below760EveryModeIsUnknown)
{
    useVersion(759);
    features({-Qvc::GameTalkStatementIds, -Qvc::GameTalkLevels});
    // The bytes are written raw because modeByte() would fail at this version. Byte 1 is reported
    // as 255, the value for no known mode, under both opcodes.
    const std::string what = "unknown message mode 255";
    EXPECT_EQ(endedWith(failure(0xAA, Wire().str("bob").u8(1).pos(1, 2, 3).str("hi").bytes), what), what);
    EXPECT_EQ(endedWith(failure(0xB4, Wire().u8(1).str("hi").bytes), what), what);
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(TalkMessagesTest, TextMessagesReadTheirModesFieldsAndAddTheirNumbers)
{
    struct Case {
        int mode;
        std::string fields; // after the mode byte, before the text
        std::vector<std::string> texts;
        Color color;
    };
    // Mode 21 carries a position and two value and colour pairs: the first value is 0 and adds no
    // text, the second adds "25" in colour 2. Mode 23 has a single pair, and there a 0 is still
    // shown as "0". The u16 of modes 6 and 31 to 33 is consumed without reaching the callback.
    const std::vector<Case> cases = {
        {21, Wire().pos(100, 100, 7).u32(0).u8(1).u32(25).u8(2).bytes, {"25"}, Color::from8bit(2)},
        {23, Wire().pos(100, 100, 7).u32(0).u8(3).bytes, {"0"}, Color::from8bit(3)},
        {6, Wire().u16(4).bytes, {}, {}},
        {31, Wire().u16(4).bytes, {}, {}},
        {32, Wire().u16(4).bytes, {}, {}},
        {33, Wire().u16(4).bytes, {}, {}},
        {5, "", {}, {}},
    };
    g_map.setCentralPosition(Position(100, 100, 7));
    for(const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Drops the previous case's animated texts, which would otherwise be counted again.
        g_map.clean();
        parse(0xB4, Wire().u8(modeByte(c.mode)).bytes + c.fields + Wire().str("line").bytes);
        EXPECT_EQ(calls(), std::vector<std::string>{"onTextMessage(" + std::to_string(c.mode) + ", \"line\")"});
        std::vector<std::string> texts;
        for(const AnimatedTextPtr& text : g_map.getAnimatedTexts()) {
            texts.push_back(text->getText());
            EXPECT_EQ(text->getColor(), c.color);
            EXPECT_EQ(text->getPosition(), Position(100, 100, 7));
        }
        // Catches missing or extra texts; the loop above checks nothing when the map holds none.
        EXPECT_EQ(texts, c.texts);
    }
}

TEST_F(TalkMessagesTest, ChannelsKeepTheirOrderAndTheirNamesAsTheMessagesSay)
{
    // The ids 7, 1, 4 are deliberately unsorted, so a reader that sorted the list would fail.
    parse(0xAB, Wire().u8(3).u16(7).str("Trade").u16(1).str("Help").u16(4).str("Guild").bytes);
    g_game.enableFeature(Qvc::GameChannelPlayers);
    // With the feature on, two counted name lists follow the channel name: "ann" and "bo", then
    // "cy". They are read past and not handed to the script.
    parse(0xAC, Wire().u16(7).str("Trade").u16(2).str("ann").str("bo").u16(1).str("cy").bytes);
    // Must be off before the next message, which ends right after the channel name.
    g_game.disableFeature(Qvc::GameChannelPlayers);
    parse(0xAC, Wire().u16(8).str("own channel").bytes);
    parse(0xAD, Wire().str("bob the brave").bytes);
    parse(0xB2, Wire().u16(9).str("bob's channel").bytes);
    parse(0xB3, Wire().u16(9).bytes);
    parse(0xAE, Wire().u16(3).bytes);
    parse(0xAF, Wire().str("ann").bytes);
    parse(0xB0, Wire().str("bo").bytes);
    parse(0xB1, "");
    // Checked once at the end, so the order of the callbacks counts too. Only the private
    // channel's name is capitalised; "bob's channel", "ann" and "bo" stay as sent.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           R"(onChannelList({{7, "Trade"}, {1, "Help"}, {4, "Guild"}}))",
                           R"(onOpenChannel(7, "Trade"))",
                           R"(onOpenChannel(8, "own channel"))",
                           R"(onOpenPrivateChannel("Bob The Brave"))",
                           R"(onOpenOwnPrivateChannel(9, "bob's channel"))",
                           R"(onCloseChannel(9))",
                           R"(onRuleViolationChannel(3))",
                           R"(onRuleViolationRemove("ann"))",
                           R"(onRuleViolationCancel("bo"))",
                           R"(onRuleViolationLock())",
                       }));
}

} // namespace
} // namespace qvtest
