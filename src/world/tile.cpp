// The tile's answers to the things on it.
#include "world/tile.h"

#include "world/thing.h"

Tile::Tile(const Position& position) : m_position(position) {}

Tile::~Tile() = default;

int Tile::getThingStackPos(const ThingPtr& thing) const
{
    for(size_t i = 0; i < m_things.size(); ++i)
        if(m_things[i] == thing)
            return static_cast<int>(i);
    return -1;
}

bool Tile::mustHookSouth() const
{
    for(const ThingPtr& thing : m_things)
        if(thing->isHookSouth())
            return true;
    return false;
}

bool Tile::mustHookEast() const
{
    for(const ThingPtr& thing : m_things)
        if(thing->isHookEast())
            return true;
    return false;
}
