// The map: sixteen floors of tiles in blocks, the known creatures, missiles and texts, and the aware range.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "stdext/color.h"
#include "stdext/packedattributemap.h"
#include "stdext/size.h"
#include "world/const.h"
#include "world/declarations.h"
#include "world/light.h"
#include "world/position.h"
#include "world/tile.h"

// Declares the map's storage and the rules for finding a square in it. A position leads to a
// floor, then to a block of 32 by 32 tiles, then to a slot within the block; blockIndex and
// tileIndex do the arithmetic, and the lookups check the position before using them. Things
// without a tile, known creatures, views and waypoints have containers of their own beside the
// blocks. Descriptions, file names and size are kept together in one attribute table under the
// keys below. The aware range says how far around the centre squares are seen, unevenly to each
// side.
enum MapAttr : uint8_t {
    MapAttrDescription = 1,
    MapAttrSpawnFile = 11,
    MapAttrHouseFile = 13,
    MapAttrWidth = 129,
    MapAttrHeight = 130
};

// The sides differ, so code that needs the same reach both ways has to take the smaller one. The
// defaults give 12 + 13 + 1 = 26 squares across and 6 + 7 + 1 = 14 down.
struct AwareRange {
    int top = 6;
    int right = 13;
    int bottom = 7;
    int left = 12;

    // The squares seen across and down, the centre's included.
    int width() const { return left + right + 1; }
    int height() const { return top + bottom + 1; }
};

// Orders by x, then y, then z, which gives ItemsById a fixed order when it is walked through. Two
// positions are the same key only if all three agree.
struct PositionOrder {
    bool operator()(const Position& a, const Position& b) const
    {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    }
};

// The null tile: what lookups of a missing or invalid square answer.
extern const TilePtr g_nullTile;

class Map {
public:
    // The highest valid floor, counted from 0; tables indexed by floor therefore have MaxZ + 1
    // entries.
    static constexpr int MaxZ = 15;
    static constexpr int SeaFloor = 7;
    static constexpr int AwareUndergroundFloorRange = 2;
    // Squares along one side of a block, so a block holds 1024 slots. Both index functions depend
    // on it, as does the row width of 2048 in blockIndex.
    static constexpr int BlockSize = 32;

    using ItemsById = std::map<Position, ItemPtr, PositionOrder>;

    Map();
    ~Map();

    void init();
    void clean();
    void cleanDynamicThings();
    void cleanTexts();

    // The default of -1 leaves the choice of place to the tile; missiles and texts ignore the
    // value.
    void addThing(const ThingPtr& thing, const Position& pos, int stackPos = -1);
    ThingPtr getThing(const Position& pos, int stackPos);
    // True only if the thing was found where it should be; null gives false.
    bool removeThing(const ThingPtr& thing);
    bool removeThingByPos(const Position& pos, int stackPos);
    void colorizeThing(const ThingPtr& thing, const Color& color);
    void removeThingColor(const ThingPtr& thing);

    // The tile functions return references to the map's own slots, or to g_nullTile for a position
    // off the map, so test the result before using it.
    const TilePtr& createTile(const Position& pos);
    const TilePtr& getOrCreateTile(const Position& pos);
    const TilePtr& getTile(const Position& pos) const;
    std::list<TilePtr> getTiles(int floor = -1) const;
    // Renewed whenever a tile is put on a square or taken off one: a tile found under one stamp is still
    // the one on its square, and still held by the map.
    uint64_t getTilesStamp() const { return m_tilesStamp; }
    void removeTileAt(const Position& pos);
    void cleanTile(const Position& pos);
    void notifyTileChanged(const Position& pos);
    // A view is held by the map, and told of tile changes, until it is unregistered.
    void registerMapView(const MapViewPtr& mapView);
    void unregisterMapView(const MapViewPtr& mapView);
    const std::vector<MapViewPtr>& getMapViews() const { return m_mapViews; }

    void addCreature(const CreaturePtr& creature);
    CreaturePtr getCreatureById(uint32_t id) const;
    void removeCreatureById(uint32_t id);
    std::vector<CreaturePtr> getSpectators(const Position& centerPos, bool multiFloor);
    std::vector<CreaturePtr> getSpectatorsInSight(const Position& centerPos, bool multiFloor);
    std::vector<CreaturePtr> getSpectatorsInRange(const Position& centerPos, bool multiFloor, int minXRange,
                                                  int maxXRange, int minYRange, int maxYRange);

    void setCentralPosition(const Position& centralPosition);
    const Position& getCentralPosition() const { return m_centralPosition; }
    void checkLocalPlayerPosition();
    bool isAwareOfPosition(const Position& pos) const;
    void removeUnawareThings();
    void setAwareRange(const AwareRange& range);
    void resetAwareRange();
    const AwareRange& getAwareRange() const { return m_awareRange; }
    int getFirstAwareFloor() const;
    int getLastAwareFloor() const;

    bool isLookPossible(const Position& pos);
    bool isCovered(const Position& pos, int firstFloor);
    bool isCompletelyCovered(const Position& pos, int firstFloor);

    std::tuple<std::vector<Qvc::Direction>, Qvc::PathFindResult> findPath(const Position& start, const Position& goal,
                                                                          int maxComplexity, int flags);
    // A maximum of 0 searches the whole map.
    ItemsById findItemsById(uint16_t clientId, uint32_t max);

    void loadQvbm(const std::string& file);
    void saveQvbm(const std::string& file);
    bool loadQvcm(const std::string& file);
    void saveQvcm(const std::string& file);

    // The getters and setters around here go through m_attribs, so each pair must use the same key
    // and type; width and height are 16-bit numbers.
    std::string getHouseFile() const { return m_attribs.get<std::string>(MapAttrHouseFile); }
    void setHouseFile(const std::string& file) { m_attribs.set(MapAttrHouseFile, file); }
    std::string getSpawnFile() const { return m_attribs.get<std::string>(MapAttrSpawnFile); }
    void setSpawnFile(const std::string& file) { m_attribs.set(MapAttrSpawnFile, file); }
    void setWidth(uint16_t width) { m_attribs.set(MapAttrWidth, width); }
    void setHeight(uint16_t height) { m_attribs.set(MapAttrHeight, height); }
    Size getSize() const { return Size(m_attribs.get<uint16_t>(MapAttrWidth), m_attribs.get<uint16_t>(MapAttrHeight)); }
    void setDescription(const std::string& description) { m_attribs.set(MapAttrDescription, description); }
    std::vector<std::string> getDescriptions() const;
    void clearDescriptions() { m_attribs.remove(MapAttrDescription); }
    // A second waypoint on the same square replaces the name of the first.
    void addWaypoint(const Position& pos, const std::string& name) { m_waypoints[pos] = name; }

    void setShowZone(uint32_t zone, bool show);
    void setShowZones(bool show);
    void setZoneColor(uint32_t zone, const Color& color);
    void setZoneOpacity(float opacity) { m_zoneOpacity = opacity; }
    float getZoneOpacity() const { return m_zoneOpacity; }
    Color getZoneColor(uint32_t zone) const;
    uint32_t getShowZones() const { return m_showZones; }
    bool showZones() const { return m_showZones != 0; }
    // With several bits in the argument, all of them must be shown; showZones asks only whether
    // there is at least one.
    bool showZone(uint32_t zone) const { return (m_showZones & zone) == zone; }

    void setForceShowAnimations(bool) {}
    bool isForcingAnimations() const { return true; }
    bool isShowingAnimations() const { return (m_animationFlags & AnimationShown) != 0; }
    void setShowAnimations(bool show);
    void beginGhostMode(float opacity);
    void endGhostMode();

    void setLight(const Light& light) { m_light = light; }
    const Light& getLight() const { return m_light; }
    const std::vector<MissilePtr>& getFloorMissiles(int z) const;
    const std::vector<AnimatedTextPtr>& getAnimatedTexts() const { return m_animatedTexts; }
    const std::vector<StaticTextPtr>& getStaticTexts() const { return m_staticTexts; }

private:
    static constexpr uint8_t AnimationShown = 1;

    // Made when the first tile of its area is created, with all other slots null. Removing tiles
    // leaves the block in place, so a block may exist with nothing in it.
    struct TileBlock {
        std::array<TilePtr, BlockSize * BlockSize> tiles;
        bool empty() const;
    };
    struct PositionHash {
        size_t operator()(const Position& p) const
        {
            // Shifts the coordinates apart so that neighbouring squares get different values.
            // Collisions would cost only time, since the table also compares the positions
            // themselves.
            return (size_t(uint32_t(p.x)) << 20) ^ (size_t(uint32_t(p.y)) << 4) ^ size_t(uint16_t(p.z));
        }
    };

    // Columns run from 0 to 2047 for x up to 65535, so rows of 2048 never overlap. Square (100,
    // 70) lies in column 3 of row 2, which gives 2 * 2048 + 3 = 4099.
    static uint32_t blockIndex(const Position& pos)
    {
        return uint32_t(pos.y / BlockSize) * 2048 + uint32_t(pos.x / BlockSize);
    }
    // The slot within the block, from 0 to 1023: for (100, 70) it is 6 * 32 + 4 = 196. Coordinates
    // must not be negative, as the remainder would be negative too.
    static int tileIndex(const Position& pos) { return (pos.y % BlockSize) * BlockSize + (pos.x % BlockSize); }

    void readQvbm(const std::string& file);
    void writeQvbm(const std::string& file);
    void readQvcm(const std::string& file);
    void writeQvcm(const std::string& file);
    // The tiles of a floor by block index, then by index within the block: saves are reproducible.
    std::vector<TilePtr> floorTilesInOrder(int z) const;

    // One table per floor, holding only blocks that have been needed. Adding blocks does not move
    // the others, so references to their slots stay good until the blocks are cleared.
    std::unordered_map<uint32_t, TileBlock> m_tileBlocks[MaxZ + 1];
    // Keyed by creature id and independent of the tiles: a creature may be known without standing
    // anywhere.
    std::unordered_map<uint32_t, CreaturePtr> m_knownCreatures;
    // Indexed by floor; check the floor against 0 and MaxZ first.
    std::vector<MissilePtr> m_floorMissiles[MaxZ + 1];
    std::vector<AnimatedTextPtr> m_animatedTexts;
    std::vector<StaticTextPtr> m_staticTexts;
    std::vector<MapViewPtr> m_mapViews;
    std::unordered_map<Position, std::string, PositionHash> m_waypoints;
    uint8_t m_animationFlags = 0;
    // A set of zone bits; 0 means that no zone is shown.
    uint32_t m_showZones = 0;
    // Holds only colours that were set; getZoneColor answers Color::alpha for other zones.
    std::map<uint32_t, Color> m_zoneColors;
    float m_zoneOpacity = 0;
    Light m_light;
    Position m_centralPosition;
    stdext::packed_attribute_map m_attribs;
    AwareRange m_awareRange;
    // Starts at 1 and only grows, so a holder can use 0 to mean that it has not looked anything up
    // yet.
    uint64_t m_tilesStamp = 1;
};

extern Map g_map;
