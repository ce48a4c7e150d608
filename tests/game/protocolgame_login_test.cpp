// The game protocol against the Python peer: the login packet of each version, its refusals, the first frame
// and the read loop, the bot-call rule on sending, and credentials that never reach the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/crypt.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luabinder.h"
#include "net/connection.h"
#include "net/outputmessage.h"
#include "net/scriptevents.h"
#include "scriptapi/protocolgameapi.h"
#include "support/peer.h"

// A game protocol that also notes the error codes it ends with.
class RecordingProtocolGame : public ProtocolGame {
public:
    std::vector<int> errors;

protected:
    void onError(const boost::system::error_code& error) override
    {
        // The code is noted before the base class does its own handling, so a test sees it
        // whatever that handling goes on to do.
        errors.push_back(error.value());
        ProtocolGame::onError(error);
    }
};

namespace {

using qvtest::hex;
using qvtest::Peer;
using qvtest::pollUntil;

using RecordingPtr = stdext::shared_object_ptr<RecordingProtocolGame>;

// The count is in bytes, and each byte is two hex digits.
std::string zeros(std::size_t count)
{
    return std::string(count * 2, '0');
}

// The key words as they travel: little-endian.
std::string keyHex(const ProtocolGamePtr& protocol)
{
    std::string bytes;
    // Each word gives its low byte first, so 0x11223344 would become 44332211.
    for(uint32_t word : protocol->getXteaKey())
        for(int i = 0; i < 4; ++i)
            bytes += static_cast<char>(word >> (8 * i));
    return hex(bytes);
}

// A string field: u16 length, then the bytes.
std::string field(const std::string& text)
{
    // The braces build a string of exactly two bytes, the length and a zero high byte, so this
    // fits texts of up to 255 bytes. "Hero" gives 0400 and then its four letters.
    return hex(std::string{static_cast<char>(text.size()), 0} + text);
}

// A block of the peer's 128-byte key: what it begins with, then zeros.
std::string padded(const std::string& head)
{
    // The head is hex, so half its length is its size in bytes. It must not exceed 128, because
    // the subtraction is unsigned and would wrap.
    return head + zeros(128 - head.size() / 2);
}

// Fixture for logins against a local peer. The bot-call settings belong to the global g_game, so
// they are reset both before and after a test, and the log is searched for the password and
// session key after each one.
class ProtocolGameLoginTest : public ScriptEventsTest {
protected:
    void SetUp() override
    {
        ScriptEventsTest::SetUp();
        registerProtocolGameApi();
        // Makes the recording subclass known to Lua as a kind of ProtocolGame, so scripts can call
        // methods such as send on "p".
        declareLuaClass<RecordingProtocolGame, ProtocolGame>();
        g_game.setDenyBotCall(false);
        g_game.setInputEventCheck(nullptr);
    }

    void TearDown() override
    {
        // Nothing secret was ever logged, in any line of the file's run.
        for(const qvtest::LoggedLine& line : qvtest::logHistory()) {
            EXPECT_EQ(line.message.find("secret"), std::string::npos) << line.message;
            EXPECT_EQ(line.message.find("SessKey42"), std::string::npos) << line.message;
        }
        g_game.setDenyBotCall(false);
        g_game.setInputEventCheck(nullptr);
        ScriptEventsTest::TearDown();
    }

    static void useVersion(int version)
    {
        g_game.setClientVersion(version);
        g_game.setProtocolVersion(version);
    }

    // A protocol logged in to the peer with its key, connected, its events recorded as "p".
    RecordingPtr loggedIn(Peer& peer, int version, const std::string& account)
    {
        // The version and the peer's public key are global state and are put in place before the
        // login. On return the connection is up, but from 860 on no login packet has left: that
        // takes a call of sendLoginPacket.
        useVersion(version);
        EXPECT_TRUE(g_crypt.rsaSetPublicKey(peer.n, peer.e));
        RecordingPtr protocol(new RecordingProtocolGame);
        watch("p", protocol);
        protocol->login(account, "secret", "127.0.0.1", peer.port, "Hero", "", "SessKey42");
        // Waits for the "connect" event. Tests that loop over cases empty the events table after
        // each one, or an old entry would end this wait too early.
        EXPECT_TRUE(waitEvents(1));
        EXPECT_TRUE(protocol->isConnected());
        return protocol;
    }

    // Polls for 100 ms with no condition to meet, which gives an unwanted write, event or error
    // time to show up.
    void settle() { pollUntil(nullptr, 100); }
};

// The whole packet at 740, sent at connect: no checksum, nothing encrypted, padded to the key's size.
std::string packet740(const std::string& accountNumber)
{
    // The length 0x0085 = 133 covers 5 bytes in front, ending in e402 = 740, and the 128-byte
    // block. With the two length bytes that makes the 135 the peer is told to read.
    return "85000a0b00e402" + padded("00" + accountNumber + field("Hero") + field("secret"));
}

TEST_F(ProtocolGameLoginTest, At740ThePacketLeavesInClearAndNothingOfItStays)
{
    struct Case {
        bool script;
        const char* account;
        std::string number;
    };
    // Account 123 is 0x7b, sent as four bytes with the low one first.
    const Case cases[] = {
        {false, "123", "7b000000"},
        {true, "123", "7b000000"},
        // Not a number as a whole: the account number 0.
        {false, "12x", "00000000"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script ? "made by a script, " : "native, ") + c.account);
        const std::string expected = "bytes " + packet740(c.number);
        Peer peer(R"({"steps": [{"recv": 135}, {"eof": true}]})");
        useVersion(740);
        // The block is not encrypted at this version; the key matters here for its size, which
        // sets the padding.
        ASSERT_TRUE(g_crypt.rsaSetPublicKey(peer.n, peer.e));
        ProtocolGamePtr native;
        if(c.script) {
            // The state is noted between create and login, to show that a new protocol is neither
            // connected nor connecting.
            run("p = ProtocolGame.create() created = tostring(p:isConnected() or p:isConnecting())"
                " p:login('" +
                std::string(c.account) + "', 'secret', '127.0.0.1', " + std::to_string(peer.port) +
                ", 'Hero', '', '')");
            EXPECT_EQ(text("created"), "false");
        } else {
            native = ProtocolGamePtr(new RecordingProtocolGame);
            native->login(c.account, "secret", "127.0.0.1", peer.port, "Hero", "", "");
        }
        EXPECT_TRUE(pollUntil([&] { return peer.saw(expected); }, 5000));
        // Gives the finished write time to hand its buffer back before the pool is looked at.
        settle();
        // The buffer that carried the password went back to the pool, zeroed.
        EXPECT_GT(Connection::getPooledBuffers(), 0u);
        // The count above has to be over zero, or an empty pool would pass this check without
        // proving anything.
        EXPECT_FALSE(Connection::poolHolds("secret"));
        // The script's protocol is held by the global p, so it is dropped and collected before the
        // next case makes its own.
        if(c.script)
            run("p:disconnect() p = nil collectgarbage()");
        else
            native->disconnect();
        // "eof" directly after the packet shows that no further byte was sent.
        EXPECT_EQ(peer.finish(), (std::vector<std::string>{expected, "eof", "done"}));
    }
}

TEST_F(ProtocolGameLoginTest, WithTheChallengeThePacketWaitsAndLeavesOnce)
{
    struct Case {
        int version;
        std::string account;
        std::string plain;
        // The block after its first byte and the key.
        std::string blockTail;
    };
    // The clear part holds the version, 5c03 = 860 and 4a04 = 1098, which the later one repeats in
    // four bytes. At 1098 the session key takes the place of account and password. Both blocks end
    // with the challenge passed below: 0x11223344 as 44332211, then 55.
    const Case cases[] = {
        {860, "acc", "0a0b005c03", "00" + field("acc") + field("Hero") + field("secret") + "4433221155"},
        {1098, "acc",
         "0a0b004a044a0400000000"
         "00",
         "00" + field("SessKey42") + field("Hero") + "4433221155"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Moves the mark from which loggedWith counts, so lines logged by earlier cases are left
        // out.
        m_logMark = qvtest::logHistory().size();
        Peer peer(R"({"steps": [{"checksum": true}, {"login": true}, {"xtea": "from-login"}, {"recv_frame": true},)"
                  R"( {"eof": true}]})");
        RecordingPtr protocol = loggedIn(peer, c.version, c.account);
        settle();
        // Connected, yet nothing has been written, because the packet needs the values of the
        // challenge.
        EXPECT_EQ(protocol->getConnection()->getSocketWrites(), 0);
        protocol->sendLoginPacket(0x11223344, 0x55);
        const std::string key = keyHex(protocol);
        // Sent straight after the login packet. The peer decrypts it with the key it took from
        // that packet, so reading 010203 proves that both sides hold the same key and that the
        // order was kept.
        OutputMessagePtr next(new OutputMessage);
        next->addU8(1);
        next->addU8(2);
        next->addU8(3);
        protocol->send(next);
        // A repeated challenge: nothing more leaves.
        protocol->sendLoginPacket(0x11223344, 0x55);
        EXPECT_TRUE(pollUntil([&] { return peer.saw("frame 010203"); }, 5000));
        protocol->disconnect();
        EXPECT_EQ(peer.finish(), (std::vector<std::string>{"login " + c.plain + " " + padded("00" + key + c.blockTail),
                                                           "frame 010203", "eof", "done"}));
        EXPECT_EQ(loggedWith("login packet already sent"), 1);
        // Closing from this side is not reported as an error.
        EXPECT_TRUE(protocol->errors.empty());
        run("events = {}");
    }
}

TEST_F(ProtocolGameLoginTest, ExtendedLoginDataGoesBeforeThePaddingOrRefusesTheLogin)
{
    struct Case {
        const char* field;
        std::string extra;
        bool refused;
    };
    // A result of 'xyz' is added as a string field, 0300 78797a, while an empty result or no
    // function adds nothing, not even a length. The rest of the block takes 42 bytes, so 120 more
    // with their two length bytes make 164, over the 128 allowed.
    const Case cases[] = {
        {"function(self) return 'xyz' end", "030078797a", false},
        {"function(self) return '' end", "", false},
        {"nil", "", false},
        {"function(self) return string.rep('x', 120) end", "", true},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.field);
        m_logMark = qvtest::logHistory().size();
        // In the refused case the peer expects the end at once, so a single byte of a packet would
        // show.
        Peer peer(c.refused ? R"({"steps": [{"eof": true}]})"
                            : R"({"steps": [{"checksum": true}, {"login": true}, {"eof": true}]})");
        RecordingPtr protocol = loggedIn(peer, 860, "acc");
        run(std::string("p.getLoginExtendedData = ") + c.field);
        protocol->sendLoginPacket(0x11223344, 0x55);
        // A refused login closes the connection by itself, so the test disconnects just in the
        // other cases.
        if(!c.refused) {
            const std::string block = padded("00" + keyHex(protocol) + "00" + field("acc") + field("Hero") +
                                             field("secret") + "4433221155" + c.extra);
            EXPECT_TRUE(pollUntil([&] { return peer.saw("login 0a0b005c03 " + block); }, 5000));
            protocol->disconnect();
        }
        const std::vector<std::string> lines = peer.finish();
        EXPECT_EQ(lines.back(), "done");
        EXPECT_EQ(lines[lines.size() - 2], "eof");
        EXPECT_EQ(loggedWith("login packet too large for the RSA block"), c.refused ? 1 : 0);
        EXPECT_EQ(protocol->errors, c.refused ? std::vector<int>{90} : std::vector<int>{});
        EXPECT_FALSE(protocol->isConnected());
        // The protocol's own error field is not called.
        EXPECT_EQ(events(), (std::vector<std::string>{"connect"}));
        run("events = {}");
    }
}

TEST_F(ProtocolGameLoginTest, WithoutAKeyTheLoginIsRefused)
{
    Peer peer(R"({"steps": [{"eof": true}]})");
    RecordingPtr protocol = loggedIn(peer, 860, "acc");
    // The key is replaced after connecting, so the refusal comes from sendLoginPacket and not from
    // login. The peer then sees the connection end without a byte.
    ASSERT_TRUE(g_crypt.rsaSetPublicKey("0", "0"));
    ASSERT_EQ(g_crypt.rsaGetSize(), 0);
    protocol->sendLoginPacket(0x11223344, 0x55);
    EXPECT_EQ(peer.finish(), (std::vector<std::string>{"eof", "done"}));
    EXPECT_EQ(loggedWith("login refused: no RSA key is set"), 1);
    EXPECT_EQ(protocol->errors, std::vector<int>{126});
    EXPECT_FALSE(protocol->isConnected());
}

TEST_F(ProtocolGameLoginTest, FirstFramesAreCheckedAndEveryOpcodeIsUnhandled)
{
    struct Case {
        const char* name;
        std::string frames;
        std::vector<std::pair<std::string, int>> logged;
        std::vector<int> errors;
    };
    // A first frame must start with a two-byte size that fits what follows. 0500ff claims 5 bytes
    // and holds 1, and ff alone is too short for the size itself; both end the connection with 74.
    // An unhandled opcode is just logged and reading goes on, so the second ff is reported as
    // well, again with -1 as its previous opcode.
    const Case cases[] = {
        {"a prefixed first frame, then one without",
         R"({"prefix": true}, {"frame": "ff"}, {"frame": "ff"})",
         {{"ProtocolGame parse message exception (0 bytes unread, last opcode is 255, prev opcode is -1): "
           "unhandled opcode 255",
           2},
          {"unhandled opcode 1", 0}},
         {}},
        {"a wrong prefix", R"({"frame": "0500ff"})", {{"invalid message size", 1}, {"unhandled opcode", 0}}, {74}},
        {"a one-byte first frame",
         R"({"frame": "ff"})",
         {{"InputMessage eof reached", 1}, {"unhandled opcode", 0}},
         {74}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_logMark = qvtest::logHistory().size();
        Peer peer(R"({"steps": [{"checksum": true}, {"login": true}, {"xtea": "from-login"}, )" + c.frames +
                  R"(, {"eof": true}]})");
        RecordingPtr protocol = loggedIn(peer, 860, "acc");
        protocol->sendLoginPacket(0x11223344, 0x55);
        // With no error expected the connection has to outlive both frames, so the test closes it.
        // In the other cases the protocol does.
        if(c.errors.empty()) {
            EXPECT_TRUE(pollUntil([&] { return loggedWith("unhandled opcode 255") == 2; }, 5000));
            settle();
            EXPECT_TRUE(protocol->isConnected());
            protocol->disconnect();
        }
        const std::vector<std::string> lines = peer.finish();
        // Stops the test here if the list is too short, since the next line indexes from its end.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "eof");
        for(const auto& [text, count] : c.logged)
            EXPECT_EQ(loggedWith(text), count) << text;
        EXPECT_EQ(protocol->errors, c.errors);
        EXPECT_FALSE(protocol->isConnected());
        EXPECT_EQ(events(), (std::vector<std::string>{"connect"}));
        run("events = {}");
    }
}

// One protocol object logs in twice, and the size in front of the first frame has to be expected
// anew on the second connection.
TEST_F(ProtocolGameLoginTest, ALoginAgainChecksTheNewFirstFrame)
{
    const char* steps = R"({"steps": [{"checksum": true}, {"login": true}, {"xtea": "from-login"},)"
                        R"( {"prefix": true}, {"frame": "ff"}, {"close": "fin"}]})";
    Peer first(steps);
    RecordingPtr protocol = loggedIn(first, 860, "acc");
    protocol->sendLoginPacket(0x11223344, 0x55);
    first.finish();
    // The second login waits until the first server's close has been noticed, so the two
    // connections do not overlap.
    EXPECT_TRUE(pollUntil([&] { return !protocol->isConnected(); }, 5000));

    Peer second(steps);
    // The login block has to be readable by the second peer, so its key is set before that login.
    ASSERT_TRUE(g_crypt.rsaSetPublicKey(second.n, second.e));
    protocol->login("acc", "secret", "127.0.0.1", second.port, "Hero", "", "");
    EXPECT_TRUE(pollUntil([&] { return protocol->isConnected(); }, 5000));
    protocol->sendLoginPacket(0x11223344, 0x55);
    second.finish();
    EXPECT_TRUE(pollUntil([&] { return !protocol->isConnected(); }, 5000));

    EXPECT_EQ(loggedWith("unhandled opcode 255"), 2);
    // If the second session skipped the size check, the prefix 0100 of its frame would be read as
    // opcode 1.
    EXPECT_EQ(loggedWith("unhandled opcode 1"), 0);
    EXPECT_EQ(loggedWith("invalid message size"), 0);
    // Each server's close: end of file.
    EXPECT_EQ(protocol->errors, (std::vector<int>{2, 2}));
}

TEST_F(ProtocolGameLoginTest, ARefusedConnectEndsDisconnectedAndSilent)
{
    const uint16_t port = qvtest::closedPort();
    ASSERT_NE(port, 0) << "no port bound";

    useVersion(860);
    // Stands in for the script side of the session and would note an event if the failure were
    // passed on to it. It is removed at the end of the test.
    run("g_game = { onConnectionError = function() events[#events + 1] = 'session error' end }");
    RecordingPtr protocol(new RecordingProtocolGame);
    watch("p", protocol);
    protocol->login("acc", "secret", "127.0.0.1", port, "Hero", "", "");
    EXPECT_TRUE(pollUntil([&] { return !protocol->errors.empty(); }, 5000));
    // A late event or a second error would arrive in this time and fail the checks below.
    settle();
    EXPECT_EQ(protocol->errors, std::vector<int>{ECONNREFUSED});
    EXPECT_FALSE(protocol->isConnected());
    EXPECT_FALSE(protocol->isConnecting());
    EXPECT_EQ(protocol->getConnection(), nullptr);
    // Neither the protocol's own field nor the session (it has no current protocol) heard of it.
    EXPECT_EQ(events(), std::vector<std::string>{});
    run("g_game = nil");
}

TEST_F(ProtocolGameLoginTest, SendingFollowsTheBotCallRule)
{
    struct Case {
        const char* name;
        bool deny;
        bool inEvent;
        bool fromScript;
        bool sent;
    };
    // A call is cancelled when three things meet: the rule is armed, the caller is a script and no
    // input event is running. Each of the other rows changes one of them and is sent.
    const Case cases[] = {
        {"armed, a script outside an input event", true, false, true, false},
        {"armed, a script inside an input event", true, true, true, true},
        {"armed, native code", true, false, false, true},
        {"not armed, a script", false, false, true, true},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_logMark = qvtest::logHistory().size();
        // No login packet is sent in this test, so the peer gets no xtea step and reads the frame
        // with its checksum alone.
        Peer peer(c.sent ? R"({"steps": [{"checksum": true}, {"recv_frame": true}, {"eof": true}]})"
                         : R"({"steps": [{"eof": true}]})");
        RecordingPtr protocol = loggedIn(peer, 860, "acc");
        g_game.setDenyBotCall(c.deny);
        // The check refers to the loop's current case, so it is taken out again before the case
        // ends.
        g_game.setInputEventCheck([&] { return c.inEvent; });
        run("m = OutputMessage.create() m:addU8(10) m:addU8(11) m:addU8(12)");
        if(c.fromScript) {
            // The size is read after the call: a cancelled send leaves the message as it was, with
            // its 3 bytes.
            run("p:send(m) left = m:getMessageSize()");
        } else {
            OutputMessagePtr message(new OutputMessage);
            for(uint8_t byte : {10, 11, 12})
                message->addU8(byte);
            protocol->send(message);
        }
        if(c.sent)
            EXPECT_TRUE(pollUntil([&] { return peer.saw("frame 0a0b0c"); }, 5000));
        else
            EXPECT_EQ(text("left"), "3");
        // For a cancelled call this leaves time for a stray frame to reach the peer, which expects
        // nothing but the end.
        settle();
        protocol->disconnect();
        EXPECT_EQ(peer.finish().back(), "done");
        EXPECT_EQ(loggedWith("caught a lua call to a bot protected game function, the call was cancelled"),
                  c.sent ? 0 : 1);
        g_game.setDenyBotCall(false);
        g_game.setInputEventCheck(nullptr);
        run("events = {} m = nil");
    }
}

} // namespace
