// The server message loop fed directly: the game start, the script hook, unhandled opcodes, the session's
// login answers and the messages read and ignored. Each message ends in FF, whose line shows the exact read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gamesession.h"

namespace {

using qvtest::endLineAfter;
using qvtest::parseFailure;

class GameDispatchTest : public qvtest::GameSessionTest {};

TEST_F(GameDispatchTest, AnEmptyMessageDoesNothing)
{
    bareProtocol(860);
    feed("");
    // The log has not grown past the mark, so an empty message is not reported as a failed parse
    // either.
    EXPECT_EQ(qvtest::logHistory().size(), m_logMark);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});
}

TEST_F(GameDispatchTest, TheFirstOpcodeAboveThe32StartsTheGameOnce)
{
    bareProtocol(860);
    // A8 takes 05 as its one byte, so FF is the next opcode. The failure line then names 2 unread
    // bytes (01 02), opcode 255 and previous opcode 168.
    feed("A8 05 FF 01 02");
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onGameStart()"});
    EXPECT_EQ(loggedWith(parseFailure(2, 255, 168, "unhandled opcode 255")), 1);
    EXPECT_TRUE(g_game.isOnline());
    // The session is still online from the first message, so this second A8 is parsed without
    // another onGameStart().
    feed("A8 05 FF");
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});

    // Opcodes up to 0x32 start nothing; with feature 35 nothing above does either.
    bareProtocol(860);
    // The earlier part left the game running. It has to end here or the check for a start below
    // would prove nothing, and takeCalls() then drops the callback of that end.
    g_game.processGameEnd();
    takeCalls();
    // 0x32 is the limit itself: it takes the byte 00 and an empty text (length 00 00). 0x19 then
    // takes 01 02. Both are too low to start the game.
    feed("32 00 00 00 19 01 02");
    EXPECT_FALSE(g_game.isOnline());
    bareProtocol(1000);
    feed("A8 05");
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{}));
    EXPECT_FALSE(g_game.isOnline());
}

TEST_F(GameDispatchTest, OpcodesWithoutAParserEndTheMessage)
{
    bareProtocol(1000);
    // The values lie on both sides of 0x32, and each opens its message, so no opcode was parsed
    // before it and the previous one is logged as -1.
    for(int opcode : {0x00, 0x63, 0xFF, 0x10, 0xA9}) {
        SCOPED_TRACE(opcode);
        markLog();
        char message[16];
        std::snprintf(message, sizeof(message), "%02X 01 02", opcode);
        feed(message);
        // The message is built in hex but the log speaks decimal: 0x63 gives "63 01 02" and is
        // expected as opcode 99 with 2 unread bytes.
        EXPECT_EQ(loggedWith(parseFailure(2, opcode, -1, "unhandled opcode " + std::to_string(opcode))), 1);
    }
}

TEST_F(GameDispatchTest, TheScriptHookClaimsOrLeavesEachOpcode)
{
    // The hook is the Lua code placed inside onOpcode, and line is the log line that must appear
    // once for it.
    struct Case {
        const char* name;
        const char* hook;
        std::string line;
    };
    // With A8 05 FF, a claim without reading makes 05 the next opcode with one byte, FF, unread.
    // In the case that goes back, 3 unread bytes are the whole message, one more than follow the
    // opcode, so the skip of 65535 worked as one step backwards.
    const Case cases[] = {
        {"claimed after reading its byte: the previous opcode stays",
         "if opcode == 0xA8 then msg:getU8() return true end", endLineAfter(-1)},
        {"read and left: the parser starts right after the opcode",
         "if opcode == 0xA8 then msg:getU8() end return false", endLineAfter(168)},
        {"claimed without reading: the next opcode is the byte after it", "if opcode == 0xA8 then return true end",
         parseFailure(1, 5, -1, "unhandled opcode 5")},
        {"gone back: the message ends there", "if opcode == 0xA8 then msg:skipBytes(65535) return true end",
         parseFailure(3, 168, -1, "onOpcode moved the read position back")},
        {"failing: counted as not claimed", "if opcode == 0xA8 then error('hook fault') end", endLineAfter(168)},
        // Server text in a log line is only ever an argument: formatting marks arrive as they are.
        {"failing with the server's text", "if opcode == 0x11 then error(msg:getString()) end", "hook fault %s%n%d"},
    };
    bareProtocol(1000);
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        markLog();
        // The table seen starts empty for each case, and every opcode is noted before the case's
        // own code can return or fail.
        run(std::string("seen = {} protocol.onOpcode = function(self, opcode, msg) seen[#seen + 1] = opcode ") +
            c.hook + " end");
        // The case that raises the server's text needs a string to raise: opcode 11, length 11 00
        // (17 bytes), then the text. The other cases share the short message.
        feed(c.line == "hook fault %s%n%d" ? "11 11 00 68 6F 6F 6B 20 66 61 75 6C 74 20 25 73 25 6E 25 64 FF"
                                           : "A8 05 FF");
        EXPECT_EQ(loggedWith(c.line), 1);
        // One failure per message, the one that ends it: an error raised in the hook is logged
        // without becoming a parse failure of its own.
        EXPECT_EQ(loggedWith("parse message exception"), 1);
    }
    // This is what the last case left. The hook failed on 17 after reading the string, yet 255 was
    // offered next, so the parser had read the string again from its start and gone on to the FF.
    EXPECT_EQ(text("seen[1] .. ',' .. seen[#seen]"), "17,255");
}

TEST_F(GameDispatchTest, HooksOfTheClassAndHooksSetMidMessageAreOffered)
{
    bareProtocol(1000);
    // The function is set on the class table, and the protocol that already exists finds it there
    // without having a hook of its own.
    run("ProtocolGame.onOpcode = function(self, opcode, msg) if opcode == 0xA8 then msg:getU8() return true end end");
    feed("A8 05 FF");
    EXPECT_EQ(loggedWith(endLineAfter(-1)), 1);
    // A hook on the class would be offered the opcodes of later protocols too, so it must be taken
    // off before going on.
    run("ProtocolGame.onOpcode = nil");

    // The game starts before the first opcode above 0x32 is offered: a hook set then is asked already.
    bareProtocol(860);
    run("g_game.onGameStart = function()"
        " protocol.onOpcode = function(self, opcode, msg) if opcode == 0xF2 then msg:getU8() return true end end"
        " end");
    markLog();
    // The first F2 starts the game, whose callback sets the hook. Both F2 are then claimed
    // together with their 07, which leaves -1 as the previous opcode; had the first gone to the
    // parser, FF would have followed 242.
    feed("F2 07 F2 07 FF");
    EXPECT_EQ(loggedWith(endLineAfter(-1)), 1);

    // A hook that the class gets in the middle of a message is asked from the next message on.
    g_game.processGameEnd();
    bareProtocol(860);
    run("g_game.onGameStart = function()"
        " ProtocolGame.onOpcode = function(self, opcode, msg) if opcode == 0xF2 then msg:getU8() return true end end"
        " end");
    markLog();
    // These are the same bytes as above, but the callback now puts the hook on the class while
    // this message is being handled.
    feed("F2 07 F2 07 FF");
    // Previous opcode 242 shows that the parser took the F2 messages and the new hook was not
    // asked.
    EXPECT_EQ(loggedWith(endLineAfter(242)), 1);
    feed("F2 07 F2 07 FF");
    // The second message finds the hook in place from its beginning, so both F2 are claimed and
    // nothing counts as parsed before the FF.
    EXPECT_EQ(loggedWith(endLineAfter(-1)), 1);
    run("ProtocolGame.onOpcode = nil");
}

TEST_F(GameDispatchTest, AClaimedOpcodeStillStartsTheGame)
{
    bareProtocol(860);
    // The hook stores the online state as it sees it, which shows that the game was started before
    // the opcode was offered and not after the claim.
    run("protocol.onOpcode = function(self, opcode, msg) online = g_game.isOnline() msg:getU8() return true end");
    feed("A8 05");
    EXPECT_EQ(text("online"), "true");
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onGameStart()"});
}

TEST_F(GameDispatchTest, AGameEndedFromItsStartCallbackArmsNothing)
{
    bareProtocol(860);
    // This replaces the recording callback, which is why onGameStart() is missing from the calls
    // checked below. The logout runs while the start is still in progress.
    run("g_game.onGameStart = function() g_game.forceLogout() end");
    feed("A8 05");
    EXPECT_FALSE(g_game.isOnline());
    // The rule must not be left armed for a game that is already over.
    EXPECT_FALSE(g_game.isDenyingBotCall());
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onGameEnd()"});
    // Neither the connection check nor a ping was scheduled.
    advance(6000);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});
}

TEST_F(GameDispatchTest, LoginAnswersReachTheirCallbacks)
{
    struct Case {
        const char* message;
        std::string call;
    };
    // Texts carry a two-byte length, low byte first: 03 00 61 62 63 is "abc". The wait message has
    // one more byte after its text, 05, passed on as 5. For 18 the flag is turned round: 00 calls
    // with true and 01 with false.
    const Case cases[] = {
        {"11 03 00 61 62 63", R"(onUpdateNeeded("abc"))"},
        {"14 03 00 62 61 64", R"(onLoginError("bad"))"},
        {"15 02 00 68 69", R"(onLoginAdvice("hi"))"},
        {"16 04 00 77 61 69 74 05", R"(onLoginWait("wait", 5))"},
        {"18 00", "onLoginToken(true)"},
        {"18 01", "onLoginToken(false)"},
    };
    bareProtocol(1000);
    for(const Case& c : cases) {
        SCOPED_TRACE(c.message);
        markLog();
        feed(std::string(c.message) + " FF");
        EXPECT_EQ(takeCalls(), std::vector<std::string>{c.call});
        // The FF is reached with the message's own opcode as the previous one, so the parser took
        // neither a byte too few nor one too many.
        EXPECT_EQ(loggedWith(endLineAfter(qvtest::bytesOf(c.message)[0])), 1);
    }
}

TEST_F(GameDispatchTest, GMActionsCountByVersion)
{
    struct Case {
        int version;
        int count;
    };
    // The message carries no count, so the number of bytes to read depends on the version alone.
    for(const Case& c : {Case{760, 32}, Case{845, 23}, Case{860, 20}}) {
        SCOPED_TRACE(c.version);
        bareProtocol(c.version);
        EXPECT_FALSE(g_game.isGM());
        std::string message = "0B";
        std::string list;
        // The values run upwards from 1, so a lost or shifted byte would change the list. At 760
        // the message is 0B 01 02 and so on up to 20, which is 32.
        for(int i = 0; i < c.count; ++i) {
            char byte[16];
            std::snprintf(byte, sizeof(byte), " %02X", i + 1);
            message += byte;
            list += (i ? ", " : "") + std::to_string(i + 1);
        }
        markLog();
        // One byte read too few would turn the last value into an opcode, and one too many would
        // swallow the FF.
        feed(message + " FF");
        // The closing FF starts the game at these versions.
        EXPECT_EQ(takeCalls(), (std::vector<std::string>{"onGMActions({" + list + "})", "onGameStart()"}));
        EXPECT_TRUE(g_game.isGM());
        EXPECT_EQ(g_game.getGMActions().size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(loggedWith(endLineAfter(0x0B)), 1);
        // The end of the game clears the GM state, which the next round expects to find empty.
        g_game.processGameEnd();
        EXPECT_FALSE(g_game.isGM());
        takeCalls();
    }
}

TEST_F(GameDispatchTest, ExtendedOpcodes)
{
    bareProtocol(1000);
    run("protocol.onExtendedOpcode = function(self, opcode, text)"
        " heard = self:getClassName() .. ' ' .. opcode .. ' ' .. text end");
    // 0 with a text: enables sending, nothing is told.
    feed("32 00 02 00 6F 6B FF");
    // The variable was never set, so opcode 0 was kept from the script's handler.
    EXPECT_EQ(text("heard"), "nil");
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});
    EXPECT_EQ(loggedWith(endLineAfter(0x32)), 1);
    feed("32 01 05 00 68 65 6C 6C 6F FF");
    // The handler gets the protocol as self, then the number and the text, here 05 00 and the five
    // letters of "hello".
    EXPECT_EQ(text("heard"), "ProtocolGame 1 hello");
    // 2 is the server's answer to a ping; none is out here.
    markLog();
    feed("32 02 00 00 FF");
    // With no ping sent there is no time to measure, so the callback gets -1.
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onPingBack(-1)"});
    EXPECT_EQ(loggedWith("got an invalid ping from server"), 1);
}

TEST_F(GameDispatchTest, IgnoredMessagesAreReadWhole)
{
    struct Case {
        const char* message;
        int version;
    };
    // Several opcodes depend on version or content. 9E has a count and that many bytes, with one
    // more byte at 1096 than at 1097. DF reads eight more bytes after 01 but none after 00 or 02.
    // F5 at 1096 has a two-byte count and five bytes per entry: 02 00 is followed by ten.
    const Case cases[] = {
        {"19 01 02", 1097},
        {"9D 01 02 03 04", 1097},
        {"9E 02 0A 0B 01", 1096},
        {"9E 02 0A 0B", 1097},
        {"9E 00", 1097},
        {"A8 05", 1097},
        {"DF 00", 1097},
        {"DF 01 01 02 03 04 05 06 07 08", 1097},
        {"DF 02", 1097},
        {"E1 01 02 03 04 05", 1097},
        {"F2 07", 1097},
        {"F3 01 00 03 00 72 61 74 09", 1097},
        {"F5 02 00 01 00 02 03 00 04 00 05 06 00", 1096},
        {"F5 00 00", 1097},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.message);
        bareProtocol(c.version);
        markLog();
        feed(std::string(c.message) + " FF");
        // The mask keeps opcodes from 0x80 up positive even if the bytes come as signed
        // characters: 9E must be looked for as 158.
        EXPECT_EQ(loggedWith(endLineAfter(qvtest::bytesOf(c.message)[0] & 0xFF)), 1);
        EXPECT_EQ(takeCalls(), std::vector<std::string>{});
    }
}

TEST_F(GameDispatchTest, CreatureNamesAreCapitalisedUnderFeature22)
{
    struct Case {
        const char* name;
        const char* withFeature;
    };
    // Just the first letter of each word is raised. The other letters keep their case, double and
    // leading spaces stay, and an empty name is returned empty.
    const Case cases[] = {
        {"old wise rat", "Old Wise Rat"}, {"two  spaces", "Two  Spaces"}, {"", ""}, {"a", "A"}, {" lead", " Lead"},
        {"MiXed caSe", "MiXed CaSe"},
    };
    useVersion(1000);
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_game.enableFeature(Qvc::GameCapitalisedNames);
        EXPECT_EQ(g_game.formatCreatureName(c.name), c.withFeature);
        g_game.disableFeature(Qvc::GameCapitalisedNames);
        EXPECT_EQ(g_game.formatCreatureName(c.name), c.name);
    }
    // The loop ends with the feature off, and g_game is shared, so it is switched on again here.
    g_game.enableFeature(Qvc::GameCapitalisedNames);
}

} // namespace
