// A received frame in a fixed buffer: bounds-checked little-endian reads from the read position.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lua/luaobject.h"
#include "net/declarations.h"

class InputMessage : public LuaObject {
public:
    static constexpr uint32_t BUFFER_MAXSIZE = 65536;
    static constexpr uint32_t MAX_HEADER_SIZE = 8;

    InputMessage() { reset(); }

    void reset();
    void setBuffer(const std::string& buffer);
    std::string getBuffer() const;
    // Unchecked, and the position wraps at 16 bits: the next read refuses a position outside the frame.
    void skipBytes(uint16_t bytes) { m_readPos = static_cast<uint16_t>(m_readPos + bytes); }
    // The frame begins n bytes before the payload; header and read position move there.
    void setHeaderSize(uint16_t size) { m_headerPos = m_readPos = static_cast<uint16_t>(MAX_HEADER_SIZE - size); }
    // Appends received bytes at the read position; the read position stays.
    void fillBuffer(const uint8_t* buffer, std::size_t size);

    uint8_t getU8()
    {
        checkRead(1);
        return m_buffer[m_readPos++];
    }
    uint16_t getU16() { return get<uint16_t>(); }
    uint32_t getU32() { return get<uint32_t>(); }
    uint64_t getU64() { return get<uint64_t>(); }
    std::string getString()
    {
        const uint16_t length = getU16();
        checkRead(length);
        const char* text = reinterpret_cast<const char*>(m_buffer + m_readPos);
        m_readPos += length;
        return std::string(text, length);
    }
    double getDouble();

    uint8_t peekU8() { return peek<uint8_t>(); }
    uint16_t peekU16() { return peek<uint16_t>(); }
    uint32_t peekU32() { return peek<uint32_t>(); }
    uint64_t peekU64() { return peek<uint64_t>(); }

    bool decryptRsa(int size);
    bool readChecksum();

    // The parser's bookmark: where a script that read ahead is put back.
    uint32_t getReadPos() const { return m_readPos; }
    void setReadPos(uint32_t position) { m_readPos = position; }

    int getReadSize() const { return static_cast<int>(m_readPos) - static_cast<int>(m_headerPos); }
    int getUnreadSize() const { return static_cast<int>(m_messageSize + m_headerPos) - static_cast<int>(m_readPos); }
    int getMessageSize() const { return static_cast<int>(m_messageSize); }
    bool eof() const { return getReadSize() >= static_cast<int>(m_messageSize); }

private:
    // The framing opens and seals frames in place.
    friend class Protocol;

    // The byte order of the wire is the machine's: both are little-endian on the platforms we build for.
    template<typename T>
    T get()
    {
        checkRead(sizeof(T));
        T value;
        std::memcpy(&value, m_buffer + m_readPos, sizeof(T));
        m_readPos += sizeof(T);
        return value;
    }
    template<typename T>
    T peek()
    {
        checkRead(sizeof(T));
        T value;
        std::memcpy(&value, m_buffer + m_readPos, sizeof(T));
        return value;
    }
    // One test in wide arithmetic: a read position below the header wraps to a huge offset and fails as
    // one past the end does, and the frame's end is held to the buffer's.
    void checkRead(uint32_t bytes) const
    {
        const uint64_t offset = static_cast<uint32_t>(m_readPos - m_headerPos);
        const uint32_t limit = std::min(m_messageSize, BUFFER_MAXSIZE - m_headerPos);
        if(offset + bytes > limit)
            throwEof();
    }
    [[noreturn]] static void throwEof();

    // 32 bits wide: a position at the very end of the buffer is 65,536.
    uint32_t m_headerPos;
    uint32_t m_readPos;
    uint32_t m_messageSize;
    uint8_t m_buffer[BUFFER_MAXSIZE];
};
