// The message buffers: bounded reads of received frames, writes and headers of outgoing ones, and RSA
// and checksums against the Python peer's own formats.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/crypt.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"
#include "support/failure.h"
#include "support/peer.h"

namespace {

using qvtest::hex;

using qvtest::failure;

// Checks the byte layout and the limits of InputMessage and OutputMessage, first in memory and
// then against the peer's checksum and RSA. The in-memory tests fill a message, run reads or
// writes through failure(), which turns an exception into its text, and compare positions
// afterwards. Both buffers keep 8 bytes for headers in front of the payload and end at 65,536,
// which leaves 65,528 bytes of payload and explains most of the numbers used. The last test sets
// keys on the shared g_crypt, the public key before encrypting and the private one before
// decrypting.
const std::string kEof = "InputMessage eof reached";

// One step on a message: what it does, and what it must fail with ("" for success).
struct ReadStep {
    const char* what;
    std::function<void(InputMessage&)> run;
    std::string fails;
    // Compared after failing steps too, which shows that a refused read leaves the position alone.
    // It is signed because a wrapped skip can end below the payload start, at -1.
    int readSizeAfter;
};

TEST(InputMessage, ReadsStopAtTheFrameAndFailuresKeepThePosition)
{
    struct Case {
        const char* name;
        std::string buffer;
        // The steps run in order on one message, so a step starts from the position the previous
        // one left.
        std::vector<ReadStep> steps;
        bool eofAtEnd;
    };
    // Skipping is not limited to the bytes held. From position 8, skipping 65,527 reaches 65,535,
    // where an 8-byte read would wrap in 16 bits. Skipping 65,535 gives 65,543, which wraps to 7,
    // one below the payload start, and reads from there must fail. The string case needs its
    // explicit length of 5 because of the zero byte, and its literal is split so that "abc" is not
    // taken as more hex digits.
    const std::vector<Case> cases = {
        {"three bytes",
         "\x01\x02\x03",
         {{"getU16", [](InputMessage& m) { EXPECT_EQ(m.getU16(), 0x0201); }, "", 2},
          {"unread", [](InputMessage& m) { EXPECT_EQ(m.getUnreadSize(), 1); }, "", 2},
          {"second getU16", [](InputMessage& m) { m.getU16(); }, kEof, 2},
          {"getU8", [](InputMessage& m) { EXPECT_EQ(m.getU8(), 3); }, "", 3}},
         true},
        {"peek leaves the position",
         "\x78\x56\x34\x12",
         {{"peekU32", [](InputMessage& m) { EXPECT_EQ(m.peekU32(), 0x12345678u); }, "", 0},
          {"peekU64", [](InputMessage& m) { m.peekU64(); }, kEof, 0}},
         false},
        {"short string body",
         std::string("\x05\x00"
                     "abc",
                     5),
         {{"getString", [](InputMessage& m) { m.getString(); }, kEof, 2}},
         false},
        {"skip to 65,535",
         "\x01\x02\x03",
         {{"skipBytes", [](InputMessage& m) { m.skipBytes(65535 - 8); }, "", 65527},
          {"getU64", [](InputMessage& m) { m.getU64(); }, kEof, 65527}},
         true},
        {"skip wrapping below the header",
         "\x01\x02\x03",
         {{"skipBytes", [](InputMessage& m) { m.skipBytes(65535); }, "", -1},
          {"getU8", [](InputMessage& m) { m.getU8(); }, kEof, -1},
          {"peekU8", [](InputMessage& m) { m.peekU8(); }, kEof, -1}},
         false},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputMessage message;
        message.setBuffer(c.buffer);
        for(const ReadStep& step : c.steps) {
            SCOPED_TRACE(step.what);
            // An empty expectation is mapped to the text that failure() gives when nothing was
            // thrown.
            EXPECT_EQ(failure([&] { step.run(message); }), step.fails.empty() ? "no exception" : step.fails);
            EXPECT_EQ(message.getReadSize(), step.readSizeAfter);
        }
        EXPECT_EQ(message.eof(), c.eofAtEnd);
    }
}

TEST(InputMessage, NewMessageIsAtEofAndSetBufferRefusesWhatCannotFit)
{
    InputMessage message;
    EXPECT_TRUE(message.eof());
    EXPECT_EQ(failure([&] { message.getU8(); }), kEof);
    EXPECT_EQ(failure([&] { message.setBuffer(std::string(65529, 'x')); }), "InputMessage max buffer size reached");
    message.setBuffer(std::string(65528, 'x'));
    EXPECT_EQ(message.getBuffer().size(), 65528u);
    // Leaves one byte, at position 65,535. Reading it moves the position to 65,536, which no
    // longer fits 16 bits, yet eof() and the refusal of the next read must still hold.
    message.skipBytes(65527);
    EXPECT_EQ(message.getU8(), 'x');
    EXPECT_TRUE(message.eof());
    EXPECT_EQ(failure([&] { message.getU8(); }), kEof);
}

TEST(InputMessage, FillBufferAppendsAtTheReadPositionWithinTheBuffer)
{
    InputMessage message;
    // With a 2-byte header, reading starts two bytes before the payload, at 6. Once the length has
    // been read the position is 8, and the body is appended there, so getBuffer() returns header
    // and body together.
    message.setHeaderSize(2);
    const uint8_t length[] = {3, 0};
    message.fillBuffer(length, 2);
    EXPECT_EQ(message.getU16(), 3);
    const uint8_t body[] = {'a', 'b', 'c'};
    message.fillBuffer(body, 3);
    EXPECT_EQ(message.getBuffer(), std::string("\x03\x00"
                                               "abc",
                                               5));
    EXPECT_EQ(message.getUnreadSize(), 3);
    // 65,535 + 8 wraps to 7 in 16 bits; the check must see 65,543.
    const std::vector<uint8_t> big(65535);
    EXPECT_EQ(failure([&] { message.fillBuffer(big.data(), big.size()); }), "InputMessage max buffer size reached");
    // The refused fill must not have changed the size: still 2 header bytes and 3 body bytes.
    EXPECT_EQ(message.getMessageSize(), 5);
}

TEST(InputMessage, GetDoubleCentresOnTheSignedMaximum)
{
    struct Case {
        uint8_t precision;
        uint32_t value;
        double expected;
    };
    // The result is (value - 2147483647) / 10^precision: an excess of 150 at precision 2 gives
    // 1.5, and a value of 0 gives -21474836.47.
    for(const Case& c : {Case{2, 2147483647u + 150u, 1.5}, Case{2, 0, -21474836.47}, Case{0, 2147483647u, 0.0}}) {
        std::string bytes(1, static_cast<char>(c.precision));
        // Lowest byte first, as the message reads its integers.
        for(int i = 0; i < 4; ++i)
            bytes += static_cast<char>(c.value >> (8 * i));
        InputMessage message;
        message.setBuffer(bytes);
        EXPECT_DOUBLE_EQ(message.getDouble(), c.expected);
        EXPECT_TRUE(message.eof());
    }
    InputMessage shortMessage;
    // The precision byte is there but just two of the four value bytes are. The failed read must
    // give the precision byte back too, so the position stays at 0.
    shortMessage.setBuffer("\x02\x01\x02");
    EXPECT_EQ(failure([&] { shortMessage.getDouble(); }), kEof);
    EXPECT_EQ(shortMessage.getReadSize(), 0);
}

TEST(OutputMessage, WritesAreLittleEndianAndRefusedPastTheBuffer)
{
    OutputMessage message;
    message.addU16(0x1234);
    message.addString("abc");
    message.addU32(0x01020304);
    message.addPaddingBytes(2, 0xEE);
    // A negative count adds nothing: the size stays 2 + 5 + 4 + 2 = 13, and the write position is
    // 8 + 13 = 21.
    message.addPaddingBytes(-1, 0xEE);
    EXPECT_EQ(hex(message.getBuffer()), "3412"
                                        "0300616263"
                                        "04030201"
                                        "eeee");
    EXPECT_EQ(message.getMessageSize(), 13u);
    EXPECT_EQ(message.getWritePos(), 21u);

    // Position 65,535 is the last byte of the buffer, so one write fits and the next is refused.
    // The string then fails on its length even though the buffer is full, so the length is checked
    // first.
    message.setWritePos(65535);
    EXPECT_EQ(failure([&] { message.addU8(1); }), "no exception");
    EXPECT_EQ(failure([&] { message.addU8(2); }), "OutputMessage max buffer size reached");
    EXPECT_EQ(failure([&] { message.addString(std::string(65537, 'x')); }), "string length > 65536");
}

TEST(OutputMessage, HeadersAreWrittenInFrontOfThePayload)
{
    OutputMessage message;
    const uint8_t* payload = message.getHeaderBuffer();
    message.addString("xyz");
    // The size is put in front of the payload by moving the header start back two bytes. It counts
    // the 5 bytes that "xyz" takes with its own length prefix, not itself.
    message.writeMessageSize();
    EXPECT_EQ(payload - message.getHeaderBuffer(), 2);
    EXPECT_EQ(message.getMessageSize(), 7u);
    EXPECT_EQ(hex(message.getBuffer()), "0500030078797a");

    OutputMessage both;
    payload = both.getHeaderBuffer();
    both.addU8(7);
    // The checksum goes first because the size in front of it has to count it: 4 + 1 = 5. For the
    // single byte 7, both Adler-32 halves are 1 + 7 = 8, hence 08000800.
    both.writeChecksum();
    both.writeMessageSize();
    EXPECT_EQ(payload - both.getHeaderBuffer(), 6);
    EXPECT_EQ(hex(both.getBuffer()), "0500"
                                     "08000800"
                                     "07");
    EXPECT_EQ(both.getMessageSize(), 7u);
    // Header position 2: the checksum at 4, the size at 2; room for one more size, then none.
    both.writeMessageSize();
    EXPECT_EQ(failure([&] { both.writeMessageSize(); }), "OutputMessage max buffer size reached");
}

TEST(OutputMessage, AnySetSizeReadsOnlyToTheEndOfTheBuffer)
{
    OutputMessage message;
    // The size is accepted as set, but reads are cut at the buffer end: 65,536 - 8 = 65,528. The
    // checksum moves the start to 4, which makes the frame 65,532 bytes.
    message.setMessageSize(65535);
    EXPECT_EQ(message.getBuffer().size(), 65528u);
    EXPECT_EQ(message.getFrameSize(), 65528u);
    message.writeChecksum();
    EXPECT_EQ(message.getFrameSize(), 65532u);
}

// The peer's Adler-32 of a frame body, and its RSA pow against the client's block.
TEST(Messages, ChecksumAndRsaAgreeWithThePeer)
{
    qvtest::Peer peer(R"({"steps": [{"checksum": true}, {"frame": "48656c6c6f"}, {"close": "fin"}]})");
    ConnectionPtr connection(new Connection);
    std::string received;
    connection->connect("127.0.0.1", peer.port, [&] {
        connection->read(2, [&](uint8_t* data, std::size_t) {
            // Little-endian length. It covers the checksum and the five payload bytes, so the
            // second read asks for 9.
            const std::size_t length = data[0] | data[1] << 8;
            connection->read(
                length, [&](uint8_t* body, std::size_t size) { received.assign(reinterpret_cast<char*>(body), size); });
        });
    });
    ASSERT_TRUE(qvtest::pollUntil([&] { return !received.empty(); }, 5000));
    EXPECT_EQ(peer.finish().back(), "done");

    InputMessage message;
    message.setBuffer(received);
    EXPECT_TRUE(message.readChecksum());
    EXPECT_EQ(message.getUnreadSize(), 5);
    std::string flipped = received;
    // Index 6 is the third payload byte, after four checksum bytes; one flipped bit there must be
    // noticed.
    flipped[6] ^= 0x10;
    message.setBuffer(flipped);
    EXPECT_FALSE(message.readChecksum());

    ASSERT_TRUE(g_crypt.rsaSetPublicKey(peer.n, peer.e));
    OutputMessage login;
    // The leading zero keeps the 128-byte block, taken as a number, below an RSA modulus of the
    // same length. With the string's 2 + 7 bytes and 100 of padding the message holds 110 bytes,
    // so encryption is refused until 18 more are added.
    login.addU8(0);
    login.addString("account");
    login.addPaddingBytes(100, 0x5A);
    EXPECT_EQ(failure([&] { login.encryptRsa(); }), "insufficient bytes in buffer to encrypt");
    login.addPaddingBytes(128 - 110, 0x11);
    login.encryptRsa();
    const std::string sealed = login.getBuffer();
    ASSERT_EQ(sealed.size(), 128u);

    qvtest::Peer decrypter(R"({"steps": [{"login": true}]})");
    ConnectionPtr sender(new Connection);
    sender->connect("127.0.0.1", decrypter.port, [&] {
        const uint8_t length[] = {128, 0};
        sender->write(length, 2);
        sender->write(reinterpret_cast<const uint8_t*>(sealed.data()), sealed.size());
    });
    // Nothing has polled since connect(), so the connection is made and both writes go out while
    // finish() runs.
    const std::vector<std::string> lines = decrypter.finish();
    const std::string plain = std::string("\0\x07\0account", 10) + std::string(100, 0x5A) + std::string(18, 0x11);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "login  " + hex(plain));

    InputMessage block;
    block.setBuffer(sealed);
    // Without the private key the call fails and leaves the position at 0, so the same message can
    // be decrypted once the key is set. Success consumes the leading zero byte, and getString()
    // can follow directly.
    EXPECT_FALSE(block.decryptRsa(128));
    EXPECT_EQ(block.getReadSize(), 0);
    ASSERT_TRUE(g_crypt.rsaSetPrivateKey(peer.p, peer.q, peer.d));
    EXPECT_TRUE(block.decryptRsa(128));
    EXPECT_EQ(block.getReadSize(), 1);
    EXPECT_EQ(block.getString(), "account");
    EXPECT_EQ(hex(block.getBuffer()), hex(plain));
}

} // namespace
