// The text connection's calls and its script events "onConnect", "onRecv" and "onError".
#include "net/protocolhttp.h"

#include "net/connection.h"

// Passes unframed text between a script and one connection. Connecting replaces the earlier
// connection, and the callbacks hold a pointer to this object for as long as the connection keeps
// them. Each recv call asks for one block, and errors reach the script before the connection is
// closed.
ProtocolHttp::~ProtocolHttp()
{
    disconnect();
}

void ProtocolHttp::connect(const std::string& host, uint16_t port)
{
    // The connection it replaces is closed, so its callbacks cannot reach this object later.
    disconnect();
    m_connection = ConnectionPtr(new Connection);
    ProtocolHttpPtr self(this);
    // Set before connect, so a failed attempt also reaches the script.
    m_connection->setErrorCallback([self](const boost::system::error_code& error) { self->onError(error); });
    m_connection->connect(host, port, [self] { self->onConnect(); });
}

void ProtocolHttp::disconnect()
{
    if(!m_connection)
        return;
    const ConnectionPtr connection = std::move(m_connection);
    // Cleared before close, so a nested disconnect finds nothing left to do.
    m_connection = nullptr;
    connection->close();
}

void ProtocolHttp::send(const std::string& text)
{
    if(m_connection)
        m_connection->write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void ProtocolHttp::recv()
{
    if(!m_connection)
        return;
    ProtocolHttpPtr self(this);
    // The read ends at an empty line, so text after it needs another recv.
    m_connection->readUntil("\r\n\r\n", [self](uint8_t* buffer, std::size_t size) { self->onRecv(buffer, size); });
}

void ProtocolHttp::onConnect()
{
    callLuaField("onConnect");
}

void ProtocolHttp::onRecv(uint8_t* buffer, std::size_t size)
{
    callLuaField("onRecv", std::string(reinterpret_cast<const char*>(buffer), size));
}

void ProtocolHttp::onError(const boost::system::error_code& error)
{
    callLuaField("onError", error.message(), error.value());
    disconnect();
}
