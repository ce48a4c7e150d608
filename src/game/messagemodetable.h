// The translation of message modes to and from their wire bytes, rebuilt for each protocol version.
#pragma once

#include <array>
#include <cstdint>

#include "world/const.h"

// Both directions are kept as arrays, so a translation per message is one index. Several modes
// may share a byte; a byte reads as the smallest of them.
class MessageModeTable {
public:
    MessageModeTable() { clear(); }

    // Below 760 the table stays empty: every mode sends and reads as 255.
    void build(int protocolVersion);
    void clear();

    uint8_t toServer(Qvc::MessageMode mode) const
    {
        return static_cast<unsigned>(mode) < m_toServer.size() ? m_toServer[mode] : uint8_t{Qvc::MessageInvalid};
    }
    Qvc::MessageMode fromServer(uint8_t byte) const { return static_cast<Qvc::MessageMode>(m_fromServer[byte]); }

private:
    void add(int mode, int byte);

    std::array<uint8_t, Qvc::LastMessageMode> m_toServer;
    std::array<uint8_t, 256> m_fromServer;
};

extern MessageModeTable g_messageModes;

namespace Qvc {

inline void buildMessageModeTable(int protocolVersion)
{
    g_messageModes.build(protocolVersion);
}
inline uint8_t messageModeToServer(MessageMode mode)
{
    return g_messageModes.toServer(mode);
}
inline MessageMode messageModeFromServer(uint8_t byte)
{
    return g_messageModes.fromServer(byte);
}

} // namespace Qvc
