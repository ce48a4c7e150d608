// The game protocol's map messages: areas of tiles, scrolls, floor changes, tile edits, moves and world objects.
#include <algorithm>

#include "core/event.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "world/animatedtext.h"
#include "world/creature.h"
#include "world/effect.h"
#include "world/localplayer.h"
#include "world/map.h"
#include "world/missile.h"
#include "world/positionhash.h"
#include "world/thingtypemanager.h"

namespace {

// The number of slots setTileDescription tries for one tile. A tile whose end marker does not turn
// up within 256 slots is given up there, so the loop is bounded whatever the message holds.
constexpr int kMaxTileSlots = 256;
// A threshold for logging only: a thing in slot 11 or higher is reported, but it is still read and
// added to the map.
constexpr int kMaxStackedThings = 10;
// A 16-bit value from here up ends a tile instead of naming a thing. Its low byte counts the tiles
// after it that have no data of their own.
constexpr uint16_t kTileEnd = 0xFF00;

int viewWidth()
{
    return g_map.getAwareRange().width();
}

int viewHeight()
{
    return g_map.getAwareRange().height();
}

// Queues the script callback instead of calling it in the middle of a parse. The lambda keeps only
// the pointer, so the field name must outlive the event; the callers pass string literals.
void fireLater(const char* field)
{
    g_dispatcher.addEvent([field] { g_lua.callGlobalField("g_game", field); });
}

} // namespace

// Fills this topic's rows in the table that opcodeTable builds once. An opcode left without a row
// stays null, and parseOpcode throws on it.
void ProtocolGame::addMapParsers(OpcodeTable& table)
{
    table[0x33] = &ProtocolGame::parseChangeMapAwareRange;
    table[0x64] = &ProtocolGame::parseMapDescription;
    table[0x65] = &ProtocolGame::parseMapMoveNorth;
    table[0x66] = &ProtocolGame::parseMapMoveEast;
    table[0x67] = &ProtocolGame::parseMapMoveSouth;
    table[0x68] = &ProtocolGame::parseMapMoveWest;
    table[0x69] = &ProtocolGame::parseUpdateTile;
    table[0x6A] = &ProtocolGame::parseTileAddThing;
    table[0x6B] = &ProtocolGame::parseTileTransformThing;
    table[0x6C] = &ProtocolGame::parseTileRemoveThing;
    table[0x6D] = &ProtocolGame::parseCreatureMove;
    table[0x82] = &ProtocolGame::parseWorldLight;
    table[0x83] = &ProtocolGame::parseMagicEffect;
    table[0x84] = &ProtocolGame::parseAnimatedText;
    table[0x85] = &ProtocolGame::parseDistanceMissile;
    table[0xBE] = &ProtocolGame::parseFloorChangeUp;
    table[0xBF] = &ProtocolGame::parseFloorChangeDown;
}

// Throws before the caller has read a tile or moved the centre, so a bad position leaves the map
// as it was. parseMessage catches the exception and drops the rest of the message.
void ProtocolGame::checkMapCentre(const Position& centre)
{
    if(!centre.isMapPosition())
        throw stdext::exception(stdext::format("invalid map centre %s", positionText(centre)));
}

// Gives the centre as it was before the move; the callers add the step themselves. With the
// feature on, the position is read from the message, so this call has to come before any tile is
// read.
Position ProtocolGame::getMapMoveReference(const InputMessagePtr& msg)
{
    return g_game.getFeature(Qvc::GameMapMovePosition) ? getPosition(msg) : g_map.getCentralPosition();
}

// Rebuilds one tile from the message and returns how many of the following tiles are to be
// skipped. The tile is emptied first, so the things read here replace what stood there instead of
// piling on top.
int ProtocolGame::setTileDescription(const InputMessagePtr& msg, Position position)
{
    g_map.cleanTile(position);
    bool gotEffect = false;
    for(int slot = 0; slot < kMaxTileSlots; ++slot) {
        // Only peeked, because the value may be the id that getThing reads for itself. It is
        // consumed here when it turns out to be an end marker or the environment effect.
        const uint16_t marker = msg->peekU16();
        if(marker >= kTileEnd) {
            msg->getU16();
            // For example 0xFF05 gives 5: this tile is finished and the next five are empty.
            return marker & 0xFF;
        }
        // With the feature on, one extra 16-bit value comes before the tile's things and is
        // discarded. The end marker is tested first, so an empty tile needs no such value. The
        // value uses up slot 0, and the first thing then goes to slot 1.
        if(g_game.getFeature(Qvc::GameEnvironmentEffect) && !gotEffect) {
            msg->getU16();
            gotEffect = true;
            continue;
        }
        if(slot > kMaxStackedThings)
            QV_TRACE_ERROR(stdext::format("too many things, pos=%s, stackpos=%d", positionText(position), slot));
        const ThingPtr thing = getThing(msg);
        g_map.addThing(thing, position, slot);
    }
    // Reached only when 256 slots passed without an end marker; no skip is known, so the next tile
    // is read from the message.
    return 0;
}

// Reads a rectangle of one floor and returns the skip count left over, which the caller must hand
// to the next floor of the same message. If the last tile of a floor ends with 0xFF02, the first
// two tiles of the next floor are the empty ones. The offset shifts x and y alike, to place floors
// above or below the reference floor diagonally.
int ProtocolGame::setFloorDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height,
                                      int offset, int skip)
{
    // Skipped tiles read nothing: the rectangle stays within the view, whatever a script asks.
    width = std::min(width, viewWidth());
    height = std::min(height, viewHeight());
    // Columns are the outer loop and rows the inner one. The tiles carry no coordinates, so this
    // order alone decides which position each of them gets.
    for(int nx = 0; nx < width; ++nx) {
        for(int ny = 0; ny < height; ++ny) {
            const Position position(static_cast<uint16_t>(x + nx + offset), static_cast<uint16_t>(y + ny + offset),
                                    static_cast<uint8_t>(z));
            if(skip == 0)
                skip = setTileDescription(msg, position);
            else {
                // A skipped tile is empty, not unchanged, so whatever it held before has to go.
                g_map.cleanTile(position);
                --skip;
            }
        }
    }
    return skip;
}

// Reads every floor visible from z, with x and y as the corner on floor z itself. The offset z -
// nz is 0 on that floor, 1 on the floor above it and -1 on the floor below.
void ProtocolGame::setMapDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height)
{
    // One count runs through all the floors, since a run of empty tiles may cross from one floor
    // into the next.
    int skip = 0;
    if(z > Map::SeaFloor) {
        // Underground the view spans a fixed number of floors to either side, cut off at the
        // deepest floor: with z at MaxZ nothing below it is read.
        const int last = std::min(z + Map::AwareUndergroundFloorRange, static_cast<int>(Map::MaxZ));
        for(int nz = z - Map::AwareUndergroundFloorRange; nz <= last; ++nz)
            skip = setFloorDescription(msg, x, y, nz, width, height, z - nz, skip);
    } else {
        // At sea floor or above, all floors from the sea floor up to 0 are sent whatever z is,
        // lowest floor first.
        for(int nz = Map::SeaFloor; nz >= 0; --nz)
            skip = setFloorDescription(msg, x, y, nz, width, height, z - nz, skip);
    }
}

void ProtocolGame::parseChangeMapAwareRange(const InputMessagePtr& msg)
{
    const int xrange = msg->getU8();
    const int yrange = msg->getU8();
    // A view of no column or row would put the area's corner outside it.
    if(xrange == 0 || yrange == 0) {
        QV_TRACE_ERROR(stdext::format("invalid aware range %dx%d", xrange, yrange));
        return;
    }
    AwareRange range;
    // An even size has no middle, so the extra column or row goes to the right and the bottom. For
    // 18x14 this gives left 8, right 9, top 6 and bottom 7, and 8 + 1 + 9 is 18 again. For an odd
    // 15 both sides get 7.
    range.top = yrange / 2 - (yrange % 2 == 0 ? 1 : 0);
    range.right = xrange / 2;
    range.bottom = yrange / 2;
    range.left = xrange / 2 - (xrange % 2 == 0 ? 1 : 0);
    g_map.setAwareRange(range);
    // Called directly and after the range is set, so the script already sees the new range.
    g_lua.callGlobalField("g_game", "onMapChangeAwareRange", xrange, yrange);
}

void ProtocolGame::parseMapDescription(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    checkMapCentre(position);
    // Only the first description places the local player; later ones move just the map's centre.
    if(!m_mapKnown && m_localPlayer)
        m_localPlayer->setPosition(position);
    // Here the centre is set before the tiles are read, whereas the scrolls and floor changes set
    // it afterwards.
    g_map.setCentralPosition(position);
    const AwareRange& range = g_map.getAwareRange();
    setMapDescription(msg, position.x - range.left, position.y - range.top, position.z, viewWidth(), viewHeight());
    // onMapKnown is queued ahead of onMapDescription, and only by the description that finds
    // m_mapKnown still false.
    if(!m_mapKnown) {
        fireLater("onMapKnown");
        m_mapKnown = true;
    }
    fireLater("onMapDescription");
}

// Reads the single row that comes into view at the top. With r.y at 100 and a top range of 6, the
// new centre is 99 and the row is 93. The centre moves last, so an exception among the tiles
// leaves it where it was.
void ProtocolGame::parseMapMoveNorth(const InputMessagePtr& msg)
{
    const Position r = getMapMoveReference(msg);
    const Position centre(r.x, r.y - 1, r.z);
    checkMapCentre(centre);
    const AwareRange& range = g_map.getAwareRange();
    setMapDescription(msg, r.x - range.left, r.y - 1 - range.top, r.z, viewWidth(), 1);
    g_map.setCentralPosition(centre);
}

// Reads one column, just beyond the old right edge: with r.x at 100 and a right range of 9, that
// is column 110.
void ProtocolGame::parseMapMoveEast(const InputMessagePtr& msg)
{
    const Position r = getMapMoveReference(msg);
    const Position centre(r.x + 1, r.y, r.z);
    checkMapCentre(centre);
    const AwareRange& range = g_map.getAwareRange();
    setMapDescription(msg, r.x + 1 + range.right, r.y - range.top, r.z, 1, viewHeight());
    g_map.setCentralPosition(centre);
}

void ProtocolGame::parseMapMoveSouth(const InputMessagePtr& msg)
{
    const Position r = getMapMoveReference(msg);
    const Position centre(r.x, r.y + 1, r.z);
    checkMapCentre(centre);
    const AwareRange& range = g_map.getAwareRange();
    setMapDescription(msg, r.x - range.left, r.y + 1 + range.bottom, r.z, viewWidth(), 1);
    g_map.setCentralPosition(centre);
}

void ProtocolGame::parseMapMoveWest(const InputMessagePtr& msg)
{
    const Position r = getMapMoveReference(msg);
    const Position centre(r.x - 1, r.y, r.z);
    checkMapCentre(centre);
    const AwareRange& range = g_map.getAwareRange();
    setMapDescription(msg, r.x - 1 - range.left, r.y - range.top, r.z, 1, viewHeight());
    g_map.setCentralPosition(centre);
}

// Going up lowers z by one and moves the centre one tile right and down, in step with the diagonal
// shift between floors. The corner is still taken from the old centre, and the offsets are
// relative to the old floor.
void ProtocolGame::parseFloorChangeUp(const InputMessagePtr& msg)
{
    const Position r = getMapMoveReference(msg);
    const int z = r.z - 1;
    const Position centre(r.x + 1, r.y + 1, static_cast<int16_t>(z));
    checkMapCentre(centre);
    const AwareRange& range = g_map.getAwareRange();
    const int x = r.x - range.left, y = r.y - range.top;
    // On surfacing, the underground view had already reached up to one floor below the first one
    // read here, so only the floors from there up to 0 are new.
    if(z == Map::SeaFloor) {
        int skip = 0;
        for(int nz = Map::SeaFloor - Map::AwareUndergroundFloorRange; nz >= 0; --nz)
            skip = setFloorDescription(msg, x, y, nz, viewWidth(), viewHeight(), 8 - nz, skip);
    } else if(z > Map::SeaFloor)
        setFloorDescription(msg, x, y, z - Map::AwareUndergroundFloorRange, viewWidth(), viewHeight(), 3, 0);
    // When the new floor is above the sea floor, no tiles are read at all: every floor from the
    // sea floor up was already in view.
    g_map.setCentralPosition(centre);
}

void ProtocolGame::parseFloorChangeDown(const InputMessagePtr& msg)
{
    const Position r = getMapMoveReference(msg);
    const int z = r.z + 1;
    const Position centre(r.x - 1, r.y - 1, static_cast<int16_t>(z));
    checkMapCentre(centre);
    const AwareRange& range = g_map.getAwareRange();
    const int x = r.x - range.left, y = r.y - range.top;
    // Going below the sea floor brings in the new floor and those under it. Offsets start at -1
    // because they count from the floor just left.
    if(z == Map::SeaFloor + 1) {
        int skip = 0;
        for(int nz = z, offset = -1; nz <= z + Map::AwareUndergroundFloorRange; ++nz, --offset)
            skip = setFloorDescription(msg, x, y, nz, viewWidth(), viewHeight(), offset, skip);
    } else if(z > Map::SeaFloor + 1 && z <= Map::MaxZ - Map::AwareUndergroundFloorRange)
        setFloorDescription(msg, x, y, z + Map::AwareUndergroundFloorRange, viewWidth(), viewHeight(), -3, 0);
    g_map.setCentralPosition(centre);
}

void ProtocolGame::parseUpdateTile(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    // The skip count is of no use here, as the message describes a single tile.
    setTileDescription(msg, position);
}

void ProtocolGame::parseTileAddThing(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    // The slot byte exists from version 841 on; for older versions -1 stands in for it.
    const int stackPos = g_game.getClientVersion() >= 841 ? msg->getU8() : -1;
    const ThingPtr thing = getThing(msg);
    g_map.addThing(thing, position, stackPos);
}

// Both records are read before anything is checked, so an early return still leaves the message at
// the next opcode.
void ProtocolGame::parseTileTransformThing(const InputMessagePtr& msg)
{
    const ThingPtr thing = getMappedThing(msg);
    const ThingPtr newThing = getThing(msg);
    if(!thing) {
        QV_TRACE_ERROR("no thing");
        return;
    }
    // Position and slot are taken before the removal, so the replacement goes exactly where the
    // old thing was.
    const Position position = thing->getPosition();
    const int stackPos = thing->getStackPos();
    if(!g_map.removeThing(thing)) {
        QV_TRACE_ERROR("unable to remove thing");
        return;
    }
    g_map.addThing(newThing, position, stackPos);
}

void ProtocolGame::parseTileRemoveThing(const InputMessagePtr& msg)
{
    const ThingPtr thing = getMappedThing(msg);
    if(!thing) {
        QV_TRACE_ERROR("no thing");
        return;
    }
    if(!g_map.removeThing(thing))
        QV_TRACE_ERROR("unable to remove thing");
}

void ProtocolGame::parseCreatureMove(const InputMessagePtr& msg)
{
    const ThingPtr thing = getMappedThing(msg);
    // Read before the creature is checked, because these bytes belong to the message even when
    // there is nothing to move.
    const Position newPosition = getPosition(msg);
    if(!thing || !thing->isCreature()) {
        QV_TRACE_ERROR("no creature found to move");
        return;
    }
    const CreaturePtr creature(static_cast<Creature*>(thing.get()));
    if(!g_map.removeThing(creature)) {
        QV_TRACE_ERROR("unable to remove creature");
        return;
    }
    // Called while the creature is off the map, before addThing puts it back at the new position.
    creature->allowAppearWalk();
    g_map.addThing(creature, newPosition, -1);
}

void ProtocolGame::parseWorldLight(const InputMessagePtr& msg)
{
    g_map.setLight(getLight(msg));
}

void ProtocolGame::parseMagicEffect(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    const int effectId = g_game.getFeature(Qvc::GameLargeEffectIds) ? msg->getU16() : msg->getU8();
    // The id is checked after all fields are read, so an unknown effect costs only itself and
    // parsing goes on with the next opcode.
    if(!g_things.isValidDatId(static_cast<uint16_t>(effectId), ThingCategoryEffect)) {
        QV_TRACE_ERROR(stdext::format("invalid effect id %d", effectId));
        return;
    }
    const EffectPtr effect(new Effect);
    effect->setId(static_cast<uint32_t>(effectId));
    g_map.addThing(effect, position, -1);
}

void ProtocolGame::parseAnimatedText(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    const int color = msg->getU8();
    const std::string text = msg->getString();
    const AnimatedTextPtr animatedText(new AnimatedText);
    animatedText->setColor(color);
    animatedText->setText(text);
    g_map.addThing(animatedText, position, -1);
}

void ProtocolGame::parseDistanceMissile(const InputMessagePtr& msg)
{
    const Position fromPosition = getPosition(msg);
    const Position toPosition = getPosition(msg);
    const int missileId = msg->getU8();
    if(!g_things.isValidDatId(static_cast<uint16_t>(missileId), ThingCategoryMissile)) {
        QV_TRACE_ERROR(stdext::format("invalid missile id %d", missileId));
        return;
    }
    const MissilePtr missile(new Missile);
    missile->setId(static_cast<uint32_t>(missileId));
    // The path is set before the missile enters the map, which happens at its starting position.
    missile->setPath(fromPosition, toPosition);
    g_map.addThing(missile, fromPosition, -1);
}
