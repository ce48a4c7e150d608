// The defaults of things, their stack order and where they stand.
#include "world/thing.h"

#include "core/logger.h"
#include "world/container.h"
#include "world/map.h"
#include "world/sessionlink.h"
#include "world/thingtypemanager.h"
#include "world/tile.h"

// Supplies what a thing answers when its class overrides nothing: it draws nothing and has the
// null thing type. The position also serves as an address, for an x of 65535 marks a place off the
// map, where y and z say where the item lies. Stack order and tile are looked up on each call.
void Thing::draw(const Point&, float, bool, LightView*) {}

const ThingTypePtr& Thing::getThingType()
{
    return g_things.getNullThingType();
}

ThingType* Thing::rawGetThingType()
{
    return g_things.getNullThingType().get();
}

void Thing::setPosition(const Position& position)
{
    if(m_position == position)
        return;
    const Position oldPosition = m_position;
    m_position = position;
    onPositionChange(position, oldPosition);
}

TilePtr Thing::getTile()
{
    return g_map.getTile(m_position);
}

int Thing::getStackPriority()
{
    // The first test that holds wins, so a ground that is also on top still gets 0.
    if(isGround())
        return 0;
    if(isGroundBorder())
        return 1;
    if(isOnBottom())
        return 2;
    if(isOnTop())
        return 3;
    if(isCreature())
        return 4;
    return 5;
}

int Thing::getStackPos()
{
    if(m_position.x == 65535 && isItem())
        return m_position.z;
    if(const TilePtr& tile = g_map.getTile(m_position))
        return tile->getThingStackPos(ThingPtr(this));
    QV_TRACE_ERROR("got a thing with invalid stackpos");
    return -1;
}

ContainerPtr Thing::getParentContainer()
{
    // Bit 0x40 of y marks a container and the rest is its id: 0x43 gives container 3.
    if(m_position.x == 65535 && (m_position.y & 0x40))
        return SessionLink::findContainer(m_position.y ^ 0x40);
    return nullptr;
}
