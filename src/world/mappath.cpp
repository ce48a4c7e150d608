// Path finding: A* over the eight neighbours of a square, the known tiles near and the minimap's records beyond.
#include "world/map.h"

#include <algorithm>
#include <cmath>

#include "world/minimap.h"

namespace {

struct Node {
    float cost = 0;
    float totalCost = 0;
    Position pos;
    int prev = -1;
    Qvc::Direction dir = Qvc::InvalidDirection;
};

// Positions to node indexes, open addressing: a search touches at most its complexity of squares.
class NodeTable {
public:
    NodeTable() { m_slots.assign(1024, Slot{}); }

    // The node of the position, created when missing; created tells which.
    int findOrCreate(const Position& pos, std::vector<Node>& nodes, bool& created)
    {
        if((nodes.size() + 1) * 2 > m_slots.size())
            grow(nodes);
        const uint64_t key = keyOf(pos);
        size_t i = slotOf(key);
        while(m_slots[i].node >= 0) {
            if(m_slots[i].key == key) {
                created = false;
                return m_slots[i].node;
            }
            i = (i + 1) & (m_slots.size() - 1);
        }
        created = true;
        m_slots[i] = Slot{key, int(nodes.size())};
        Node node;
        node.pos = pos;
        nodes.push_back(node);
        return m_slots[i].node;
    }

private:
    struct Slot {
        uint64_t key = 0;
        int node = -1;
    };

    static uint64_t keyOf(const Position& p)
    {
        return uint64_t(uint32_t(p.x)) | uint64_t(uint32_t(p.y)) << 16 | uint64_t(uint16_t(p.z)) << 32;
    }
    size_t slotOf(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (m_slots.size() - 1); }
    void grow(const std::vector<Node>& nodes)
    {
        m_slots.assign(m_slots.size() * 2, Slot{});
        for(size_t n = 0; n < nodes.size(); ++n) {
            const uint64_t key = keyOf(nodes[n].pos);
            size_t i = slotOf(key);
            while(m_slots[i].node >= 0)
                i = (i + 1) & (m_slots.size() - 1);
            m_slots[i] = Slot{key, int(n)};
        }
    }

    std::vector<Slot> m_slots;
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
            if(m_entries[child].totalCost > m_entries[child - 1].totalCost)
                --child;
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
constexpr Qvc::Direction StepDirections[9] = {Qvc::NorthWest, Qvc::West,  Qvc::SouthWest,
                                              Qvc::North,     Qvc::InvalidDirection, Qvc::South,
                                              Qvc::NorthEast, Qvc::East,  Qvc::SouthEast};

} // namespace

std::tuple<std::vector<Qvc::Direction>, Qvc::PathFindResult> Map::findPath(const Position& startPos,
                                                                          const Position& goalPos, int maxComplexity,
                                                                          int flags)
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

    std::vector<Node> nodes;
    nodes.reserve(256);
    NodeTable table;
    OpenHeap heap;
    bool created = false;
    int current = table.findOrCreate(startPos, nodes, created);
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
        for(int dx = -1; dx <= 1; ++dx) {
            for(int dy = -1; dy <= 1; ++dy) {
                if(dx == 0 && dy == 0)
                    continue;
                const Position neighbor(currentPos.x + dx, currentPos.y + dy, currentPos.z);
                if(!neighbor.isMapPosition())
                    continue;

                bool seen, hasCreature, notWalkable, notPathable;
                int speed;
                if(isAwareOfPosition(neighbor)) {
                    seen = true;
                    if(const TilePtr& tile = getTile(neighbor)) {
                        hasCreature = tile->hasCreature();
                        notWalkable = !tile->isWalkable(false);
                        notPathable = !tile->isPathable();
                        speed = tile->getGroundSpeed();
                    } else {
                        hasCreature = false;
                        notWalkable = notPathable = true;
                        speed = 100;
                    }
                } else {
                    const MinimapTile record = g_minimap.getTile(neighbor);
                    notWalkable = !record.isWalkable();
                    notPathable = !record.isPathable();
                    seen = record.hasFlag(MinimapTileWasSeen) || notWalkable || notPathable;
                    hasCreature = false;
                    speed = record.getSpeed();
                }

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

                const Qvc::Direction dir = StepDirections[(dx + 1) * 3 + (dy + 1)];
                const int walkFactor = dx != 0 && dy != 0 ? 3 : 1;
                const float cost = currentCost + float(speed * walkFactor) / 100.0f;

                const int n = table.findOrCreate(neighbor, nodes, created);
                if(!created && nodes[n].cost <= cost)
                    continue;
                Node& node = nodes[n];
                node.prev = current;
                node.cost = cost;
                const float ddx = float(goalPos.x - neighbor.x), ddy = float(goalPos.y - neighbor.y);
                node.totalCost = cost + std::sqrt(ddx * ddx + ddy * ddy);
                node.dir = dir;
                heap.push(n, node.totalCost);
            }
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
