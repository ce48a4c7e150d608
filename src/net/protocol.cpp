// Framing, sealing and opening of frames, and the protocol's connection callbacks and script events.
#include "net/protocol.h"

#include <cerrno>
#include <cstring>

#include "core/logger.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"
#include "stdext/exception.h"
#include "stdext/math.h"

namespace {

// Seals outgoing messages and opens incoming frames over one replaceable connection. Sending works
// outwards: inner size, padding and XTEA, then the checksum, then the outer size. One recv call
// takes one frame in two reads, first the 2-byte length and then the body, both collected in a
// single reused input message that is checked and passed to onRecv. The checksum and XTEA flags
// decide the layout in both directions and are read again at each step, so they should not change
// while a frame is under way. Errors and dropped frames meet in onError, which tells the script
// and then disconnects.
constexpr uint32_t kDelta = 0x9E3779B9;
// The sum after 32 additions of kDelta, kept to 32 bits: 0x9E3779B9 * 32 = 0x13C6EF3720. Changing
// kCycles or kDelta means changing this too.
constexpr uint32_t kDecryptSum = 0xC6EF3720;
constexpr int kCycles = 32;

} // namespace

void Protocol::xteaEncrypt(uint8_t* data, std::size_t size, const XteaKey& key)
{
    for(std::size_t i = 0; i + 8 <= size; i += 8) {
        uint32_t v0, v1;
        std::memcpy(&v0, data + i, 4);
        std::memcpy(&v1, data + i + 4, 4);
        uint32_t sum = 0;
        for(int cycle = 0; cycle < kCycles; ++cycle) {
            // The first half is mixed with the sum before kDelta is added and the second half with
            // the sum after; decryption relies on this order.
            v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
            sum += kDelta;
            v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        }
        std::memcpy(data + i, &v0, 4);
        std::memcpy(data + i + 4, &v1, 4);
    }
}

void Protocol::xteaDecrypt(uint8_t* data, std::size_t size, const XteaKey& key)
{
    for(std::size_t i = 0; i + 8 <= size; i += 8) {
        uint32_t v0, v1;
        std::memcpy(&v0, data + i, 4);
        std::memcpy(&v1, data + i + 4, 4);
        uint32_t sum = kDecryptSum;
        for(int cycle = 0; cycle < kCycles; ++cycle) {
            // Encryption run backwards: v1 was changed last, so it is restored first, while v0 and
            // the sum still have the values it was mixed with.
            v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
            sum -= kDelta;
            v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        }
        std::memcpy(data + i, &v0, 4);
        std::memcpy(data + i + 4, &v1, 4);
    }
}

Protocol::FrameCheck Protocol::checkFrame(InputMessage& message, bool checksum, bool xtea, const XteaKey& key)
{
    // Short frames are found before any read, so nothing here throws.
    if(checksum) {
        if(message.getUnreadSize() < 4)
            return FrameCheck::Eof;
        if(!message.readChecksum())
            return FrameCheck::InvalidChecksum;
    }
    if(xtea) {
        const int size = message.getUnreadSize();
        if(size % 8 != 0)
            return FrameCheck::InvalidEncrypted;
        // Zero passes the test for multiples of 8, so an empty block is caught here, before the
        // size is cast to unsigned.
        if(size <= 0)
            return FrameCheck::Eof;
        xteaDecrypt(message.m_buffer + message.m_readPos, static_cast<std::size_t>(size), key);
        const uint16_t inner = message.getU16();
        // The sum is made in int, so a garbage length of 65,535 cannot wrap. With size 16 and
        // inner length 9, 11 bytes are used and the 5 bytes of padding are cut.
        if(inner + 2 > size)
            return FrameCheck::InvalidDecrypted;
        // The padding is cut off: exactly the payload stays unread.
        message.m_messageSize -= static_cast<uint32_t>(size - (inner + 2));
    }
    return FrameCheck::Ok;
}

// Every recv resets this one message, so a receiver that keeps the pointer finds its contents
// replaced by the next frame.
Protocol::Protocol() : m_inputMessage(new InputMessage) {}

Protocol::~Protocol()
{
    disconnect();
}

void Protocol::connect(const std::string& host, uint16_t port)
{
    // The connection it replaces is closed, so its callbacks cannot reach this protocol later.
    disconnect();
    m_connection = ConnectionPtr(new Connection);
    // Installed before connecting starts, so that a failed attempt is reported too.
    installErrorCallback();
    ProtocolPtr self(this);
    m_connection->connect(host, port, [self] { self->onConnect(); });
}

void Protocol::disconnect()
{
    if(!m_connection)
        return;
    const ConnectionPtr connection = std::move(m_connection);
    // The member is empty before close runs, so a nested disconnect returns at once; the local
    // pointer keeps the connection alive until close is done.
    m_connection = nullptr;
    connection->close();
}

bool Protocol::isConnected()
{
    return m_connection && m_connection->isConnected();
}

bool Protocol::isConnecting()
{
    return m_connection && m_connection->isConnecting();
}

ConnectionPtr Protocol::getConnection()
{
    return m_connection;
}

void Protocol::setConnection(const ConnectionPtr& connection)
{
    // The replaced connection is only detached from onError, not closed. Null is accepted and
    // leaves the protocol without a connection.
    if(m_connection && m_connection != connection)
        m_connection->setErrorCallback(nullptr);
    m_connection = connection;
    // An adopted connection reports its errors here, like one this protocol opened.
    if(m_connection)
        installErrorCallback();
}

void Protocol::installErrorCallback()
{
    ProtocolPtr self(this);
    m_connection->setErrorCallback([self](const boost::system::error_code& error) { self->onError(error); });
}

void Protocol::generateXteaKey()
{
    if(!stdext::os_random_bytes(m_xteaKey.data(), sizeof(m_xteaKey)))
        throw stdext::exception(std::strerror(errno));
}

void Protocol::send(const OutputMessagePtr& outputMessage)
{
    if(!outputMessage)
        return;
    OutputMessage& message = *outputMessage;
    if(m_xteaEncryptionEnabled) {
        // The inner size is written before the padding, so the receiver can tell the two apart. A
        // 9-byte payload becomes 11 bytes, gets 5 of padding and is encrypted as 16.
        message.writeMessageSize();
        const uint32_t block = message.getMessageSize();
        if(block % 8 != 0)
            message.addPaddingBytes(static_cast<int>(8 - block % 8));
        xteaEncrypt(message.m_buffer + message.m_headerPos, message.getFrameSize(), m_xteaKey);
    }
    // The checksum covers the encrypted bytes, which lets the receiver test it before decrypting.
    // The 16 bytes above become 20, and the outer size then holds 20 in a 22-byte frame.
    if(m_checksumEnabled)
        message.writeChecksum();
    message.writeMessageSize();
    if(m_connection)
        m_connection->write(message.getHeaderBuffer(), message.getFrameSize());
    // The caller's message comes back empty, even when there was no connection to write to.
    message.reset();
}

void Protocol::recv()
{
    m_inputMessage->reset();
    // The payload starts at offset 8 whatever the options: with both on the frame begins at 0,
    // with neither at 6.
    m_inputMessage->setHeaderSize(
        static_cast<uint16_t>(2 + (m_checksumEnabled ? 4 : 0) + (m_xteaEncryptionEnabled ? 2 : 0)));
    if(!m_connection)
        return;
    ProtocolPtr self(this);
    m_connection->read(2, [self](uint8_t* buffer, std::size_t size) { self->internalRecvHeader(buffer, size); });
}

void Protocol::internalRecvHeader(uint8_t* buffer, std::size_t size)
{
    m_inputMessage->fillBuffer(buffer, size);
    // Reading the length moves the read position past it, which is where the body is appended
    // next. With both options on, the largest body is 65,534 bytes and ends exactly at the
    // buffer's end.
    const uint16_t length = m_inputMessage->getU16();
    // Refused before the body is read: it could not fit behind the headers.
    if(length > maxBodySize(m_checksumEnabled, m_xteaEncryptionEnabled)) {
        QV_TRACE_ERROR("InputMessage max buffer size reached");
        dropFrame(boost::system::errc::message_size);
        return;
    }
    if(!m_connection)
        return;
    ProtocolPtr self(this);
    m_connection->read(length, [self](uint8_t* data, std::size_t count) { self->internalRecvData(data, count); });
}

void Protocol::internalRecvData(uint8_t* buffer, std::size_t size)
{
    // A late body is only logged; onError is not called for it.
    if(!m_connection || !m_connection->isConnected()) {
        QV_TRACE_ERROR("received data while disconnected");
        return;
    }
    try {
        m_inputMessage->fillBuffer(buffer, size);
    } catch(const stdext::exception& e) {
        QV_TRACE_ERROR(e.what());
        dropFrame(boost::system::errc::message_size);
        return;
    }
    // Only Ok returns from inside the switch; every other result breaks out to the shared
    // dropFrame below.
    switch(checkFrame(*m_inputMessage, m_checksumEnabled, m_xteaEncryptionEnabled, m_xteaKey)) {
    case FrameCheck::Ok:
        onRecv(m_inputMessage);
        return;
    case FrameCheck::Eof:
        QV_TRACE_ERROR("InputMessage eof reached");
        break;
    case FrameCheck::InvalidChecksum:
        QV_TRACE_ERROR("got a network message with invalid checksum");
        break;
    case FrameCheck::InvalidEncrypted:
        QV_TRACE_ERROR("invalid encrypted network message");
        QV_TRACE_ERROR("failed to decrypt message");
        break;
    case FrameCheck::InvalidDecrypted:
        QV_TRACE_ERROR("invalid decrypted network message");
        QV_TRACE_ERROR("failed to decrypt message");
        break;
    }
    dropFrame(boost::system::errc::bad_message);
}

void Protocol::dropFrame(boost::system::errc::errc_t error)
{
    // This is a virtual call: the disconnect comes from the base onError, so an override has to
    // call it to keep that effect.
    onError(make_error_code(error));
}

void Protocol::onConnect()
{
    callLuaField("onConnect");
}

void Protocol::onRecv(const InputMessagePtr& inputMessage)
{
    callLuaField("onRecv", inputMessage);
}

void Protocol::onError(const boost::system::error_code& error)
{
    callLuaField("onError", error.message(), error.value());
    disconnect();
}
