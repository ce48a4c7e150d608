// Fuzzes the received-message reads: the input is a message and a list of reads run on it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/inputmessage.h"
#include "stdext/exception.h"

namespace {

// Input: u16 message length, the message, then one byte per read (some followed by a u16 argument).
struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool more() const { return pos < size; }
    uint8_t u8() { return pos < size ? data[pos++] : 0; }
    uint16_t u16()
    {
        const uint16_t low = u8();
        return static_cast<uint16_t>(low | u8() << 8);
    }
};

void run(InputMessage& message, uint8_t op, Input& in)
{
    switch(op % 17) {
    case 0:
        message.getU8();
        break;
    case 1:
        message.getU16();
        break;
    case 2:
        message.getU32();
        break;
    case 3:
        message.getU64();
        break;
    case 4:
        message.getString();
        break;
    case 5:
        message.peekU8();
        break;
    case 6:
        message.peekU16();
        break;
    case 7:
        message.peekU32();
        break;
    case 8:
        message.peekU64();
        break;
    case 9:
        message.getDouble();
        break;
    case 10:
        message.skipBytes(in.u16());
        break;
    case 11:
        message.readChecksum();
        break;
    case 12:
        if(message.getBuffer().size() > InputMessage::BUFFER_MAXSIZE)
            std::abort();
        break;
    case 13:
        message.setHeaderSize(static_cast<uint16_t>(2 + in.u8() % 7));
        break;
    case 14: {
        // Received bytes appended as the framing does: taken from the rest of the input.
        const size_t n = std::min<size_t>(in.u16(), in.size - in.pos);
        message.fillBuffer(in.data + in.pos, n);
        in.pos += n;
        break;
    }
    case 15:
        message.reset();
        break;
    default:
        if(message.eof() != (message.getReadSize() >= message.getMessageSize()))
            std::abort();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static InputMessage message;
    Input in{data, size};
    const size_t length = std::min<size_t>(in.u16(), size - in.pos);
    try {
        message.setBuffer(std::string(reinterpret_cast<const char*>(data + in.pos), length));
    } catch(const stdext::exception&) {
        return 0;
    }
    in.pos += length;
    while(in.more()) {
        const uint8_t op = in.u8();
        try {
            run(message, op, in);
        } catch(const stdext::exception&) {
        }
    }
    return 0;
}
