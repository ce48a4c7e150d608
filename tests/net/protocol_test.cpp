// The framed protocol against the Python peer: framing out, frames in, dropped frames and the key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"
#include "net/protocol.h"
#include "scriptevents.h"
#include "support/peer.h"

namespace {

using qvtest::Peer;
using qvtest::pollUntil;

// Checks Protocol's framing from both ends: the peer reports what was sent to it, and script
// events record what the protocol delivered. connected() switches checksum and XTEA on as asked,
// connects and waits for the first event; a test then sends or receives, and compares the events
// with the peer's lines. The peer's steps must enable the same switches and the same key, or the
// two sides would read different bytes. Events add up, so tests that loop over several cases clear
// the list after each one.
const Protocol::XteaKey kKey{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F};

// The same key as the peer reads it: four little-endian words.
std::string peerKey()
{
    // Each word is written lowest byte first, so 0x00010203 becomes 03020100. The quotes belong to
    // the result because it is pasted into the peer's JSON.
    return "\"03020100070605040b0a09080f0e0d0c\"";
}

OutputMessagePtr messageOf(const std::vector<uint8_t>& payload)
{
    OutputMessagePtr message(new OutputMessage);
    // Bytes are added one at a time so that the payload gets no length prefix of its own.
    for(uint8_t byte : payload)
        message->addU8(byte);
    return message;
}

class ProtocolTest : public ScriptEventsTest {
protected:
    ProtocolPtr connected(uint16_t port, bool checksum, bool xtea)
    {
        ProtocolPtr protocol(new Protocol);
        // Watching starts before connecting, so that the connect event is recorded. waitEvents(1)
        // below relies on that, and on the event list being empty on entry.
        watch("p", protocol);
        if(checksum)
            protocol->enableChecksum();
        if(xtea) {
            protocol->enableXteaEncryption();
            protocol->setXteaKey(kKey[0], kKey[1], kKey[2], kKey[3]);
        }
        protocol->connect("127.0.0.1", port);
        // EXPECT and not ASSERT, because a function that returns a value cannot use the returning
        // form.
        EXPECT_TRUE(waitEvents(1));
        EXPECT_TRUE(protocol->isConnected());
        return protocol;
    }
};

TEST(Xtea, PublishedVectorsBothWays)
{
    struct Case {
        Protocol::XteaKey key;
        uint32_t plain[2];
        uint32_t sealed[2];
    };
    const Case cases[] = {
        {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41424344, 0x45464748}, {0x497DF3D0, 0x72612CB5}},
        {{0, 0, 0, 0}, {0, 0}, {0xDEE9D4D8, 0xF7131ED9}},
    };
    for(const Case& c : cases) {
        uint8_t block[8];
        // The words are copied in and out in the host's byte order and compared as words.
        // Encryption works in place, so decrypting the same block must bring the plain bytes back.
        std::memcpy(block, c.plain, 8);
        Protocol::xteaEncrypt(block, 8, c.key);
        uint32_t words[2];
        std::memcpy(words, block, 8);
        EXPECT_EQ(words[0], c.sealed[0]);
        EXPECT_EQ(words[1], c.sealed[1]);
        Protocol::xteaDecrypt(block, 8, c.key);
        EXPECT_EQ(std::memcmp(block, c.plain, 8), 0);
    }
}

TEST_F(ProtocolTest, FramesGoOutAsThePeerReadsThem)
{
    struct Case {
        bool checksum;
        bool xtea;
        std::vector<uint8_t> payload;
        std::string step;
        std::string expected;
    };
    // The outer length counts what follows it: 3 for the bare payload, 7 with a checksum. For 1,
    // 2, 3 the Adler-32 halves are 7 and 2 + 4 + 7 = 13, hence 07000d00. Under XTEA a 2-byte inner
    // length is added and the sum is padded to a multiple of 8: payloads of 5 and 6 bytes fit in
    // 8, while 7 + 2 = 9 needs 16, or 20 with the checksum.
    const Case cases[] = {
        {false, false, {1, 2, 3}, R"({"recv": 5})", "bytes 0300010203"},
        {true, false, {1, 2, 3}, R"({"recv": 9})", "bytes 070007000d00010203"},
        {false, true, {1, 2, 3, 4, 5}, R"({"recv_sized": true})", "sized 8 0102030405"},
        {false, true, {1, 2, 3, 4, 5, 6}, R"({"recv_sized": true})", "sized 8 010203040506"},
        {false, true, {1, 2, 3, 4, 5, 6, 7}, R"({"recv_sized": true})", "sized 16 01020304050607"},
        {true, true, {1, 2, 3, 4, 5, 6, 7}, R"({"recv_sized": true})", "sized 20 01020304050607"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The switches come before the case's own step because the peer works through its steps in
        // order.
        std::string steps = R"({"steps": [{"checksum": )" + std::string(c.checksum ? "true" : "false") + "}, ";
        if(c.xtea)
            steps += R"({"xtea": )" + peerKey() + "}, ";
        Peer peer(steps + c.step + "]}");
        ProtocolPtr protocol = connected(peer.port, c.checksum, c.xtea);
        protocol->send(messageOf(c.payload));
        EXPECT_EQ(peer.finish(), (std::vector<std::string>{c.expected, "done"}));
        protocol->disconnect();
        run("events = {}");
    }
}

TEST_F(ProtocolTest, FramesComeInOpened)
{
    struct Case {
        std::string steps;
        std::string expected;
    };
    const Case cases[] = {
        // Under checksum and XTEA, the peer echoes what it was sent.
        {R"({"echo": true})", "recv 5 0a0b0c0d0e"},
        // A block whose inner length is 0: an empty message at its end.
        {R"({"block": "0000000000000000"})", "recv 0 "},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Peer peer(R"({"steps": [{"checksum": true}, {"xtea": )" + peerKey() + "}, " + c.steps + R"(, {"eof": true}]})");
        ProtocolPtr protocol = connected(peer.port, true, true);
        // Sent in both cases, but just the echo depends on it; the other reply is the fixed block
        // from the step.
        protocol->send(messageOf({0x0a, 0x0b, 0x0c, 0x0d, 0x0e}));
        protocol->recv();
        // The count includes the connect event, so two means that one message has arrived.
        EXPECT_TRUE(waitEvents(2));
        EXPECT_EQ(events(), (std::vector<std::string>{"connect", c.expected}));
        // Disconnecting comes before finish() because the peer's last step is the end of the
        // stream.
        protocol->disconnect();
        peer.finish();
        run("events = {}");
    }
}

TEST_F(ProtocolTest, BadFramesAreLoggedOnceReportedOnceAndClosed)
{
    struct Case {
        const char* name;
        bool checksum;
        bool xtea;
        std::string steps;
        std::vector<std::string> texts;
        std::string error;
    };
    // 12 bytes are not a multiple of the 8-byte block. An inner length of 9 exceeds the 6 bytes
    // left behind it in an 8-byte block. The third case has zeros where 07000d00 belongs, and
    // length 0 leaves no bytes to read a checksum from. For 65,535 no body is sent, so the length
    // alone must cause the error. The numbers 74 and 90 in the events are Linux error codes.
    const Case cases[] = {
        {"a 12-byte block",
         false,
         true,
         R"({"send": "0c00000102030405060708090a0b"})",
         {"invalid encrypted network message", "failed to decrypt message"},
         "error 74 Bad message"},
        {"an inner length above the block",
         true,
         true,
         R"({"block": "0900010203040506"})",
         {"invalid decrypted network message", "failed to decrypt message"},
         "error 74 Bad message"},
        {"a wrong checksum",
         true,
         false,
         R"({"send": "070000000000010203"})",
         {"got a network message with invalid checksum"},
         "error 74 Bad message"},
        {"length 0 with the checksum",
         true,
         false,
         R"({"send": "0000"})",
         {"InputMessage eof reached"},
         "error 74 Bad message"},
        {"length 65,535 with the checksum",
         true,
         false,
         R"({"send": "ffff"})",
         {"InputMessage max buffer size reached"},
         "error 90 Message too long"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the mark to the present end of the log, so that loggedWith() counts this case's
        // lines. The first two cases share a text and would otherwise be counted together.
        m_logMark = qvtest::logHistory().size();
        std::string steps = R"({"steps": [{"checksum": )" + std::string(c.checksum ? "true" : "false") + "}, ";
        if(c.xtea)
            steps += R"({"xtea": )" + peerKey() + "}, ";
        Peer peer(steps + c.steps + R"(, {"eof": true}]})");
        ProtocolPtr protocol = connected(peer.port, c.checksum, c.xtea);
        protocol->recv();
        // The test never disconnects here, so the end of stream that the peer reports shows that
        // the protocol closed by itself.
        EXPECT_EQ(peer.finish(), (std::vector<std::string>{"eof", "done"}));
        // Leaves time for a second error event, which the exact comparison below would catch.
        pollUntil(nullptr, 100);
        EXPECT_EQ(events(), (std::vector<std::string>{"connect", c.error}));
        for(const std::string& text : c.texts)
            EXPECT_EQ(loggedWith(text), 1) << text;
        EXPECT_FALSE(protocol->isConnected());
        EXPECT_EQ(protocol->getConnection(), nullptr);
        run("events = {}");
    }
}

TEST_F(ProtocolTest, KeysComeFromTheSystemAndDiffer)
{
    ProtocolPtr first(new Protocol), second(new Protocol);
    EXPECT_EQ(first->getXteaKey(), (std::vector<uint32_t>{0, 0, 0, 0}));
    first->generateXteaKey();
    second->generateXteaKey();
    // Two random 128-bit keys could match by chance, but the odds are negligible. The all-zero
    // comparison shows that generating replaced the initial key.
    EXPECT_NE(first->getXteaKey(), second->getXteaKey());
    EXPECT_NE(first->getXteaKey(), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST_F(ProtocolTest, SendWithoutAConnectionResetsTheMessage)
{
    ProtocolPtr protocol(new Protocol);
    protocol->enableChecksum();
    OutputMessagePtr message = messageOf({1, 2, 3});
    protocol->send(message);
    // With no connection the message is emptied and not kept for later: the three bytes are gone
    // and writing would start again just behind the header space. A caller that wants to send it
    // again has to fill it anew.
    EXPECT_EQ(message->getMessageSize(), 0u);
    EXPECT_EQ(message->getWritePos(), OutputMessage::MAX_HEADER_SIZE);
    EXPECT_EQ(message->getBuffer(), "");
    EXPECT_FALSE(protocol->isConnected());
    EXPECT_FALSE(protocol->isConnecting());
}

} // namespace
