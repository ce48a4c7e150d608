// The session's functions, kept where the world can call them.
#include "world/sessionlink.h"

#include "world/container.h"
#include "world/creature.h"

namespace {

// Keeps one callable per service in a function-local static, built on first use, so registering
// works even during static initialisation. Setters move a callable into its slot, and the
// forwarding calls read the slot each time, so a replacement takes effect at the next call. An
// empty slot is tested before it is called and gives null, false, an empty string or no action.
SessionLink::ContainerLookup& containerLookup()
{
    static SessionLink::ContainerLookup lookup;
    return lookup;
}

SessionLink::ExtendedOpcodeSender& extendedOpcodeSender()
{
    static SessionLink::ExtendedOpcodeSender sender;
    return sender;
}

SessionLink::LocalPlayerLookup& localPlayerLookup()
{
    static SessionLink::LocalPlayerLookup lookup;
    return lookup;
}

struct WalkActions {
    SessionLink::WalkAction walk;
    SessionLink::AutoWalkAction autoWalk;
    SessionLink::StopAction stop;
};

WalkActions& walkActions()
{
    static WalkActions actions;
    return actions;
}

int& beat()
{
    static int value = 50;
    return value;
}

SessionLink::WorldNameSource& worldNameSource()
{
    static SessionLink::WorldNameSource source;
    return source;
}

} // namespace

void SessionLink::setContainerLookup(ContainerLookup lookup)
{
    containerLookup() = std::move(lookup);
}

// The id goes to the registered lookup unchanged; null therefore means either that no lookup is
// set or that the lookup itself answered null.
ContainerPtr SessionLink::findContainer(int id)
{
    const ContainerLookup& lookup = containerLookup();
    return lookup ? lookup(id) : nullptr;
}

void SessionLink::setExtendedOpcodeSender(ExtendedOpcodeSender sender)
{
    extendedOpcodeSender() = std::move(sender);
}

void SessionLink::sendExtendedOpcode(uint8_t opcode, const std::string& buffer)
{
    // Calling an empty std::function throws std::bad_function_call, so this test is what turns
    // sending without a session into a silent drop.
    if(const ExtendedOpcodeSender& sender = extendedOpcodeSender())
        sender(opcode, buffer);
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

void SessionLink::setWalkActions(WalkAction walk, AutoWalkAction autoWalk, StopAction stop)
{
    // All three slots are replaced in one assignment: passing an empty function clears that
    // action, and one action cannot be changed without giving the other two again.
    walkActions() = WalkActions{std::move(walk), std::move(autoWalk), std::move(stop)};
}

bool SessionLink::walk(Qvc::Direction direction, bool dash)
{
    const WalkAction& action = walkActions().walk;
    return action ? action(direction, dash) : false;
}

void SessionLink::autoWalk(const std::vector<Qvc::Direction>& directions)
{
    if(const AutoWalkAction& action = walkActions().autoWalk)
        action(directions);
}

void SessionLink::stop()
{
    if(const StopAction& action = walkActions().stop)
        action();
}

void SessionLink::setServerBeat(int serverBeat)
{
    beat() = serverBeat;
}

int SessionLink::serverBeat()
{
    return beat();
}

void SessionLink::setWorldNameSource(WorldNameSource source)
{
    worldNameSource() = std::move(source);
}

std::string SessionLink::worldName()
{
    const WorldNameSource& source = worldNameSource();
    return source ? source() : std::string();
}
