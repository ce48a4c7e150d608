// The map's tiles and what stands on them: adding and removing things, the texts, the zones and the attributes.
#include "world/map.h"

#include <algorithm>

#include "graphics/painter.h"
#include "stdext/string.h"
#include "world/animatedtext.h"
#include "world/creature.h"
#include "world/creaturemanager.h"
#include "world/housemanager.h"
#include "world/item.h"
#include "world/mapview.h"
#include "world/minimap.h"
#include "world/missile.h"
#include "world/statictext.h"
#include "world/townmanager.h"

// Stores tiles by floor and block, and routes each thing to its place: items, creatures and
// effects onto a tile, missiles into a list for their floor, texts into lists of their own. Adding
// or removing a thing ends in notifyTileChanged, which passes the square on to the map views and
// the minimap. Creatures are also kept by id in a table apart from the tiles, so forgetting one
// does not take it off its square. Changes of tiles advance a shared stamp, by which a tile found
// earlier can be checked. Removals and cleaning can reach scripts, so copies are held across them.
bool Map::TileBlock::empty() const
{
    return std::all_of(tiles.begin(), tiles.end(), [](const TilePtr& tile) { return !tile; });
}

Map::Map() = default;
Map::~Map() = default;

void Map::init()
{
    resetAwareRange();
    m_animationFlags |= AnimationShown;
}

// Things go first, while their tiles still exist, and held steps are stopped before the blocks are
// dropped. Registered views, attributes and zone settings are kept.
void Map::clean()
{
    cleanDynamicThings();
    // Creatures the map was told to forget may still step over its tiles, or over tiles it has dropped.
    Creature::stopHeldSteps();
    for(auto& blocks : m_tileBlocks)
        blocks.clear();
    // One advance is enough for the whole map: each tile found under the earlier stamp is now out
    // of date.
    ++m_tilesStamp;
    m_waypoints.clear();
    g_towns.clear();
    g_towns.releaseNullTown();
    g_houses.clear();
    g_creatures.clearSpawns();
}

void Map::cleanDynamicThings()
{
    // A copy: removals reach scripts, which may touch the table.
    const auto creatures = m_knownCreatures;
    for(const auto& [id, creature] : creatures) {
        // A step's walking tile and the creature hold each other.
        creature->stopWalk();
        removeThing(creature);
    }
    m_knownCreatures.clear();
    // Missiles and texts are dropped in bulk, without a notification for their squares.
    for(auto& missiles : m_floorMissiles)
        missiles.clear();
    cleanTexts();
}

void Map::cleanTexts()
{
    m_animatedTexts.clear();
    m_staticTexts.clear();
}

// Puts the thing where its kind belongs. A null thing, a square off the map or an unknown kind
// changes nothing and notifies nobody.
void Map::addThing(const ThingPtr& thing, const Position& pos, int stackPos)
{
    if(!thing)
        return;
    if(thing->isItem() || thing->isCreature() || thing->isEffect()) {
        const TilePtr& tile = getOrCreateTile(pos);
        if(!tile)
            return;
        // Position and appearance are left to the tile here; missiles and texts have no tile, so
        // both are handled at the end of the other branch.
        tile->addThing(thing, stackPos);
    } else {
        if(thing->isMissile()) {
            // The floor is an index into m_floorMissiles, so it is checked before use.
            if(pos.z < 0 || pos.z > MaxZ)
                return;
            m_floorMissiles[pos.z].emplace_back(static_cast<Missile*>(thing.get()));
        } else if(thing->isAnimatedText()) {
            const AnimatedTextPtr text(static_cast<AnimatedText*>(thing.get()));
            AnimatedTextPtr previous;
            for(const AnimatedTextPtr& other : m_animatedTexts) {
                if(other->getPosition() != pos)
                    continue;
                previous = other;
                // A text that merges into one already on the square is not added itself, so it
                // gets no position, no onAppear and no notification.
                if(other->merge(text))
                    return;
            }
            // Spaces the new text from the last one found on this square. If that one has offset 0
            // and is 100 ms old, the new offset is 12 - 4.8, cut to 7; from 250 ms on nothing is
            // added, and 12 is the upper limit.
            if(previous) {
                Point offset = previous->getOffset();
                const int64_t elapsed = previous->getElapsedMillis();
                if(elapsed < 250)
                    offset.y += static_cast<int>(12 - elapsed * 48 / 1000.0);
                offset.y = std::min(offset.y, 12);
                text->setOffset(offset);
            }
            m_animatedTexts.push_back(text);
        } else if(thing->isStaticText()) {
            const StaticTextPtr text(static_cast<StaticText*>(thing.get()));
            // A message that a text on the same square accepts joins it, and no second text is
            // made.
            for(const StaticTextPtr& other : m_staticTexts)
                if(other->getPosition() == pos &&
                   other->addMessage(text->getName(), text->getMessageMode(), text->getFirstMessage()))
                    return;
            m_staticTexts.push_back(text);
        } else
            return;
        thing->setPosition(pos);
        thing->onAppear();
    }
    notifyTileChanged(pos);
}

ThingPtr Map::getThing(const Position& pos, int stackPos)
{
    if(const TilePtr& tile = getTile(pos))
        return tile->getThing(stackPos);
    return nullptr;
}

// Searches the list for the thing's kind, or asks its tile. The result tells whether it was found
// and removed; for a thing that is not null the notification goes out either way.
bool Map::removeThing(const ThingPtr& thing)
{
    if(!thing)
        return false;
    bool removed = false;
    if(thing->isMissile()) {
        const int z = thing->getPosition().z;
        if(z >= 0 && z <= MaxZ) {
            auto& missiles = m_floorMissiles[z];
            const auto it = std::find(missiles.begin(), missiles.end(), thing);
            if((removed = it != missiles.end()))
                missiles.erase(it);
        }
    } else if(thing->isAnimatedText()) {
        const auto it = std::find(m_animatedTexts.begin(), m_animatedTexts.end(), thing);
        if((removed = it != m_animatedTexts.end()))
            m_animatedTexts.erase(it);
    } else if(thing->isStaticText()) {
        const auto it = std::find(m_staticTexts.begin(), m_staticTexts.end(), thing);
        if((removed = it != m_staticTexts.end()))
            m_staticTexts.erase(it);
    } else if(const TilePtr tile = thing->getTile())
        removed = tile->removeThing(thing);
    notifyTileChanged(thing->getPosition());
    return removed;
}

bool Map::removeThingByPos(const Position& pos, int stackPos)
{
    if(const TilePtr& tile = getTile(pos))
        return removeThing(tile->getThing(stackPos));
    return false;
}

void Map::colorizeThing(const ThingPtr& thing, const Color& color)
{
    if(!thing)
        return;
    if(thing->isItem())
        static_cast<Item*>(thing.get())->setColor(color);
    else if(thing->isCreature()) {
        const TilePtr tile = thing->getTile();
        if(!tile)
            return;
        // A creature is not coloured itself: the colour goes to the top thing of its tile, and
        // only if that is an item.
        const ThingPtr top = tile->getTopThing();
        if(top && top->isItem())
            static_cast<Item*>(top.get())->setColor(color);
    }
}

void Map::removeThingColor(const ThingPtr& thing)
{
    // Color::alpha stands for no colour, so clearing takes the same path as colouring, including
    // the detour over a creature's tile.
    colorizeThing(thing, Color::alpha);
}

// Replaces any tile already on the square; getOrCreateTile is the one that keeps it. An invalid
// position gives the null tile and creates no block.
const TilePtr& Map::createTile(const Position& pos)
{
    if(!pos.isMapPosition())
        return g_nullTile;
    TilePtr& tile = m_tileBlocks[pos.z][blockIndex(pos)].tiles[tileIndex(pos)];
    tile = TilePtr(new Tile(pos));
    ++m_tilesStamp;
    return tile;
}

const TilePtr& Map::getOrCreateTile(const Position& pos)
{
    if(!pos.isMapPosition())
        return g_nullTile;
    TilePtr& tile = m_tileBlocks[pos.z][blockIndex(pos)].tiles[tileIndex(pos)];
    if(!tile) {
        tile = TilePtr(new Tile(pos));
        // Only a new tile advances the stamp; finding an existing one leaves earlier lookups
        // current.
        ++m_tilesStamp;
    }
    return tile;
}

// Never creates a block. The reference points at the map's own slot, so copy the pointer before
// doing anything that may remove or replace the tile.
const TilePtr& Map::getTile(const Position& pos) const
{
    if(!pos.isMapPosition())
        return g_nullTile;
    const auto& blocks = m_tileBlocks[pos.z];
    const auto it = blocks.find(blockIndex(pos));
    if(it == blocks.end())
        return g_nullTile;
    return it->second.tiles[tileIndex(pos)];
}

// A negative floor collects all floors, and one above MaxZ gives an empty list. The order within a
// floor follows the hash table and is not fixed.
std::list<TilePtr> Map::getTiles(int floor) const
{
    std::list<TilePtr> tiles;
    if(floor > MaxZ)
        return tiles;
    const int first = floor < 0 ? 0 : floor;
    const int last = floor < 0 ? MaxZ : floor;
    for(int z = first; z <= last; ++z)
        for(const auto& [index, block] : m_tileBlocks[z])
            for(const TilePtr& tile : block.tiles)
                if(tile)
                    tiles.push_back(tile);
    return tiles;
}

void Map::removeTileAt(const Position& pos)
{
    if(!pos.isMapPosition())
        return;
    auto& blocks = m_tileBlocks[pos.z];
    const auto it = blocks.find(blockIndex(pos));
    if(it != blocks.end()) {
        // Only the slot is emptied; the block stays in the table even when this was its last tile.
        it->second.tiles[tileIndex(pos)] = nullptr;
        ++m_tilesStamp;
    }
}

// Cleans the tile's contents and drops the tile itself only if it reports that it can be erased.
void Map::cleanTile(const Position& pos)
{
    if(!pos.isMapPosition())
        return;
    auto& blocks = m_tileBlocks[pos.z];
    const auto it = blocks.find(blockIndex(pos));
    if(it != blocks.end()) {
        // Held: cleaning reaches scripts.
        if(const TilePtr tile = it->second.tiles[tileIndex(pos)]) {
            tile->clean();
            if(tile->canErase())
                removeTileAt(pos);
            notifyTileChanged(pos);
        }
    }
    // Runs even where there is no tile, and spares texts that carry a message mode.
    std::erase_if(m_staticTexts, [&pos](const StaticTextPtr& text) {
        return text->getPosition() == pos && text->getMessageMode() == Qvc::MessageNone;
    });
}

void Map::notifyTileChanged(const Position& pos)
{
    if(!pos.isMapPosition())
        return;
    for(const MapViewPtr& mapView : m_mapViews)
        mapView->onTileChanged(pos);
    // The tile is looked up at this point, so after a removal the minimap receives the null tile.
    g_minimap.updateTile(pos, getTile(pos));
}

void Map::registerMapView(const MapViewPtr& mapView)
{
    m_mapViews.push_back(mapView);
}

// Takes off one entry, so a view registered twice has to be unregistered twice.
void Map::unregisterMapView(const MapViewPtr& mapView)
{
    if(auto it = std::find(m_mapViews.begin(), m_mapViews.end(), mapView); it != m_mapViews.end())
        m_mapViews.erase(it);
}

void Map::addCreature(const CreaturePtr& creature)
{
    // A creature already known under the same id is replaced.
    m_knownCreatures[creature->getId()] = creature;
}

CreaturePtr Map::getCreatureById(uint32_t id) const
{
    const auto it = m_knownCreatures.find(id);
    return it == m_knownCreatures.end() ? nullptr : it->second;
}

void Map::removeCreatureById(uint32_t id)
{
    // Id 0 is ignored. Erasing affects only this table; a creature standing on a tile stays there.
    if(id != 0)
        m_knownCreatures.erase(id);
}

std::vector<std::string> Map::getDescriptions() const
{
    return stdext::split(m_attribs.get<std::string>(MapAttrDescription), "\n");
}

void Map::setShowZone(uint32_t zone, bool show)
{
    if(show)
        m_showZones |= zone;
    else
        m_showZones &= ~zone;
}

void Map::setShowZones(bool show)
{
    if(!show)
        m_showZones = 0;
    else if(m_showZones == 0)
        m_showZones = TILESTATE_HOUSE | TILESTATE_PROTECTIONZONE;
}

void Map::setZoneColor(uint32_t zone, const Color& color)
{
    // A colour is taken only while its zone is shown, so show the zone first. Hiding the zone
    // later does not erase the colour.
    if((m_showZones & zone) == zone)
        m_zoneColors[zone] = color;
}

Color Map::getZoneColor(uint32_t zone) const
{
    const auto it = m_zoneColors.find(zone);
    return it == m_zoneColors.end() ? Color::alpha : it->second;
}

void Map::setShowAnimations(bool show)
{
    if(show)
        m_animationFlags |= AnimationShown;
    else
        m_animationFlags &= ~AnimationShown;
}

// The opacity applies to whatever the painter draws until endGhostMode, which sets it to 1 rather
// than to the value before.
void Map::beginGhostMode(float opacity)
{
    g_painter->setOpacity(opacity);
}

void Map::endGhostMode()
{
    g_painter->setOpacity(1.0f);
}

const std::vector<MissilePtr>& Map::getFloorMissiles(int z) const
{
    // An empty list that lasts for the whole run, so a floor out of range can still be answered by
    // reference.
    static const std::vector<MissilePtr> none;
    return z >= 0 && z <= MaxZ ? m_floorMissiles[z] : none;
}

bool Map::isLookPossible(const Position& pos)
{
    const TilePtr& tile = getTile(pos);
    return tile && tile->isLookPossible();
}

namespace {

// One floor up along the view's diagonal, while the position stays on the map's grid.
bool stepUp(Position& pos, int firstFloor)
{
    // From (100, 100, 7) the next square is (101, 101, 6). Steps that would leave the grid or pass
    // above firstFloor are refused, which ends the callers' loops.
    if(pos.x + 1 > 65535 || pos.y + 1 > 65535 || pos.z - 1 < 0 || pos.z - 1 < firstFloor)
        return false;
    ++pos.x;
    ++pos.y;
    --pos.z;
    return true;
}

} // namespace

// The square's own floor does not count: from floor 7 with a first floor of 5, floors 6 and 5 are
// tested.
bool Map::isCovered(const Position& pos, int firstFloor)
{
    Position p = pos;
    while(stepUp(p, firstFloor)) {
        const TilePtr& tile = getTile(p);
        if(tile && tile->isFullGround())
            return true;
    }
    return false;
}

// Needs a single floor above on which the tested tiles are all fully opaque; gaps on one floor are
// not filled by another.
bool Map::isCompletelyCovered(const Position& pos, int firstFloor)
{
    const TilePtr& checkTile = getTile(pos);
    Position p = pos;
    while(stepUp(p, firstFloor)) {
        bool covered = true;
        bool done = false;
        // The square on the diagonal and its neighbours to the north, west and north-west.
        static constexpr int offsets[4][2] = {{0, 0}, {0, -1}, {-1, 0}, {-1, -1}};
        for(int i = 0; i < 4 && !done; ++i) {
            const TilePtr& tile = getTile(Position(p.x + offsets[i][0], p.y + offsets[i][1], p.z));
            if(!tile || !tile->isFullyOpaque()) {
                covered = false;
                // With no tile on the square, or one of a single dimension, the first opaque tile
                // is enough and the other three are not looked at.
                done = true;
            } else if(i == 0 && (!checkTile || checkTile->isSingleDimension()))
                done = true;
        }
        if(covered)
            return true;
    }
    return false;
}

// The result is keyed by position, so it keeps the first matching item of each square.
Map::ItemsById Map::findItemsById(uint16_t clientId, uint32_t max)
{
    ItemsById ret;
    uint32_t count = 0;
    for(const auto& blocks : m_tileBlocks)
        for(const auto& [index, block] : blocks)
            for(const TilePtr& tile : block.tiles) {
                if(!tile || tile->isEmpty())
                    continue;
                for(const ItemPtr& item : tile->getItems()) {
                    if(item->getId() != clientId)
                        continue;
                    ret.emplace(tile->getPosition(), item);
                    // A maximum of 0 sets no limit.
                    if(++count == max)
                        return ret;
                }
            }
    return ret;
}
