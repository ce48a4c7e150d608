// The connection's asynchronous operations and their completion handlers, run inside Connection::poll.
#include "net/connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

#include "core/logger.h"
#include "stdext/time.h"

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

// Takes one socket through resolving, connecting, reading, writing and closing as a chain of
// asynchronous steps on g_ioContext. Each pending handler holds a ConnectionPtr that keeps the
// object alive, and flags and serial numbers tell it whether its work is still wanted. read() and
// readUntil() share pumpRead() and deliver() over one input buffer, while write() gathers a batch
// that onCanWrite() or onWrite() sends. Failures meet in handleError(), which reports them and
// then closes; close() may linger to get the last batch out.
int Connection::s_timeoutMillis = 30000;

namespace {

bool aborted(const error_code& error)
{
    return error == asio::error::operation_aborted;
}

} // namespace

Connection::Connection()
    : m_readTimer(g_ioContext), m_writeTimer(g_ioContext), m_resolver(g_ioContext), m_socket(g_ioContext),
      m_input(new uint8_t[INPUT_BUFFER_SIZE]), m_lastActivity(stdext::micros())
{
}

Connection::~Connection()
{
    // No handler is pending any more (each holds a reference), so there is nothing left to send.
    m_connected = m_connecting = m_lingering = false;
    // Freeing a vector leaves its bytes in memory, so a batch that was never sent is wiped as
    // well.
    if(m_outputBuffer)
        wipe(*m_outputBuffer);
    closeSocket();
}

void Connection::poll()
{
    // A context that ran out of work counts as stopped and would run no further handlers until it
    // is restarted.
    if(g_ioContext.stopped())
        g_ioContext.restart();
    g_ioContext.poll();
}

void Connection::terminate()
{
    g_ioContext.stop();
    s_outputPool.clear();
}

template<typename F>
void Connection::guarded(F&& body)
{
    // An exception that left a handler would pass through g_ioContext.poll() into the caller of
    // Connection::poll().
    try {
        body();
    } catch(const std::exception& e) {
        g_logger.error(stdext::format("network handler failed: %s", e.what()));
        handleError(make_error_code(boost::system::errc::protocol_error));
    }
}

void Connection::connect(const std::string& host, uint16_t port, const std::function<void()>& connectCallback)
{
    m_error.clear();
    m_connecting = true;
    m_connected = false;
    m_connectCallback = connectCallback;
    ConnectionPtr self(this);
    m_resolver.async_resolve(host, std::to_string(port), tcp::resolver::address_configured,
                             [self](const error_code& error, const tcp::resolver::results_type& results) {
                                 self->onResolve(error, results);
                             });
    // Resolving and connecting are timed separately: onResolve() cancels this timer and
    // internalConnect() arms it again, so with the default both steps together may take up to 60
    // seconds.
    armReadTimer(s_timeoutMillis);
}

void Connection::onResolve(const error_code& error, const tcp::resolver::results_type& results)
{
    cancelReadTimer();
    // A resolution that finished just before a close still comes back successful.
    if(aborted(error) || !m_connecting)
        return;
    // Only the first resolved address is tried; the others are no fallback.
    guarded([&] {
        if(error)
            handleError(error);
        else
            internalConnect(*results.begin());
    });
}

void Connection::internalConnect(const tcp::endpoint& endpoint)
{
    if(!m_socket.is_open())
        m_socket.open(endpoint.protocol());
    ConnectionPtr self(this);
    m_socket.async_connect(endpoint, [self](const error_code& error) { self->onConnect(error); });
    armReadTimer(s_timeoutMillis);
}

void Connection::onConnect(const error_code& error)
{
    cancelReadTimer();
    m_lastActivity = stdext::micros();
    if(aborted(error) || !m_connecting)
        return;
    guarded([&] {
        if(error) {
            handleError(error);
        } else {
            // Set before the callback runs, because read() and write() return at once on a
            // connection that is not connected.
            m_connected = true;
            // Without it a batch waits for the peer's acknowledgement; the connection works either way.
            error_code ignored;
            m_socket.set_option(tcp::no_delay(true), ignored);
            m_connecting = false;
            if(m_connectCallback) {
                // The callback may call close(), which clears m_connectCallback; the copy keeps
                // the running function alive.
                const auto callback = m_connectCallback;
                callback();
            }
        }
    });
    m_connecting = false;
}

void Connection::close()
{
    if(!m_connected && !m_connecting)
        return;
    // Worked out before the flags are cleared. Only an error-free connection with a batch waiting
    // or in flight lingers; otherwise the socket closes at once.
    const bool flush = m_connected && !m_error && (m_outputBuffer || m_writesInFlight > 0);
    m_connected = false;
    m_connecting = false;
    m_connectCallback = nullptr;
    m_errorCallback = nullptr;
    m_recvCallback = nullptr;
    m_readKind = ReadKind::None;
    // Makes a delivery or error that is already posted stale, even if the object is connected
    // again before it runs.
    ++m_readSerial;
    m_resolver.cancel();
    cancelReadTimer();
    if(!flush) {
        closeSocket();
        return;
    }
    // Closing a socket with unread input resets the connection and can lose the batch on its way: the
    // batch goes first, the input is drained, and the socket closes once the peer has closed too.
    m_lingering = true;
    // With the default timeout the linger lasts at most 2000 ms; a timeout of 500 shortens it to
    // 500.
    armReadTimer(std::min(LINGER_MILLIS, s_timeoutMillis), true);
    // If a write is still in flight, its completion sends the waiting batch through lingerStep()
    // instead.
    if(m_outputBuffer && m_writesInFlight == 0)
        internalWrite();
    // A read already running goes on to drain through onReadSome(). A second one beside it would
    // write into the same buffer.
    if(!m_reading)
        lingerRead();
}

void Connection::lingerRead()
{
    m_inputBegin = m_inputEnd = 0;
    m_reading = true;
    ConnectionPtr self(this);
    m_socket.async_read_some(asio::buffer(m_input.get(), INPUT_BUFFER_SIZE),
                             [self](const error_code& error, std::size_t bytes) { self->onReadSome(error, bytes); });
}

void Connection::lingerStep()
{
    if(m_writesInFlight > 0 || m_sendShut)
        return;
    if(m_outputBuffer) {
        internalWrite();
        return;
    }
    error_code ignored;
    // Only the sending side is shut, which tells the peer that nothing more follows while its
    // remaining input can still be drained.
    m_socket.shutdown(tcp::socket::shutdown_send, ignored);
    m_sendShut = true;
}

void Connection::closeSocket()
{
    m_lingering = false;
    cancelReadTimer();
    // A timer handler that is already queued can't be cancelled, but the changed serial makes it
    // return without acting.
    ++m_writeTimerSerial;
    m_writeTimer.cancel();
    error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    // Pending operations complete with operation_aborted, which their handlers ignore, apart from
    // onWrite() wiping its buffer first. Errors don't matter here, as the socket may never have
    // been open.
    m_socket.close(ignored);
}

void Connection::write(const uint8_t* buffer, std::size_t size)
{
    if(!m_connected)
        return;
    if(!m_outputBuffer) {
        // The pool is shared by all connections without a lock, so write() has to run on the
        // thread that calls poll().
        if(s_outputPool.empty()) {
            m_outputBuffer = std::make_shared<OutputBuffer>();
        } else {
            m_outputBuffer = std::move(s_outputPool.front());
            s_outputPool.pop_front();
        }
    }
    if(!m_writePosted) {
        // Everything written until the handlers next run leaves in one socket write.
        m_writePosted = true;
        ConnectionPtr self(this);
        asio::post(g_ioContext, [self] { self->onCanWrite(); });
    }
    OutputBuffer& pending = *m_outputBuffer;
    if(pending.size() + size > pending.capacity()) {
        // Grown by hand, so the storage it leaves holds no copy of what was written.
        OutputBuffer grown;
        // At least doubles the capacity, so many small writes cause few copies: 50 bytes pending
        // in a capacity of 64 plus 30 new ones reserve 128.
        grown.reserve(std::max(pending.size() + size, 2 * pending.capacity()));
        grown.assign(pending.begin(), pending.end());
        // Must come before the swap, after which grown owns the old storage and frees it.
        wipe(pending);
        pending.swap(grown);
    }
    pending.insert(pending.end(), buffer, buffer + size);
}

void Connection::onCanWrite()
{
    // Cleared before the checks, so that a later write() can post again even when this call sends
    // nothing.
    m_writePosted = false;
    // One socket write at a time, so batches cannot interleave; the next waits for its completion.
    if(!m_connected || m_writesInFlight > 0 || !m_outputBuffer)
        return;
    guarded([&] { internalWrite(); });
}

void Connection::internalWrite()
{
    // Callers make sure that a batch is waiting and no write is in flight. Moving it out lets
    // write() start a new batch, while the handler's copy of the pointer keeps the bytes in place
    // until the socket is done with them.
    OutputBufferPtr buffer = std::move(m_outputBuffer);
    m_outputBuffer = nullptr;
    ++m_writesInFlight;
    ++m_socketWrites;
    ConnectionPtr self(this);
    asio::async_write(m_socket, asio::buffer(*buffer),
                      [self, buffer](const error_code& error, std::size_t) { self->onWrite(error, buffer); });
    armWriteTimer();
}

void Connection::onWrite(const error_code& error, const OutputBufferPtr& buffer)
{
    --m_writesInFlight;
    // What was sent may be a secret (a login in clear): nothing of it stays in memory.
    wipe(*buffer);
    if(m_writesInFlight == 0) {
        ++m_writeTimerSerial;
        m_writeTimer.cancel();
    }
    // An aborted write doesn't return its buffer to the pool; it is freed with the handler.
    if(aborted(error))
        return;
    recycle(buffer);
    if(m_lingering) {
        if(error)
            closeSocket();
        else
            lingerStep();
        return;
    }
    if(!m_connected)
        return;
    // If a handler is already posted, the next batch is left to onCanWrite(), so it can still
    // gather writes until then.
    guarded([&] {
        if(error)
            handleError(error);
        else if(m_outputBuffer && !m_writePosted)
            internalWrite();
    });
}

void Connection::wipe(OutputBuffer& buffer)
{
    // Unlike a plain memset before a free, this call is not optimized away. The size is enough,
    // since write() only appends and nothing beyond size() holds bytes that weren't wiped earlier.
    OPENSSL_cleanse(buffer.data(), buffer.size());
}

bool Connection::poolHolds(const std::string& bytes)
{
    // The whole storage of each buffer, used or not: what was once written there.
    for(const OutputBufferPtr& buffer : s_outputPool) {
        const uint8_t* begin = buffer->data();
        const uint8_t* end = begin + buffer->capacity();
        if(std::search(begin, end, bytes.begin(), bytes.end()) != end)
            return true;
    }
    return false;
}

void Connection::recycle(OutputBufferPtr buffer)
{
    // Bounds the pool to 16 buffers of 65536 bytes, 1 MiB in all. The buffer must arrive wiped,
    // because clear() leaves its bytes in the storage.
    if(s_outputPool.size() >= POOL_MAX_BUFFERS || buffer->capacity() > POOL_MAX_BUFFER_SIZE)
        return;
    buffer->clear();
    s_outputPool.push_back(std::move(buffer));
}

void Connection::read(std::size_t bytes, const RecvCallback& callback)
{
    if(!m_connected)
        return;
    m_recvCallback = callback;
    m_readKind = ReadKind::Exact;
    m_readBytes = bytes;
    ++m_readSerial;
    armReadTimer(s_timeoutMillis);
    // During a callback the input it was given is not yet consumed, so pumping now could move it
    // or deliver it twice. deliver() pumps once the callback has returned.
    if(!m_delivering)
        pumpRead();
}

void Connection::readUntil(const std::string& delimiter, const RecvCallback& callback)
{
    if(!m_connected)
        return;
    m_recvCallback = callback;
    m_readKind = ReadKind::Until;
    m_delimiter = delimiter;
    ++m_readSerial;
    armReadTimer(s_timeoutMillis);
    if(!m_delivering)
        pumpRead();
}

void Connection::pumpRead()
{
    // While a socket read is running there is nothing to start; onReadSome() calls this again when
    // it ends.
    if(m_readKind == ReadKind::None || m_reading || !m_connected)
        return;
    const std::size_t buffered = m_inputEnd - m_inputBegin;
    bool complete = false;
    if(m_readKind == ReadKind::Exact) {
        // More than the buffer holds could never become complete, so the request fails instead of
        // waiting for the timeout.
        if(m_readBytes > INPUT_BUFFER_SIZE) {
            postError(boost::system::errc::message_size);
            return;
        }
        complete = buffered >= m_readBytes;
    } else {
        const std::string_view input(reinterpret_cast<const char*>(m_input.get() + m_inputBegin), buffered);
        const std::size_t found = m_delimiter.empty() ? 0 : input.find(m_delimiter);
        if(found != std::string_view::npos) {
            // The delimiter is part of what is delivered. With "ab;cd" buffered and ";" as
            // delimiter, found is 2 and m_readBytes 3, and "cd" stays for the next read. An empty
            // delimiter completes at once with 0 bytes.
            m_readBytes = found + m_delimiter.size();
            complete = true;
        } else if(buffered == INPUT_BUFFER_SIZE) {
            postError(boost::system::errc::message_size);
            return;
        }
    }
    if(complete) {
        // Delivered from a handler of its own: never inside read(), and never nested in a callback.
        const int serial = m_readSerial;
        ConnectionPtr self(this);
        asio::post(g_ioContext, [self, serial] { self->deliver(serial); });
        return;
    }
    // Room at the end of the buffer for what the read still needs.
    if(m_inputBegin > 0 && (m_inputEnd == INPUT_BUFFER_SIZE ||
                            (m_readKind == ReadKind::Exact && m_inputBegin + m_readBytes > INPUT_BUFFER_SIZE))) {
        // With 1000 bytes buffered from offset 60000 and 10000 wanted, 70000 would pass the end at
        // 65536, so the 1000 bytes move to the front. The ranges may overlap, hence memmove.
        std::memmove(m_input.get(), m_input.get() + m_inputBegin, buffered);
        m_inputBegin = 0;
        m_inputEnd = buffered;
    }
    m_reading = true;
    ConnectionPtr self(this);
    m_socket.async_read_some(asio::buffer(m_input.get() + m_inputEnd, INPUT_BUFFER_SIZE - m_inputEnd),
                             [self](const error_code& error, std::size_t bytes) { self->onReadSome(error, bytes); });
}

void Connection::onReadSome(const error_code& error, std::size_t bytes)
{
    m_reading = false;
    if(aborted(error))
        return;
    m_lastActivity = stdext::micros();
    if(m_lingering) {
        // Input after the close is drained and dropped; the peer's close ends the linger.
        if(error)
            closeSocket();
        else
            lingerRead();
        return;
    }
    if(!m_connected)
        return;
    // The peer's close also arrives here, as an end-of-file error, and so reaches the error
    // callback.
    if(error) {
        cancelReadTimer();
        guarded([&] { handleError(error); });
        return;
    }
    m_inputEnd += bytes;
    guarded([&] { pumpRead(); });
}

void Connection::deliver(int readSerial)
{
    if(!m_connected || readSerial != m_readSerial || m_readKind == ReadKind::None)
        return;
    cancelReadTimer();
    m_lastActivity = stdext::micros();
    const std::size_t bytes = m_readBytes;
    // Cleared before the callback, so a read it requests isn't wiped out afterwards.
    m_readKind = ReadKind::None;
    // Copied because a read() inside the callback replaces m_recvCallback while it is still
    // running.
    const RecvCallback callback = m_recvCallback;
    m_delivering = true;
    guarded([&] {
        if(callback)
            callback(m_input.get() + m_inputBegin, bytes);
    });
    m_delivering = false;
    // The bytes count as consumed only now, even if the callback threw. The pointer it received is
    // good only during the call, since later reads reuse the space.
    m_inputBegin += bytes;
    if(m_inputBegin == m_inputEnd)
        m_inputBegin = m_inputEnd = 0;
    // Starts the read that the callback asked for, which read() and readUntil() held back.
    guarded([&] { pumpRead(); });
}

void Connection::postError(boost::system::errc::errc_t error)
{
    const int serial = m_readSerial;
    ConnectionPtr self(this);
    // Posted so that the error callback never runs inside read() or readUntil(); a newer request
    // makes it stale.
    asio::post(g_ioContext, [self, serial, error] {
        if(self->m_connected && serial == self->m_readSerial) {
            self->cancelReadTimer();
            self->handleError(make_error_code(error));
        }
    });
}

void Connection::handleError(const error_code& error)
{
    if(aborted(error))
        return;
    // Stored before close(), which sees the error and drops unsent output instead of lingering.
    m_error = error;
    if(m_errorCallback) {
        // The callback may call close(), which clears m_errorCallback, so a copy is run; for the
        // same reason the state is tested again below.
        const ErrorCallback callback = m_errorCallback;
        try {
            callback(error);
        } catch(const std::exception& e) {
            g_logger.error(stdext::format("network handler failed: %s", e.what()));
        }
    }
    if(m_connected || m_connecting)
        close();
}

void Connection::armReadTimer(int millis, bool linger)
{
    const int serial = ++m_readTimerSerial;
    m_readTimerArmed = true;
    m_readTimer.expires_after(std::chrono::milliseconds(millis));
    ConnectionPtr self(this);
    m_readTimer.async_wait([self, serial, linger](const error_code& error) {
        if(aborted(error) || !self->m_readTimerArmed || serial != self->m_readTimerSerial)
            return;
        self->m_readTimerArmed = false;
        // close() has already cleared the callbacks when a linger runs out, so there is no one to
        // tell and the socket just closes.
        if(linger)
            self->closeSocket();
        else
            self->handleError(asio::error::timed_out);
    });
}

void Connection::cancelReadTimer()
{
    if(!m_readTimerArmed)
        return;
    m_readTimerArmed = false;
    m_readTimer.cancel();
}

void Connection::armWriteTimer()
{
    const int serial = ++m_writeTimerSerial;
    // The time covers the whole batch, not its progress: a batch still unfinished when it runs out
    // fails even if bytes are moving.
    m_writeTimer.expires_after(std::chrono::milliseconds(s_timeoutMillis));
    ConnectionPtr self(this);
    m_writeTimer.async_wait([self, serial](const error_code& error) {
        if(aborted(error) || serial != self->m_writeTimerSerial || self->m_writesInFlight == 0)
            return;
        if(self->m_lingering)
            self->closeSocket();
        else
            self->handleError(asio::error::timed_out);
    });
}

int Connection::getElapsedMillis() const
{
    if(!m_connected)
        return -1;
    // Counts from the last connect, accept, received input or delivery; writes don't reset it.
    return static_cast<int>((stdext::micros() - m_lastActivity) / 1000);
}

tcp::socket& Connection::beginAccept()
{
    m_error.clear();
    m_connecting = true;
    m_connected = false;
    // The caller gets only a reference, so it must keep this connection alive until the accept has
    // ended.
    return m_socket;
}

void Connection::endAccept(bool accepted)
{
    m_connecting = false;
    m_connected = accepted;
    m_lastActivity = stdext::micros();
    if(accepted) {
        error_code ignored;
        m_socket.set_option(tcp::no_delay(true), ignored);
    }
}

uint32_t Connection::getIp()
{
    error_code error;
    const tcp::endpoint endpoint = m_socket.remote_endpoint(error);
    asio::ip::address address = endpoint.address();
    if(!error && address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    if(error || !address.is_v4()) {
        g_logger.error("Getting remote ip");
        return 0;
    }
    // The first octet of the dotted form is the lowest byte.
    const auto bytes = address.to_v4().to_bytes();
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
