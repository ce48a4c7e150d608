// Opening the listening socket, accepting one connection per call, and closing.
#include "net/server.h"

#include "core/logger.h"
#include "net/connection.h"
#include "stdext/exception.h"

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

// Owns a listening socket and hands its connections to a script. Instances come from create, which
// returns one only once it is listening. Each acceptNext call waits for a single connection, so
// the script calls it again for the next, and the pending handler holds both the server and the
// new connection.
Server::Server() : m_acceptor(g_ioContext) {}

Server::~Server()
{
    error_code ignored;
    m_acceptor.close(ignored);
}

ServerPtr Server::create(int port)
{
    ServerPtr server(new Server);
    tcp::acceptor& acceptor = server->m_acceptor;
    const tcp::endpoint endpoint(asio::ip::address_v4::any(), static_cast<uint16_t>(port));
    error_code error;
    acceptor.open(endpoint.protocol(), error);
    // Address reuse has to be set before bind to affect it. Each step runs only if the ones before
    // it succeeded, so the first error is the one logged.
    if(!error)
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if(!error)
        acceptor.bind(endpoint, error);
    if(!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if(error) {
        g_logger.error(stdext::format("Failed to initialize server: %s", error.message()));
        return nullptr;
    }
    return server;
}

void Server::close()
{
    m_isOpen = false;
    if(!m_acceptor.is_open())
        return;
    error_code error;
    // Pending accepts finish with an abort error, so onAccept still runs for them.
    m_acceptor.cancel(error);
    if(!error)
        m_acceptor.close(error);
    if(error)
        throw stdext::exception(error.message());
}

void Server::acceptNext()
{
    ConnectionPtr connection(new Connection);
    ServerPtr self(this);
    m_acceptor.async_accept(connection->beginAccept(),
                            [self, connection](const error_code& error) { self->onAccept(connection, error); });
}

void Server::onAccept(const ConnectionPtr& connection, const error_code& error)
{
    // Settled before the script sees the connection. The script is called on failure too and tells
    // the cases apart by the error value, 0 meaning success.
    connection->endAccept(!error);
    // Nothing leaves the handler: a throwing script call is logged and the loop goes on.
    try {
        callLuaField("onAccept", connection, error.message(), error.value());
    } catch(const std::exception& e) {
        g_logger.error(stdext::format("network handler failed: %s", e.what()));
    }
}
