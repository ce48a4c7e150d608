// What the world asks of the game session, which lies above it: functions the session sets at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "world/const.h"
#include "world/declarations.h"

class SessionLink {
public:
    using ContainerLookup = std::function<ContainerPtr(int id)>;
    using ExtendedOpcodeSender = std::function<void(uint8_t opcode, const std::string& buffer)>;
    using LocalPlayerLookup = std::function<CreaturePtr()>;
    using WorldNameSource = std::function<std::string()>;
    using WalkAction = std::function<bool(Qvc::Direction direction, bool dash)>;
    using AutoWalkAction = std::function<void(const std::vector<Qvc::Direction>& directions)>;
    using StopAction = std::function<void()>;

    // Until it is set (and after it is cleared) no container is found.
    static void setContainerLookup(ContainerLookup lookup);
    static ContainerPtr findContainer(int id);

    // The session sets a sender that sends only while it is online with a protocol; until then
    // what is sent is dropped.
    static void setExtendedOpcodeSender(ExtendedOpcodeSender sender);
    static void sendExtendedOpcode(uint8_t opcode, const std::string& buffer);

    // Until it is set (and after it is cleared) there is no local player.
    static void setLocalPlayerLookup(LocalPlayerLookup lookup);
    static CreaturePtr localPlayer();

    // The session's walking actions; unset, walk answers false and none does anything.
    static void setWalkActions(WalkAction walk, AutoWalkAction autoWalk, StopAction stop);
    static bool walk(Qvc::Direction direction, bool dash);
    static void autoWalk(const std::vector<Qvc::Direction>& directions);
    static void stop();

    // The server's beat in milliseconds, which step times are cut to; 50 until the session sets it.
    static void setServerBeat(int beat);
    static int serverBeat();

    // Until it is set (and after it is cleared) the world name is empty.
    static void setWorldNameSource(WorldNameSource source);
    static std::string worldName();
};
