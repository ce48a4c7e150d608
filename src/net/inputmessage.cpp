// Reading received frames: strings, scaled numbers, the checksum and the login's RSA block.
#include "net/inputmessage.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/crypt.h"
#include "stdext/exception.h"
#include "stdext/math.h"

// Holds a received frame in a fixed buffer and reads values from it in sequence. m_headerPos marks
// the start of the frame, m_messageSize its length and m_readPos the next byte to read.
static_assert(std::endian::native == std::endian::little, "the wire's integers are read in place");

void InputMessage::throwEof()
{
    throw stdext::exception("InputMessage eof reached");
}

void InputMessage::reset()
{
    m_headerPos = MAX_HEADER_SIZE;
    m_readPos = MAX_HEADER_SIZE;
    m_messageSize = 0;
}

void InputMessage::setBuffer(const std::string& buffer)
{
    if(buffer.size() + MAX_HEADER_SIZE > BUFFER_MAXSIZE)
        throw stdext::exception("InputMessage max buffer size reached");
    std::memcpy(m_buffer + MAX_HEADER_SIZE, buffer.data(), buffer.size());
    m_headerPos = MAX_HEADER_SIZE;
    m_readPos = MAX_HEADER_SIZE;
    m_messageSize = static_cast<uint32_t>(buffer.size());
}

std::string InputMessage::getBuffer() const
{
    const uint32_t size = std::min(m_messageSize, BUFFER_MAXSIZE - m_headerPos);
    return std::string(reinterpret_cast<const char*>(m_buffer + m_headerPos), size);
}

void InputMessage::fillBuffer(const uint8_t* buffer, std::size_t size)
{
    // The frame must stay inside the buffer and its size inside 16 bits.
    if(size > BUFFER_MAXSIZE || m_readPos + size > BUFFER_MAXSIZE ||
       m_headerPos + m_messageSize + size > BUFFER_MAXSIZE || m_messageSize + size > 0xFFFF)
        throw stdext::exception("InputMessage max buffer size reached");
    // The read position stays put, so these bytes can be read next. Another fill must wait until
    // they have been read, or it overwrites them.
    std::memcpy(m_buffer + m_readPos, buffer, size);
    m_messageSize += static_cast<uint32_t>(size);
}

double InputMessage::getDouble()
{
    // Both fields are checked together, so a short message keeps its position.
    checkRead(5);
    const uint8_t precision = getU8();
    const uint32_t value = getU32();
    // The unsigned subtraction wraps for values below the centre. With precision 2, 2147483797
    // becomes 150 and the result is 1.5.
    const int32_t centred = static_cast<int32_t>(value - 2147483647u);
    return static_cast<double>(centred) / std::pow(10.0, precision);
}

bool InputMessage::decryptRsa(int size)
{
    if(size < 0)
        throwEof();
    checkRead(static_cast<uint32_t>(size));
    if(!g_crypt.rsaDecrypt(m_buffer + m_readPos, size))
        return false;
    // The decrypted block must begin with a zero byte; reading it also moves on to the payload.
    return getU8() == 0;
}

bool InputMessage::readChecksum()
{
    const uint32_t checksum = getU32();
    // getU32() has already stepped over the checksum, so it isn't part of the sum: a frame of 20
    // bytes with the checksum first leaves 16.
    const uint32_t unread = m_messageSize + m_headerPos - m_readPos;
    return checksum == stdext::adler32(m_buffer + m_readPos, unread);
}
