// The map around the player: the central position, the aware range, what leaves it, and the spectators.
#include "world/map.h"

#include <algorithm>

#include "core/event.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "world/creature.h"
#include "world/gamefeatures.h"
#include "world/mapview.h"
#include "world/sessionlink.h"
#include "world/statictext.h"

// Keeps the map centred on one position and drops what falls outside the aware range around it. A
// new centre or a new range is stored first and then runs removeUnawareThings, because
// isAwareOfPosition measures from those two members. A changed centre also queues a check that can
// move the local player onto it, and tells the map views last. The spectator queries share one
// collector, which takes its own centre and so works out its floors without m_centralPosition.
void Map::setCentralPosition(const Position& centralPosition)
{
    if(m_centralPosition == centralPosition)
        return;
    m_centralPosition = centralPosition;
    removeUnawareThings();
    // Later, when the session has put the player where it belongs; nothing is held meanwhile.
    g_dispatcher.addEvent([] { g_map.checkLocalPlayerPosition(); });
    for(const MapViewPtr& mapView : m_mapViews)
        mapView->onTileChanged(centralPosition);
}

void Map::checkLocalPlayerPosition()
{
    const CreaturePtr player = SessionLink::localPlayer();
    if(!player || player->getPosition() == m_centralPosition)
        return;
    const TilePtr tile = player->getTile();
    // A player that its own tile still holds is left alone, even away from the centre; only one
    // that no tile holds is moved.
    if(tile && tile->hasThing(player))
        return;
    // The position changes between the two calls, so onDisappear still sees the old place and
    // onAppear the new one.
    if(!player->isRemoved())
        player->onDisappear();
    player->setPosition(m_centralPosition);
    player->onAppear();
    QV_TRACE_DEBUG("forced player position update");
}

int Map::getFirstAwareFloor() const
{
    return m_centralPosition.z > SeaFloor ? m_centralPosition.z - AwareUndergroundFloorRange : 0;
}

int Map::getLastAwareFloor() const
{
    return m_centralPosition.z > SeaFloor ? std::min(m_centralPosition.z + AwareUndergroundFloorRange, MaxZ) : SeaFloor;
}

bool Map::isAwareOfPosition(const Position& pos) const
{
    if(pos.z < getFirstAwareFloor() || pos.z > getLastAwareFloor())
        return false;
    const Position& c = m_centralPosition;
    // Slides the position diagonally, one square per floor, until it is on the centre's floor.
    // With the centre on floor 7, (100, 100, 5) is compared as (98, 98, 7). A slide that would
    // leave the map stops early, and the floor test after the loop then answers false.
    int x = pos.x, y = pos.y, z = pos.z;
    while(z != c.z) {
        if(z > c.z) {
            if(x >= 65535 || y >= 65535 || z - 1 < 0)
                break;
            ++x;
            ++y;
            --z;
        } else {
            if(x <= 0 || y <= 0 || z + 1 > MaxZ)
                break;
            --x;
            --y;
            ++z;
        }
    }
    if(z != c.z)
        return false;
    return c.x - m_awareRange.left <= x && x <= c.x + m_awareRange.right && c.y - m_awareRange.top <= y &&
           y <= c.y + m_awareRange.bottom;
}

void Map::removeUnawareThings()
{
    // A copy: removals reach scripts.
    const auto creatures = m_knownCreatures;
    for(const auto& [id, creature] : creatures)
        if(!isAwareOfPosition(creature->getPosition()))
            removeThing(creature);

    // Only texts with MessageNone go; those of other modes stay wherever they are.
    std::erase_if(m_staticTexts, [this](const StaticTextPtr& text) {
        return text->getMessageMode() == Qvc::MessageNone && !isAwareOfPosition(text->getPosition());
    });

    // With this feature the tiles stay, but creatures and texts out of range are already gone.
    if(g_features.getFeature(Qvc::GameKeepUnawareTiles))
        return;
    for(int z = 0; z <= MaxZ; ++z) {
        auto& blocks = m_tileBlocks[z];
        for(auto it = blocks.begin(); it != blocks.end();) {
            bool empty = true;
            // Tiles are dropped one by one, each raising the stamp; a block is erased only when no
            // aware tile is left in it.
            for(TilePtr& tile : it->second.tiles) {
                if(!tile)
                    continue;
                if(!isAwareOfPosition(tile->getPosition())) {
                    tile = nullptr;
                    ++m_tilesStamp;
                } else
                    empty = false;
            }
            it = empty ? blocks.erase(it) : std::next(it);
        }
    }
}

void Map::setAwareRange(const AwareRange& range)
{
    m_awareRange = range;
    removeUnawareThings();
}

void Map::resetAwareRange()
{
    setAwareRange(AwareRange());
}

std::vector<CreaturePtr> Map::getSpectators(const Position& centerPos, bool multiFloor)
{
    return getSpectatorsInRange(centerPos, multiFloor, m_awareRange.left, m_awareRange.right, m_awareRange.top,
                                m_awareRange.bottom);
}

std::vector<CreaturePtr> Map::getSpectatorsInSight(const Position& centerPos, bool multiFloor)
{
    // Narrower than the aware range: a left of 8 and a right of 9 would give 7 squares to each
    // side.
    return getSpectatorsInRange(centerPos, multiFloor, m_awareRange.left - 1, m_awareRange.right - 2,
                                m_awareRange.top - 1, m_awareRange.bottom - 2);
}

std::vector<CreaturePtr> Map::getSpectatorsInRange(const Position& centerPos, bool multiFloor, int minXRange,
                                                   int maxXRange, int minYRange, int maxYRange)
{
    std::vector<CreaturePtr> creatures;
    // Multi-floor: the floors aware from the centre, its own first, then the others upwards in number.
    int floors[MaxZ + 1];
    int floorCount = 0;
    floors[floorCount++] = centerPos.z;
    if(multiFloor) {
        const int first = centerPos.z > SeaFloor ? centerPos.z - AwareUndergroundFloorRange : 0;
        const int last = centerPos.z > SeaFloor ? std::min(centerPos.z + AwareUndergroundFloorRange, MaxZ) : SeaFloor;
        for(int z = first; z <= last; ++z)
            if(z != centerPos.z)
                floors[floorCount++] = z;
    }
    for(int i = 0; i < floorCount; ++i)
        for(int y = centerPos.y - minYRange; y <= centerPos.y + maxYRange; ++y)
            for(int x = centerPos.x - minXRange; x <= centerPos.x + maxXRange; ++x) {
                // The same x and y are used on each floor, without the diagonal shift of
                // isAwareOfPosition.
                const TilePtr& tile = getTile(Position(x, y, static_cast<int16_t>(floors[i])));
                if(!tile)
                    continue;
                // Creatures of one tile are appended in reverse of the tile's own order.
                const std::vector<CreaturePtr> onTile = tile->getCreatures();
                creatures.insert(creatures.end(), onTile.rbegin(), onTile.rend());
            }
    return creatures;
}
