// Building outgoing frames: strings, padding, the RSA block and the checksum and size headers.
#include "net/outputmessage.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <bit>

#include "core/crypt.h"
#include "stdext/endian.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "stdext/math.h"

// Builds a frame around a payload that stays where it was written. Payload writes start at offset
// 8 and move forward, while the size and checksum headers go backwards into the 8 bytes kept free
// in front. The frame is the message size counted from the header position, so the payload must be
// complete before a header that covers it is written.
static_assert(std::endian::native == std::endian::little, "the wire's integers are written in place");

void OutputMessage::throwFull()
{
    throw stdext::exception("OutputMessage max buffer size reached");
}

void OutputMessage::reset()
{
    m_headerPos = MAX_HEADER_SIZE;
    m_writePos = MAX_HEADER_SIZE;
    m_messageSize = 0;
}

std::string OutputMessage::getBuffer() const
{
    return std::string(reinterpret_cast<const char*>(getHeaderBuffer()), getFrameSize());
}

void OutputMessage::addString(const std::string& text)
{
    if(text.size() > BUFFER_MAXSIZE)
        throw stdext::exception(stdext::format("string length > %d", BUFFER_MAXSIZE));
    // Prefix and text are checked together, so a refusal leaves the message unchanged. Passing
    // also limits the text to 65,534 bytes, which fits the 16-bit prefix.
    checkWrite(static_cast<uint32_t>(text.size()) + 2);
    addU16(static_cast<uint16_t>(text.size()));
    std::memcpy(m_buffer + m_writePos, text.data(), text.size());
    m_writePos += static_cast<uint32_t>(text.size());
    m_messageSize += static_cast<uint32_t>(text.size());
}

void OutputMessage::addPaddingBytes(int bytes, uint8_t byte)
{
    if(bytes <= 0)
        return;
    checkWrite(static_cast<uint32_t>(bytes));
    std::memset(m_buffer + m_writePos, byte, static_cast<std::size_t>(bytes));
    m_writePos += static_cast<uint32_t>(bytes);
    m_messageSize += static_cast<uint32_t>(bytes);
}

void OutputMessage::wipe(uint32_t end)
{
    // Unlike a plain memset, this call is not optimized away as a dead store.
    OPENSSL_cleanse(m_buffer, std::min(end, BUFFER_MAXSIZE));
    reset();
}

void OutputMessage::encryptRsa()
{
    const int size = g_crypt.rsaGetSize();
    // The block ends at the write position, so it must begin inside the buffer too.
    if(static_cast<int64_t>(m_messageSize) < size || static_cast<int64_t>(m_writePos) < size)
        throw stdext::exception("insufficient bytes in buffer to encrypt");
    // The last bytes written are replaced in place: with size 128 and write position 200, offsets
    // 72 to 199.
    if(!g_crypt.rsaEncrypt(m_buffer + m_writePos - size, size))
        throw stdext::exception("rsa encryption failed");
}

uint8_t* OutputMessage::prependHeader(uint32_t bytes)
{
    // An inner size, a checksum and an outer size take 2 + 4 + 2 bytes, exactly the room there is;
    // one more header throws.
    if(m_headerPos < bytes)
        throwFull();
    m_headerPos -= bytes;
    return m_buffer + m_headerPos;
}

void OutputMessage::writeChecksum()
{
    const uint32_t checksum = stdext::adler32(getHeaderBuffer(), getFrameSize());
    stdext::writeULE32(prependHeader(4), checksum);
    m_messageSize += 4;
}

void OutputMessage::writeMessageSize()
{
    const uint16_t size = static_cast<uint16_t>(m_messageSize);
    stdext::writeULE16(prependHeader(2), size);
    m_messageSize += 2;
}
