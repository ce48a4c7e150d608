// The session's functions, kept where the world can call them.
#include "world/sessionlink.h"

#include "world/container.h"
#include "world/creature.h"

namespace {

SessionLink::ContainerLookup& containerLookup()
{
    static SessionLink::ContainerLookup lookup;
    return lookup;
}

SessionLink::LocalPlayerLookup& localPlayerLookup()
{
    static SessionLink::LocalPlayerLookup lookup;
    return lookup;
}

} // namespace

void SessionLink::setContainerLookup(ContainerLookup lookup)
{
    containerLookup() = std::move(lookup);
}

ContainerPtr SessionLink::findContainer(int id)
{
    const ContainerLookup& lookup = containerLookup();
    return lookup ? lookup(id) : nullptr;
}

void SessionLink::setLocalPlayerLookup(LocalPlayerLookup lookup)
{
    localPlayerLookup() = std::move(lookup);
}

CreaturePtr SessionLink::localPlayer()
{
    const LocalPlayerLookup& lookup = localPlayerLookup();
    return lookup ? lookup() : nullptr;
}
