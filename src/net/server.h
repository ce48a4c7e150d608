// A listening TCP socket for scripts: each accepted connection is handed to the script field "onAccept".
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>

#include "lua/luaobject.h"
#include "net/declarations.h"

class Server : public LuaObject {
public:
    // Listens on every IPv4 address at the port; null, with the reason logged, when that fails.
    static ServerPtr create(int port);

    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool isOpen() const { return m_isOpen; }
    void close();
    void acceptNext();

private:
    Server();
    void onAccept(const ConnectionPtr& connection, const boost::system::error_code& error);

    bool m_isOpen = true;
    boost::asio::ip::tcp::acceptor m_acceptor;
};
