// Script API of the map and its tiles: the g_map table and the Tile class.
#include "scriptapi/mapapi.h"

#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/creature.h"
#include "world/item.h"
#include "world/map.h"
#include "world/tile.h"

// Gives Lua access to the map on two levels: a g_map table bound to the single map object, and a
// Tile class for the tiles that its calls work with. A script usually starts at g_map with a
// position, gets a tile and goes on with the tile's own methods. The two registrars are separate
// calls, and both are needed for that path to work. Neither keeps state of its own.
void registerMapApi()
{
    // Keys match their method names except for createTile, which leads to getOrCreateTile. Asking
    // for a position that already has a tile therefore returns that tile with its contents, so a
    // script can call it twice without harm. Several keys differ by a single letter, such as
    // showZone and showZones or setShowZone and setShowZones, and each has its own method, so
    // check both sides of a row when editing it.
    bindSingleton<"g_map", g_map>({
        {"isLookPossible", &Map::isLookPossible},
        {"isCovered", &Map::isCovered},
        {"isCompletelyCovered", &Map::isCompletelyCovered},
        {"addThing", &Map::addThing},
        {"getThing", &Map::getThing},
        {"removeThingByPos", &Map::removeThingByPos},
        {"removeThing", &Map::removeThing},
        {"colorizeThing", &Map::colorizeThing},
        {"removeThingColor", &Map::removeThingColor},
        {"clean", &Map::clean},
        {"cleanTile", &Map::cleanTile},
        {"cleanTexts", &Map::cleanTexts},
        {"getTile", &Map::getTile},
        {"getTiles", &Map::getTiles},
        {"setCentralPosition", &Map::setCentralPosition},
        {"getCentralPosition", &Map::getCentralPosition},
        {"getCreatureById", &Map::getCreatureById},
        {"removeCreatureById", &Map::removeCreatureById},
        {"getSpectators", &Map::getSpectators},
        {"findPath", &Map::findPath},
        {"loadQvbm", &Map::loadQvbm},
        {"saveQvbm", &Map::saveQvbm},
        {"loadQvcm", &Map::loadQvcm},
        {"saveQvcm", &Map::saveQvcm},
        {"getHouseFile", &Map::getHouseFile},
        {"setHouseFile", &Map::setHouseFile},
        {"getSpawnFile", &Map::getSpawnFile},
        {"setSpawnFile", &Map::setSpawnFile},
        // Scripts are answered the tile there, created when missing: a script's ask never empties a tile.
        {"createTile", &Map::getOrCreateTile},
        {"setWidth", &Map::setWidth},
        {"setHeight", &Map::setHeight},
        {"getSize", &Map::getSize},
        {"setDescription", &Map::setDescription},
        {"getDescriptions", &Map::getDescriptions},
        {"clearDescriptions", &Map::clearDescriptions},
        {"setShowZone", &Map::setShowZone},
        {"setShowZones", &Map::setShowZones},
        {"setZoneColor", &Map::setZoneColor},
        {"setZoneOpacity", &Map::setZoneOpacity},
        {"getZoneOpacity", &Map::getZoneOpacity},
        {"getZoneColor", &Map::getZoneColor},
        {"showZones", &Map::showZones},
        {"showZone", &Map::showZone},
        {"setForceShowAnimations", &Map::setForceShowAnimations},
        {"isForcingAnimations", &Map::isForcingAnimations},
        {"isShowingAnimations", &Map::isShowingAnimations},
        {"setShowAnimations", &Map::setShowAnimations},
        {"beginGhostMode", &Map::beginGhostMode},
        {"endGhostMode", &Map::endGhostMode},
        {"findItemsById", &Map::findItemsById},
    });
}

// Registers the class of the tile objects that scripts work on. It stands directly on LuaObject,
// so it needs no other class from the world to be bound before it.
void registerTileApi()
{
    // Tile has no create row: scripts get tiles from the map, for example through
    // g_map.createTile. Some names, such as addThing, getThing, removeThing, clean and
    // isLookPossible, also exist in g_map, but there they are methods of Map and here they act on
    // the tile they are called on. setFlag and setFlags are likewise two methods, not two names
    // for one.
    bindClass<Tile, LuaObject>({
        {"clean", &Tile::clean},
        {"addThing", &Tile::addThing},
        {"getThing", &Tile::getThing},
        {"getThings", &Tile::getThings},
        {"getItems", &Tile::getItems},
        {"getThingStackPos", &Tile::getThingStackPos},
        {"getThingCount", &Tile::getThingCount},
        {"getTopThing", &Tile::getTopThing},
        {"removeThing", &Tile::removeThing},
        {"getTopLookThing", &Tile::getTopLookThing},
        {"getTopUseThing", &Tile::getTopUseThing},
        {"getTopCreature", &Tile::getTopCreature},
        {"getTopMoveThing", &Tile::getTopMoveThing},
        {"getTopMultiUseThing", &Tile::getTopMultiUseThing},
        {"getPosition", &Tile::getPosition},
        {"getDrawElevation", &Tile::getDrawElevation},
        {"getCreatures", &Tile::getCreatures},
        {"getGround", &Tile::getGround},
        {"isWalkable", &Tile::isWalkable},
        {"isHouseTile", &Tile::isHouseTile},
        {"isFullGround", &Tile::isFullGround},
        {"isFullyOpaque", &Tile::isFullyOpaque},
        {"isLookPossible", &Tile::isLookPossible},
        {"hasCreature", &Tile::hasCreature},
        {"isEmpty", &Tile::isEmpty},
        {"isClickable", &Tile::isClickable},
        {"isPathable", &Tile::isPathable},
        {"overwriteMinimapColor", &Tile::overwriteMinimapColor},
        {"select", &Tile::select},
        {"unselect", &Tile::unselect},
        {"isSelected", &Tile::isSelected},
        {"remFlag", &Tile::remFlag},
        {"setFlag", &Tile::setFlag},
        {"setFlags", &Tile::setFlags},
        {"getFlags", &Tile::getFlags},
        {"hasFlag", &Tile::hasFlag},
    });
}
