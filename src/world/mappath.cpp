// Path finding: A* over the eight neighbours of a square, the known tiles near and the minimap's records beyond.
#include "world/map.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "world/minimap.h"

namespace {

struct Node {
    float cost = 0;
    float totalCost = 0;
    Position pos;
    int prev = -1;
    Qvc::Direction dir = Qvc::InvalidDirection;
};

// The squares a search has looked at, in 32 x 32 blocks as the map keeps its tiles: each keeps what
// was learnt of it (the map does not change during a search) and its node once one is made.
class SquareTable {
public:
    enum : uint8_t {
        Known = 1,
        Seen = 2,
        HasCreature = 4,
        NotWalkable = 8,
        NotPathable = 16
    };
    struct Square {
        int node = -1;
        // Ground speeds are 16-bit, minimap ones at most 2550.
        uint16_t speed = 100;
        uint8_t flags = 0;
    };

    Square& find(const Position& pos)
    {
        const uint32_t x = uint32_t(pos.x), y = uint32_t(pos.y);
        const uint64_t key = uint64_t(x >> 5) | uint64_t(y >> 5) << 27 | uint64_t(uint16_t(pos.z)) << 54;
        // Neighbours mostly share the block of the square before.
        if(key != m_lastKey || !m_lastBlock) {
            m_lastBlock = block(key);
            m_lastKey = key;
        }
        return m_lastBlock[(y & 31) * 32 + (x & 31)];
    }

private:
    // An open-addressed table of the blocks, kept at most half full.
    struct Slot {
        uint64_t key;
        Square* block;
    };
    static size_t slotOf(uint64_t key, size_t mask) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask; }
    Square* block(uint64_t key)
    {
        const size_t mask = m_slots.size() - 1;
        for(size_t i = slotOf(key, mask);; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if(slot.block && slot.key == key)
                return slot.block;
            if(!slot.block)
                break;
        }
        m_storage.emplace_back(new Square[32 * 32]);
        Square* made = m_storage.back().get();
        if(m_storage.size() * 2 > m_slots.size()) {
            std::vector<Slot> old(m_slots.size() * 2, Slot{0, nullptr});
            old.swap(m_slots);
            for(const Slot& slot : old)
                if(slot.block)
                    insert(slot);
        }
        insert(Slot{key, made});
        return made;
    }
    void insert(const Slot& entry)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = slotOf(entry.key, mask);
        while(m_slots[i].block)
            i = (i + 1) & mask;
        m_slots[i] = entry;
    }

    std::vector<Slot> m_slots = std::vector<Slot>(16, Slot{0, nullptr});
    std::vector<std::unique_ptr<Square[]>> m_storage;
    Square* m_lastBlock = nullptr;
    uint64_t m_lastKey = 0;
};

// A binary heap of (node, total cost at the push), the smallest on top. Its sifting order decides
// which of equally cheap nodes comes first, and so which of equally cheap paths is found.
class OpenHeap {
public:
    struct Entry {
        int node;
        float totalCost;
    };

    bool empty() const { return m_entries.empty(); }
    void push(int node, float totalCost)
    {
        m_entries.push_back(Entry{node, totalCost});
        riseFrom(m_entries.size() - 1, m_entries.back());
    }
    int pop()
    {
        const int top = m_entries.front().node;
        const Entry last = m_entries.back();
        m_entries.pop_back();
        const size_t n = m_entries.size();
        if(n == 0)
            return top;
        // The hole sinks to a leaf towards the cheaper child, the right one on a tie.
        size_t hole = 0;
        size_t child = 2;
        while(child < n) {
            // Without a branch: which child is cheaper is as good as random to the predictor.
            child -= m_entries[child].totalCost > m_entries[child - 1].totalCost;
            m_entries[hole] = m_entries[child];
            hole = child;
            child = 2 * child + 2;
        }
        if(child == n) {
            m_entries[hole] = m_entries[child - 1];
            hole = child - 1;
        }
        riseFrom(hole, last);
        return top;
    }

private:
    void riseFrom(size_t hole, Entry entry)
    {
        while(hole > 0) {
            const size_t parent = (hole - 1) / 2;
            if(!(entry.totalCost < m_entries[parent].totalCost))
                break;
            m_entries[hole] = m_entries[parent];
            hole = parent;
        }
        m_entries[hole] = entry;
    }

    std::vector<Entry> m_entries;
};

// The step from a square to a neighbour: the angle rule's sector for each of the eight offsets
// (they lie in the middle of their sectors), indexed by (dx + 1) * 3 + (dy + 1).
constexpr Qvc::Direction StepDirections[9] = {Qvc::NorthWest,        Qvc::West,  Qvc::SouthWest, Qvc::North,
                                              Qvc::InvalidDirection, Qvc::South, Qvc::NorthEast, Qvc::East,
                                              Qvc::SouthEast};

} // namespace

std::tuple<std::vector<Qvc::Direction>, Qvc::PathFindResult>
Map::findPath(const Position& startPos, const Position& goalPos, int maxComplexity, int flags)
{
    std::tuple<std::vector<Qvc::Direction>, Qvc::PathFindResult> ret;
    std::vector<Qvc::Direction>& dirs = std::get<0>(ret);
    Qvc::PathFindResult& result = std::get<1>(ret);
    result = Qvc::PathFindResultNoWay;

    if(startPos == goalPos) {
        result = Qvc::PathFindResultSamePosition;
        return ret;
    }
    if(startPos.z != goalPos.z) {
        result = Qvc::PathFindResultImpossible;
        return ret;
    }

    if(isAwareOfPosition(goalPos)) {
        const TilePtr& goalTile = getTile(goalPos);
        if(!goalTile || !goalTile->isWalkable(false))
            return ret;
    } else if(!g_minimap.getTile(goalPos).isWalkable())
        return ret;

    // Every neighbour looked up is on the map, so on a floor that has blocks.
    const auto* blocks = startPos.z >= 0 && startPos.z <= MaxZ ? &m_tileBlocks[startPos.z] : nullptr;
    const TileBlock* lastBlock = nullptr;
    uint32_t lastIndex = UINT32_MAX;
    std::vector<Node> nodes;
    nodes.reserve(256);
    SquareTable table;
    OpenHeap heap;
    auto newNode = [&nodes](const Position& pos) {
        Node node;
        node.pos = pos;
        nodes.push_back(node);
        return int(nodes.size() - 1);
    };
    int current = table.find(startPos).node = newNode(startPos);
    int found = -1;

    while(current >= 0) {
        if(int64_t(nodes.size()) > int64_t(maxComplexity)) {
            result = Qvc::PathFindResultTooFar;
            break;
        }
        if(nodes[current].pos == goalPos && (found < 0 || nodes[found].cost > nodes[current].cost))
            found = current;
        if(found >= 0 && nodes[current].totalCost >= nodes[found].cost)
            break;

        const Position currentPos = nodes[current].pos;
        const float currentCost = nodes[current].cost;
        // First the neighbours' squares, with the tiles not learnt yet fetched together: each tile is a
        // cache miss of its own, and they overlap only when asked for before any is read.
        struct Neighbor {
            Position pos;
            SquareTable::Square* square;
            const Tile* tile;
            bool aware;
            int step;
        };
        Neighbor around[8];
        int aroundCount = 0;
        for(int dx = -1; dx <= 1; ++dx) {
            for(int dy = -1; dy <= 1; ++dy) {
                if(dx == 0 && dy == 0)
                    continue;
                const Position neighbor(currentPos.x + dx, currentPos.y + dy, currentPos.z);
                if(!neighbor.isMapPosition())
                    continue;
                SquareTable::Square& square = table.find(neighbor);
                const Tile* tile = nullptr;
                bool aware = false;
                if(!(square.flags & SquareTable::Known) && (aware = isAwareOfPosition(neighbor))) {
                    // Neighbours mostly share the block of the one before.
                    const uint32_t index = blockIndex(neighbor);
                    if(index != lastIndex) {
                        const auto it = blocks->find(index);
                        lastBlock = it == blocks->end() ? nullptr : &it->second;
                        lastIndex = index;
                    }
                    if((tile = lastBlock ? lastBlock->tiles[tileIndex(neighbor)].get() : nullptr))
                        tile->prefetchPathProperties();
                }
                around[aroundCount++] = Neighbor{neighbor, &square, tile, aware, (dx + 1) * 3 + (dy + 1)};
            }
        }

        for(int a = 0; a < aroundCount; ++a) {
            const Position& neighbor = around[a].pos;
            SquareTable::Square& square = *around[a].square;
            const int step = around[a].step;
            if(!(square.flags & SquareTable::Known)) {
                bool hasCreature = false, notWalkable = true, notPathable = true, seen = true;
                int speed = 100;
                if(around[a].aware) {
                    if(const Tile* tile = around[a].tile)
                        tile->getPathProperties(hasCreature, notWalkable, notPathable, speed);
                } else {
                    const MinimapTile record = g_minimap.getTile(neighbor);
                    notWalkable = !record.isWalkable();
                    notPathable = !record.isPathable();
                    seen = record.hasFlag(MinimapTileWasSeen) || notWalkable || notPathable;
                    speed = record.getSpeed();
                }
                square.flags =
                    SquareTable::Known | (seen ? SquareTable::Seen : 0) | (hasCreature ? SquareTable::HasCreature : 0) |
                    (notWalkable ? SquareTable::NotWalkable : 0) | (notPathable ? SquareTable::NotPathable : 0);
                square.speed = static_cast<uint16_t>(speed);
            }
            const bool seen = square.flags & SquareTable::Seen;
            const bool hasCreature = square.flags & SquareTable::HasCreature;
            const bool notWalkable = square.flags & SquareTable::NotWalkable;
            const bool notPathable = square.flags & SquareTable::NotPathable;
            const int speed = square.speed;

            if(!seen) {
                if(!(flags & Qvc::PathFindAllowNotSeenTiles))
                    continue;
            } else {
                const bool isGoal = neighbor == goalPos;
                if(!isGoal && ((hasCreature && !(flags & Qvc::PathFindAllowCreatures)) ||
                               (notPathable && !(flags & Qvc::PathFindAllowNonPathable))))
                    continue;
                if(notWalkable && !(flags & Qvc::PathFindAllowNonWalkable))
                    continue;
            }

            const Qvc::Direction dir = StepDirections[step];
            // The four corners of the 3 x 3 offsets are the diagonals.
            const int walkFactor = (step & 1) == 0 ? 3 : 1;
            const float cost = currentCost + float(speed * walkFactor) / 100.0f;

            if(square.node >= 0 && nodes[square.node].cost <= cost)
                continue;
            if(square.node < 0)
                square.node = newNode(neighbor);
            const int n = square.node;
            Node& node = nodes[n];
            node.prev = current;
            node.cost = cost;
            const float ddx = float(goalPos.x - neighbor.x), ddy = float(goalPos.y - neighbor.y);
            node.totalCost = cost + std::sqrt(ddx * ddx + ddy * ddy);
            node.dir = dir;
            heap.push(n, node.totalCost);
        }
        current = heap.empty() ? -1 : heap.pop();
    }

    if(found >= 0) {
        for(int n = found; nodes[n].prev >= 0; n = nodes[n].prev)
            dirs.push_back(nodes[n].dir);
        std::reverse(dirs.begin(), dirs.end());
        result = Qvc::PathFindResultOk;
    }
    return ret;
}
