// g_game logged in to a loopback acceptor inside the benchmark binary, its requests read off the server side.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <cstddef>

#include "benchlua.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "scriptapi/gameapi.h"
#include "scriptapi/networkapi.h"
#include "scriptapi/protocolgameapi.h"

// As the fuzz target logs in: connected at the version, no script fields; no login conversation follows, so the
// session's messages are the benchmark's to feed. Logged out at the end.
class BenchSession {
public:
    explicit BenchSession(int version)
        : m_acceptor(g_ioContext, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0))
    {
        benchLuaUp();
        registerNetworkClasses();
        registerGameApi();
        registerProtocolGameApi();
        g_game.init();
        g_game.setClientVersion(version);
        g_game.setProtocolVersion(version);
        g_game.loginWorld("1", "pw", "World", "127.0.0.1", m_acceptor.local_endpoint().port(), "Hero", "", "");
        protocol = g_game.getProtocolGame();
        for(int i = 0; i < 100000 && !protocol->isConnected(); ++i)
            Connection::poll();
        m_acceptor.accept(m_server);
        m_server.non_blocking(true);
    }
    ~BenchSession()
    {
        g_game.cancelLogin();
        Connection::poll();
    }
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // What the client wrote leaves its connection and is read off the server's socket, so neither fills.
    void drain()
    {
        Connection::poll();
        boost::system::error_code error;
        while(m_server.available(error) > 0 && !error)
            m_server.read_some(boost::asio::buffer(m_scratch), error);
    }

    ProtocolGamePtr protocol;

private:
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::ip::tcp::socket m_server{g_ioContext};
    std::array<char, 65536> m_scratch{};
};
