// Fuzzes the checks of a received frame: the first byte picks the checksum, XTEA and the first frame's size
// prefix, the rest is the frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/protocolgame.h"
#include "net/inputmessage.h"
#include "net/protocol.h"
#include "stdext/exception.h"

namespace {

const Protocol::XteaKey kKey{0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if(size < 1)
        return 0;
    static InputMessage message;
    const bool checksum = data[0] & 1;
    const bool xtea = data[0] & 2;
    const bool firstFrame = data[0] & 4;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    if(length > Protocol::maxBodySize(checksum, xtea))
        return 0;
    // As the protocol receives it: the length field, then the body behind it.
    message.reset();
    message.setHeaderSize(static_cast<uint16_t>(2 + (checksum ? 4 : 0) + (xtea ? 2 : 0)));
    const uint8_t field[2] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    message.fillBuffer(field, 2);
    message.getU16();
    // A body the buffer cannot take is dropped by the protocol before the checks.
    try {
        message.fillBuffer(body, length);
    } catch(const stdext::exception&) {
        return 0;
    }
    const int before = message.getUnreadSize();
    const Protocol::FrameCheck result = Protocol::checkFrame(message, checksum, xtea, kKey);
    switch(result) {
    case Protocol::FrameCheck::Ok: {
        // What is left is the payload, inside what arrived.
        const int payload = message.getUnreadSize();
        if(payload < 0 || payload > before)
            std::abort();
        if(xtea && payload > before - (checksum ? 4 : 0) - 2)
            std::abort();
        if(firstFrame) {
            switch(ProtocolGame::checkFirstFrame(message)) {
            case ProtocolGame::FirstFrameCheck::Ok:
                // Exactly what the prefix announced is left.
                if(message.getUnreadSize() != payload - 2)
                    std::abort();
                break;
            case ProtocolGame::FirstFrameCheck::Eof:
                if(payload >= 2 || message.getUnreadSize() != payload)
                    std::abort();
                break;
            case ProtocolGame::FirstFrameCheck::InvalidSize:
                break;
            }
        }
        while(!message.eof())
            message.getU8();
        break;
    }
    case Protocol::FrameCheck::Eof:
    case Protocol::FrameCheck::InvalidChecksum:
    case Protocol::FrameCheck::InvalidEncrypted:
    case Protocol::FrameCheck::InvalidDecrypted:
        break;
    default:
        std::abort();
    }
    return 0;
}
