// The map's lookups while it holds no tiles.
#include "world/map.h"

#include "world/thing.h"
#include "world/tile.h"

TilePtr Map::getTile(const Position&)
{
    return nullptr;
}

bool Map::removeThing(const ThingPtr&)
{
    return false;
}
