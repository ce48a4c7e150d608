// A frame being built in a fixed buffer: little-endian writes, and headers written in front of the payload.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lua/luaobject.h"
#include "net/declarations.h"

class OutputMessage : public LuaObject {
public:
    static constexpr uint32_t BUFFER_MAXSIZE = 65536;
    static constexpr uint32_t MAX_HEADER_SIZE = 8;

    OutputMessage() { reset(); }

    void reset();
    // Zeroes the buffer up to end (the farthest position the message reached) and resets it: for secrets.
    void wipe(uint32_t end);
    // The frame, cut at the end of the buffer whatever size was set.
    std::string getBuffer() const;
    const uint8_t* getHeaderBuffer() const { return m_buffer + m_headerPos; }
    std::size_t getFrameSize() const { return std::min(m_messageSize, BUFFER_MAXSIZE - m_headerPos); }

    void addU8(uint8_t value)
    {
        checkWrite(1);
        m_buffer[m_writePos] = value;
        ++m_writePos;
        ++m_messageSize;
    }
    void addU16(uint16_t value) { add(value); }
    void addU32(uint32_t value) { add(value); }
    void addU64(uint64_t value) { add(value); }
    void addString(const std::string& text);
    void addPaddingBytes(int bytes, uint8_t byte = 0);

    void encryptRsa();
    void writeChecksum();
    void writeMessageSize();

    // The setters take any value; reads of the frame stop at the end of the buffer.
    uint32_t getMessageSize() const { return m_messageSize; }
    void setMessageSize(uint16_t size) { m_messageSize = size; }
    uint32_t getWritePos() const { return m_writePos; }
    void setWritePos(uint16_t pos) { m_writePos = pos; }

private:
    // The framing opens and seals frames in place.
    friend class Protocol;

    template<typename T>
    void add(T value)
    {
        checkWrite(sizeof(T));
        std::memcpy(m_buffer + m_writePos, &value, sizeof(T));
        m_writePos += sizeof(T);
        m_messageSize += sizeof(T);
    }
    void checkWrite(uint32_t bytes) const
    {
        if(bytes > BUFFER_MAXSIZE || m_writePos + bytes > BUFFER_MAXSIZE)
            throwFull();
    }
    [[noreturn]] static void throwFull();
    // Moves the header position back over room for a header of that many bytes.
    uint8_t* prependHeader(uint32_t bytes);

    // 32 bits wide: a position at the very end of the buffer is 65,536.
    uint32_t m_headerPos;
    uint32_t m_writePos;
    uint32_t m_messageSize;
    uint8_t m_buffer[BUFFER_MAXSIZE];
};
