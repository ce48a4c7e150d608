// The map of tiles in floors; so far without tiles: lookups find none and removals remove nothing.
#pragma once

#include "world/declarations.h"
#include "world/position.h"
#include "world/tile.h"

class Map {
public:
    // Null where the map holds no tile.
    TilePtr getTile(const Position& position);
    // Whether the thing was on the map and was taken off it.
    bool removeThing(const ThingPtr& thing);
};

extern Map g_map;
