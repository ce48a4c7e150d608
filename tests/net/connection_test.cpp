// The connection against the Python peer on 127.0.0.1: coalesced writes, reads, timeouts, errors and closing.
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

#include <string>
#include <vector>

#include "core/logger.h"
#include "net/connection.h"
#include "support/logcapture.h"
#include "support/manualtime.h"
#include "support/peer.h"

namespace {

using boost::system::error_code;
using qvtest::hex;
using qvtest::Peer;
using qvtest::pollUntil;

// Runs a real Connection over loopback against a scripted peer and checks the peer's report, the
// data handed to callbacks and the recorded errors. A test builds a Peer from JSON steps, connects
// a Client to its port, issues reads or writes and polls; peer.finish() then returns the reported
// lines, ending in "done". Connection work advances while the test polls, so a test that expects
// nothing more to happen still polls for a while before it asserts. The timeout is set on the
// class, not on one connection, so Client puts it back on destruction.
const uint8_t* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

// A connection to the peer with its errors recorded; connect() polls until it is established.
struct Client {
    ConnectionPtr connection{new Connection};
    std::vector<error_code> errors;

    Client()
    {
        // The callback keeps the address of this Client, so a Client must stay where it was built
        // and must not be copied or moved.
        connection->setErrorCallback([this](const error_code& error) { errors.push_back(error); });
    }
    // A test may lower the class-wide limit, as the timeout test does with 200 ms. Restoring it in
    // the destructor covers tests that an ASSERT leaves early.
    ~Client() { Connection::setTimeout(30000); }
    bool connect(uint16_t port)
    {
        connection->connect("127.0.0.1", port, nullptr);
        return pollUntil([&] { return connection->isConnected(); }, 5000);
    }
};

TEST(Connection, WritesBeforeAPollLeaveInOrderInOneSocketWrite)
{
    struct Case {
        int writes;
        std::size_t size;
    };
    for(const Case& c : {Case{3, 3}, Case{1000, 8}}) {
        SCOPED_TRACE(c.writes);
        std::string expected;
        // The letter depends on the write and on the offset, so swapped or lost writes change the
        // text: three writes of three bytes give "abc", "hij", "opq".
        for(int i = 0; i < c.writes; ++i)
            for(std::size_t j = 0; j < c.size; ++j)
                expected += static_cast<char>('a' + (i * 7 + j) % 26);
        Peer peer(R"({"steps": [{"recv": )" + std::to_string(expected.size()) + "}]}");
        Client client;
        ASSERT_TRUE(client.connect(peer.port));
        for(int i = 0; i < c.writes; ++i)
            client.connection->write(bytesOf(expected) + i * c.size, c.size);
        // Nothing has polled since the writes, so they must still be queued. The batch leaves
        // while finish() runs, and the counter then reads 1 for 3 writes as for 1000.
        EXPECT_EQ(client.connection->getSocketWrites(), 0);
        const std::vector<std::string> lines = peer.finish();
        EXPECT_EQ(lines, (std::vector<std::string>{"bytes " + hex(expected), "done"}));
        EXPECT_EQ(client.connection->getSocketWrites(), 1);
        // The emptied batch went back to the pool; terminating empties it.
        EXPECT_EQ(Connection::getPooledBuffers(), 1u);
        // The pool outlives a single connection, so it is emptied here for the next case to start
        // its count of one buffer from zero.
        Connection::terminate();
        EXPECT_EQ(Connection::getPooledBuffers(), 0u);
    }
}

TEST(Connection, WriteBeforeConnectIsDropped)
{
    Peer peer(R"({"steps": [{"recv": 2}, {"stall": 200}]})");
    Client client;
    // Had these four bytes been queued, the peer's two-byte receive would report "lo" instead of
    // "ok".
    client.connection->write(bytesOf("lost"), 4);
    ASSERT_TRUE(client.connect(peer.port));
    client.connection->write(bytesOf("ok"), 2);
    EXPECT_EQ(peer.finish(), (std::vector<std::string>{"bytes " + hex("ok"), "done"}));
}

TEST(Connection, SilentPeerTimesOutOnceAndCloses)
{
    Peer peer(R"({"steps": [{"stall": 1500}]})");
    Client client;
    // Set before connecting. The peer stays silent for 1500 ms, well past this limit, so the error
    // comes from the timeout and not from the peer ending.
    Connection::setTimeout(200);
    ASSERT_TRUE(client.connect(peer.port));
    client.connection->read(1, [](uint8_t*, std::size_t) { FAIL() << "nothing was sent"; });
    EXPECT_TRUE(pollUntil([&] { return !client.errors.empty(); }, 2000));
    // Without a condition this just polls for the given time. 300 ms is longer than the timeout,
    // so a second report would have shown up by then.
    pollUntil(nullptr, 300);
    ASSERT_EQ(client.errors.size(), 1u);
    EXPECT_EQ(client.errors[0], boost::asio::error::timed_out);
    // 110 is the Linux number for a timed-out connection; the number is checked as well as the
    // symbolic code.
    EXPECT_EQ(client.errors[0].value(), 110);
    EXPECT_FALSE(client.connection->isConnected());
    EXPECT_FALSE(client.connection->isConnecting());
}

TEST(Connection, CloseWhileResolvingFiresNothing)
{
    Peer peer(R"({"steps": [{"eof": true}]})");
    Client client;
    bool connected = false;
    // A host name instead of an address makes the connection resolve first. No poll runs between
    // this call and close(), so the attempt is still pending when it is abandoned.
    client.connection->connect("localhost", peer.port, [&] { connected = true; });
    EXPECT_TRUE(client.connection->isConnecting());
    client.connection->close();
    pollUntil(nullptr, 500);
    EXPECT_FALSE(connected);
    EXPECT_TRUE(client.errors.empty());
    EXPECT_FALSE(client.connection->isConnected());
    EXPECT_FALSE(client.connection->isConnecting());
}

TEST(Connection, ReadsTakeExactlyWhatTheyAskAndBufferTheRest)
{
    Peer peer(R"({"steps": [{"send": ")" + hex("abcdGET / HTTP\r\n\r\nrest") + R"("}, {"eof": true}]})");
    Client client;
    ASSERT_TRUE(client.connect(peer.port));
    std::vector<std::string> got;
    Connection& c = *client.connection;
    // The peer sends 22 bytes in one step and the reads are chained from inside the callbacks: 4
    // bytes, then 14 up to and including the delimiter, then 4. Bytes beyond a read's request must
    // be kept, or the next read in the chain would wait for data that has already arrived.
    c.read(4, [&](uint8_t* data, std::size_t size) {
        got.emplace_back(reinterpret_cast<char*>(data), size);
        c.readUntil("\r\n\r\n", [&](uint8_t* data, std::size_t size) {
            got.emplace_back(reinterpret_cast<char*>(data), size);
            c.read(4, [&](uint8_t* data, std::size_t size) { got.emplace_back(reinterpret_cast<char*>(data), size); });
        });
    });
    ASSERT_TRUE(pollUntil([&] { return got.size() == 3; }, 5000));
    EXPECT_EQ(got, (std::vector<std::string>{"abcd", "GET / HTTP\r\n\r\n", "rest"}));
    c.close();
    EXPECT_EQ(peer.finish(), (std::vector<std::string>{"eof", "done"}));
    EXPECT_TRUE(client.errors.empty());
}

TEST(Connection, ServerErrorsReachTheOwnerOnce)
{
    struct Case {
        const char* name;
        std::string steps;
        bool delimited;
        error_code expected;
    };
    // The peer takes hex digits, so 140,000 sevens become 70,000 bytes of 0x77, with no delimiter
    // among them. In the other case the 300 ms stall leaves time to connect and start the read
    // before the reset.
    const std::vector<Case> cases = {
        {"no delimiter in a full buffer", R"([{"send": ")" + std::string(70000 * 2, '7') + R"("}, {"stall": 500}])",
         true, make_error_code(boost::system::errc::message_size)},
        {"reset", R"([{"stall": 300}, {"close": "reset"}])", false, boost::asio::error::connection_reset},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(R"({"steps": )" + c.steps + "}");
        Client client;
        ASSERT_TRUE(client.connect(peer.port));
        auto never = [](uint8_t*, std::size_t) { FAIL() << "no read completes"; };
        if(c.delimited)
            client.connection->readUntil("\r\n\r\n", never);
        else
            client.connection->read(10, never);
        EXPECT_TRUE(pollUntil([&] { return !client.errors.empty(); }, 5000));
        // The extra polling gives a duplicate report time to arrive before the count is checked.
        pollUntil(nullptr, 200);
        ASSERT_EQ(client.errors.size(), 1u);
        EXPECT_EQ(client.errors[0], c.expected) << client.errors[0].message();
        EXPECT_FALSE(client.connection->isConnected());
        peer.finish();
    }
    EXPECT_EQ(make_error_code(boost::system::errc::message_size).value(), 90);
}

TEST(Connection, CloseSendsThePendingBatchAndEndsWithoutReset)
{
    Peer peer(R"({"steps": [{"send": ")" + std::string(200, 'a') + R"("}, {"recv": 6}, {"eof": true}]})");
    Client client;
    ASSERT_TRUE(client.connect(peer.port));
    // The hundred bytes arrive and stay unread.
    pollUntil(nullptr, 200);
    // Closing a TCP socket with unread input can send a reset, which may cost the peer data still
    // on its way. The peer must nevertheless see all six bytes and then a normal end, although
    // isConnected() turns false at once.
    client.connection->write(bytesOf("batch!"), 6);
    client.connection->close();
    EXPECT_FALSE(client.connection->isConnected());
    EXPECT_EQ(peer.finish(), (std::vector<std::string>{"bytes " + hex("batch!"), "eof", "done"}));
    EXPECT_TRUE(client.errors.empty());
}

TEST(Connection, ThrowingReceiveCallbackIsLoggedOnceAndCloses)
{
    Peer peer(R"({"steps": [{"send": "78"}, {"eof": true}]})");
    Client client;
    ASSERT_TRUE(client.connect(peer.port));
    client.connection->read(1, [](uint8_t*, std::size_t) { throw stdext::exception("bad byte"); });
    EXPECT_TRUE(pollUntil([&] { return !client.connection->isConnected(); }, 5000));
    pollUntil(nullptr, 100);
    int failures = 0;
    // A matching line adds one. The scan covers the whole history, so the exception text must
    // differ from what other tests log.
    for(const qvtest::LoggedLine& line : qvtest::logHistory())
        failures += line.level == Fw::LogError && line.message == "ERROR: network handler failed: bad byte";
    EXPECT_EQ(failures, 1);
    ASSERT_EQ(client.errors.size(), 1u);
    EXPECT_EQ(client.errors[0], make_error_code(boost::system::errc::protocol_error));
    EXPECT_EQ(peer.finish(), (std::vector<std::string>{"eof", "done"}));
}

TEST(Connection, ElapsedMillisCountFromTheLastReceive)
{
    // With a hand-driven clock the elapsed time can be compared exactly: 1234 ms after the
    // receive, and -1 both before connecting and after closing.
    qvtest::ManualTime time;
    Peer peer(R"({"steps": [{"send": "78"}, {"eof": true}]})");
    Client client;
    EXPECT_EQ(client.connection->getElapsedMillis(), -1);
    ASSERT_TRUE(client.connect(peer.port));
    bool received = false;
    client.connection->read(1, [&](uint8_t*, std::size_t) { received = true; });
    ASSERT_TRUE(pollUntil([&] { return received; }, 5000));
    time.advanceMillis(1234);
    EXPECT_EQ(client.connection->getElapsedMillis(), 1234);
    client.connection->close();
    EXPECT_EQ(client.connection->getElapsedMillis(), -1);
    peer.finish();
}

} // namespace
