// One TCP connection on the shared I/O context: resolve and connect, exact and delimited reads, coalesced writes.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lua/luaobject.h"
#include "net/declarations.h"

extern boost::asio::io_context g_ioContext;

class Connection : public LuaObject {
public:
    using ErrorCallback = std::function<void(const boost::system::error_code&)>;
    using RecvCallback = std::function<void(uint8_t*, std::size_t)>;
    using OutputBuffer = std::vector<uint8_t>;
    using OutputBufferPtr = std::shared_ptr<OutputBuffer>;

    static constexpr std::size_t INPUT_BUFFER_SIZE = 65536;
    static constexpr std::size_t POOL_MAX_BUFFERS = 16;
    static constexpr std::size_t POOL_MAX_BUFFER_SIZE = 65536;
    static constexpr int LINGER_MILLIS = 2000;

    Connection();
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs the ready completion handlers on this thread without waiting.
    static void poll();
    static void terminate();
    // Every timeout of every connection (resolve, connect, read, write), 30 s by default.
    static void setTimeout(int millis) { s_timeoutMillis = millis; }
    static int getTimeout() { return s_timeoutMillis; }
    static std::size_t getPooledBuffers() { return s_outputPool.size(); }
    // Whether the storage of a pooled buffer, used or not, holds these bytes: sent bytes must be wiped.
    static bool poolHolds(const std::string& bytes);

    void connect(const std::string& host, uint16_t port, const std::function<void()>& connectCallback);
    void close();

    void write(const uint8_t* buffer, std::size_t size);
    void read(std::size_t bytes, const RecvCallback& callback);
    void readUntil(const std::string& delimiter, const RecvCallback& callback);

    void setErrorCallback(const ErrorCallback& callback) { m_errorCallback = callback; }

    // A server accepting into this connection: connecting until the accept ends, connected if it succeeded.
    boost::asio::ip::tcp::socket& beginAccept();
    void endAccept(bool accepted);

    uint32_t getIp();
    const boost::system::error_code& getError() const { return m_error; }
    bool isConnected() const { return m_connected; }
    bool isConnecting() const { return m_connecting; }
    int getElapsedMillis() const;
    // Socket writes started by this connection: each is one coalesced batch.
    int getSocketWrites() const { return m_socketWrites; }

private:
    enum class ReadKind {
        None,
        Exact,
        Until
    };

    void onResolve(const boost::system::error_code& error, const boost::asio::ip::tcp::resolver::results_type& results);
    void internalConnect(const boost::asio::ip::tcp::endpoint& endpoint);
    void onConnect(const boost::system::error_code& error);
    void pumpRead();
    void onReadSome(const boost::system::error_code& error, std::size_t bytes);
    void deliver(int readSerial);
    void onCanWrite();
    void internalWrite();
    void onWrite(const boost::system::error_code& error, const OutputBufferPtr& buffer);
    void handleError(const boost::system::error_code& error);
    void postError(boost::system::errc::errc_t error);
    void lingerRead();
    void lingerStep();
    void closeSocket();
    void armReadTimer(int millis, bool linger = false);
    void cancelReadTimer();
    void armWriteTimer();
    // Runs a handler's body; what it throws is logged and ends the connection with a protocol error.
    template<typename F>
    void guarded(F&& body);
    static void recycle(OutputBufferPtr buffer);
    static void wipe(OutputBuffer& buffer);

    static int s_timeoutMillis;
    static std::deque<OutputBufferPtr> s_outputPool;

    std::function<void()> m_connectCallback;
    ErrorCallback m_errorCallback;
    RecvCallback m_recvCallback;
    boost::asio::steady_timer m_readTimer;
    boost::asio::steady_timer m_writeTimer;
    boost::asio::ip::tcp::resolver m_resolver;
    boost::asio::ip::tcp::socket m_socket;
    OutputBufferPtr m_outputBuffer;
    std::unique_ptr<uint8_t[]> m_input;
    std::size_t m_inputBegin = 0;
    std::size_t m_inputEnd = 0;
    bool m_connected = false;
    bool m_connecting = false;
    boost::system::error_code m_error;
    int64_t m_lastActivity;

    // The read in progress: what completes it, and whether the socket is being read for it.
    ReadKind m_readKind = ReadKind::None;
    std::size_t m_readBytes = 0;
    std::string m_delimiter;
    int m_readSerial = 0;
    bool m_reading = false;
    bool m_delivering = false;
    // A timer's handler acts only for the arming it was started by: a cancel cannot stop a handler
    // that is already queued.
    int m_readTimerSerial = 0;
    bool m_readTimerArmed = false;
    int m_writeTimerSerial = 0;
    int m_writesInFlight = 0;
    bool m_writePosted = false;
    // Closed with a batch still to send: it is sent, then the socket closes once the peer is done.
    bool m_lingering = false;
    bool m_sendShut = false;
    int m_socketWrites = 0;
};
