// The text protocol and the listening server against the Python peer, with their script events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/connection.h"
#include "net/protocolhttp.h"
#include "net/server.h"
#include "scriptevents.h"
#include "support/peer.h"

namespace {

using qvtest::hex;
using qvtest::Peer;
using qvtest::pollUntil;

// A server on the first port from 47300 that is free.
ServerPtr openServer(uint16_t& port)
{
    // Tries the ports 47300 to 47399 and leaves the one that opened in port, which the callers
    // need for their peers. When none opens, port ends at 47400 and the result is null, which the
    // callers catch with ASSERT_TRUE.
    for(port = 47300; port < 47400; ++port) {
        if(ServerPtr server = Server::create(port))
            return server;
    }
    return nullptr;
}

using ScriptConnectionsTest = ScriptEventsTest;

TEST_F(ScriptConnectionsTest, HttpReadsOneHeaderBlockPerRecv)
{
    const std::string head = "HTTP/1.1 200 OK\r\nServer: peer\r\n\r\n";
    // The head and "abcd" go out in one send, so the first recv must stop after the blank line and
    // keep "abcd" for the second. The peer sends the second blank line only after it has read the
    // two bytes of "go".
    Peer peer(R"({"steps": [{"send": ")" + hex(head + "abcd") +
              R"("}, {"recv": 2}, {"send": "0d0a0d0a"}, {"recv": 2}]})");
    ProtocolHttpPtr http(new ProtocolHttp);
    watch("http", http);
    http->connect("127.0.0.1", peer.port);
    // Not connected yet: dropped.
    http->send("lost");
    ASSERT_TRUE(waitEvents(1));
    http->recv();
    ASSERT_TRUE(waitEvents(2));
    http->send("go");
    http->recv();
    ASSERT_TRUE(waitEvents(3));
    http->send("ok");
    // Had "lost" been queued, the peer's first two-byte read would give "lo" instead of "go".
    EXPECT_EQ(peer.finish(), (std::vector<std::string>{"bytes " + hex("go"), "bytes " + hex("ok"), "done"}));
    EXPECT_EQ(events(), (std::vector<std::string>{"connect", "recv " + hex(head), "recv " + hex("abcd\r\n\r\n")}));
    http->disconnect();
}

TEST_F(ScriptConnectionsTest, ServerOnABusyPortIsNilWithOneLine)
{
    uint16_t port;
    ServerPtr server = openServer(port);
    ASSERT_TRUE(server);
    // openServer may have logged failures of its own on busy ports, so counting restarts just
    // before the script's attempt.
    m_logMark = qvtest::logHistory().size();
    run("second = Server.create(" + std::to_string(port) + ")");
    EXPECT_EQ(text("second"), "nil");
    // Together the two counts prove that there is one failure line in all and that it carries this
    // reason.
    EXPECT_EQ(loggedWith("Failed to initialize server: "), 1);
    EXPECT_EQ(loggedWith("Failed to initialize server: Address already in use"), 1);
    server->close();
}

TEST_F(ScriptConnectionsTest, CloseEndsThePendingAcceptWithAnUnconnectedConnection)
{
    uint16_t port;
    ServerPtr server = openServer(port);
    ASSERT_TRUE(server);
    watch("server", server);
    server->acceptNext();
    server->close();
    EXPECT_FALSE(server->isOpen());
    ASSERT_TRUE(waitEvents(1));
    // Closing still runs the accept handler, with ECANCELED (125 on Linux), and the handler gets a
    // connection object rather than nil.
    EXPECT_EQ(events(), (std::vector<std::string>{"accept 125 Operation canceled"}));
    g_lua.getGlobal("accepted");
    const LuaObjectPtr object = g_lua.toObject();
    g_lua.pop();
    const auto* connection = dynamic_cast<Connection*>(object.get());
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->isConnected());
    EXPECT_FALSE(connection->isConnecting());
    // No remote end to read: logged, and 0.
    EXPECT_EQ(text("accepted:getIp()"), "0");
    EXPECT_EQ(loggedWith("Getting remote ip"), 1);
}

TEST_F(ScriptConnectionsTest, AcceptedPeersAndTheirAddresses)
{
    struct Case {
        std::string source;
        std::string host;
        std::string ip;
        std::string dotted;
    };
    // getIp gives a signed 32-bit number with the first part of the address in the lowest byte:
    // 127 + 1 * 2^24 = 16777343. With 200 in the top byte the sum is 3355443327, which wraps to
    // -939523969.
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", "16777343", "127.0.0.1"},
        {"127.0.0.200", "127.0.0.1", "-939523969", "127.0.0.200"},
        // The server listens on every IPv4 address, not only the one it was reached by.
        {"127.0.0.1", "127.0.0.2", "16777343", "127.0.0.1"},
    };
    uint16_t port;
    ServerPtr server = openServer(port);
    ASSERT_TRUE(server);
    watch("server", server);
    for(const Case& c : cases) {
        SCOPED_TRACE(c.source + " to " + c.host);
        // One acceptNext serves one peer, so each case asks again; the emptied list makes
        // waitEvents(1) wait for the accept of this case.
        run("events = {}");
        server->acceptNext();
        Peer peer(R"({"connect": {"port": )" + std::to_string(port) + R"(, "source": ")" + c.source +
                  R"(", "host": ")" + c.host + R"("}, "steps": [{"stall": 100}]})");
        ASSERT_TRUE(waitEvents(1));
        EXPECT_EQ(events(), (std::vector<std::string>{"accept 0 Success"}));
        EXPECT_EQ(text("accepted:getIp()"), c.ip);
        EXPECT_EQ(text("iptostring(accepted:getIp())"), c.dotted);
        peer.finish();
    }
    server->close();
}

TEST_F(ScriptConnectionsTest, AProtocolAdoptsAnAcceptedConnection)
{
    uint16_t port;
    ServerPtr server = openServer(port);
    ASSERT_TRUE(server);
    watch("server", server);
    server->acceptNext();
    Peer peer(R"({"connect": {"port": )" + std::to_string(port) +
              R"(}, "steps": [{"checksum": true}, {"frame": "0a0b"}, {"recv_frame": true}, {"close": "fin"}]})");
    ASSERT_TRUE(waitEvents(1));
    // onRecv is set after watch and so replaces the recording version, while the recording onError
    // stays. The self:recv() at its end starts the read that meets the peer's close.
    run(R"(
        events = {}
        adopted = Protocol.create()
        watch(adopted)
        adopted:setConnection(accepted)
        adopted:enableChecksum()
        adopted.onRecv = function(self, message)
          events[#events + 1] = 'recv ' .. message:getU16()
          local reply = OutputMessage.create()
          reply:addU16(0x0d0c)
          self:send(reply)
          self:recv()
        end
        adopted:recv()
    )");
    // The reply 0x0d0c goes out low byte first, hence 0c0d.
    EXPECT_EQ(peer.finish(), (std::vector<std::string>{"frame 0c0d", "done"}));
    ASSERT_TRUE(waitEvents(2));
    // The bytes 0a 0b read low byte first are 0x0b0a, or 2826. After the end-of-file error the
    // protocol no longer holds its connection.
    EXPECT_EQ(events(), (std::vector<std::string>{"recv 2826", "error 2 End of file"}));
    EXPECT_EQ(text("adopted:isConnected()"), "false");
    EXPECT_EQ(text("adopted:getConnection()"), "nil");
    run("adopted = nil");
    server->close();
}

} // namespace
