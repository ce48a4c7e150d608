// What the world asks of the game session, which lies above it: functions the session sets at start-up.
#pragma once

#include <functional>

#include "world/declarations.h"

class SessionLink {
public:
    using ContainerLookup = std::function<ContainerPtr(int id)>;
    using LocalPlayerLookup = std::function<CreaturePtr()>;

    // Until it is set (and after it is cleared) no container is found.
    static void setContainerLookup(ContainerLookup lookup);
    static ContainerPtr findContainer(int id);
    // Until it is set (and after it is cleared) there is no local player.
    static void setLocalPlayerLookup(LocalPlayerLookup lookup);
    static CreaturePtr localPlayer();
};
