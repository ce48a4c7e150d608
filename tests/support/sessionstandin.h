// A stand-in for the game session: its three walking actions recorded, its server beat and its online state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "world/const.h"
#include "world/sessionlink.h"

namespace qvtest {

// Holds no rule of the session: it answers walk with what the test sets and records the
// rest; the test plays the server and the session's own calls around it.
class SessionStandIn {
public:
    struct Walk {
        Qvc::Direction direction;
        bool dash;
    };

    SessionStandIn()
    {
        SessionLink::setWalkActions(
            [this](Qvc::Direction direction, bool dash) {
                walks.push_back(Walk{direction, dash});
                return walkAnswer;
            },
            [this](const std::vector<Qvc::Direction>& directions) { autoWalks.push_back(directions); },
            [this] { ++stops; });
        SessionLink::setExtendedOpcodeSender([this](uint8_t opcode, const std::string& buffer) {
            if(online)
                extendedOpcodes.emplace_back(opcode, buffer);
        });
    }
    ~SessionStandIn()
    {
        SessionLink::setWalkActions(nullptr, nullptr, nullptr);
        SessionLink::setExtendedOpcodeSender(nullptr);
        SessionLink::setServerBeat(50);
    }
    SessionStandIn(const SessionStandIn&) = delete;
    SessionStandIn& operator=(const SessionStandIn&) = delete;

    void setServerBeat(int beat) { SessionLink::setServerBeat(beat); }

    bool walkAnswer = true;
    bool online = true;
    std::vector<Walk> walks;
    std::vector<std::vector<Qvc::Direction>> autoWalks;
    int stops = 0;
    std::vector<std::pair<uint8_t, std::string>> extendedOpcodes;
};

} // namespace qvtest
