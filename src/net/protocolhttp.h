// A text connection for scripts: raw text out, and blocks up to a blank line in.
#pragma once

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>

#include "lua/luaobject.h"
#include "net/declarations.h"

class ProtocolHttp : public LuaObject {
public:
    ProtocolHttp() = default;
    ~ProtocolHttp() override;
    ProtocolHttp(const ProtocolHttp&) = delete;
    ProtocolHttp& operator=(const ProtocolHttp&) = delete;

    void connect(const std::string& host, uint16_t port);
    void disconnect();
    void send(const std::string& text);
    void recv();

private:
    void onConnect();
    void onRecv(uint8_t* buffer, std::size_t size);
    void onError(const boost::system::error_code& error);

    ConnectionPtr m_connection;
};
