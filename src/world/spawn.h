// A spawn of the map editor: a centre, a radius and the creature types placed around it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "lua/luaobject.h"
#include "stdext/dynamicattributemap.h"
#include "world/creaturetype.h"
#include "world/position.h"
#include "world/positionhash.h"

class CreatureManager;
class TiXmlElement;

enum SpawnAttr : uint8_t {
    SpawnAttrRadius = 0,
    SpawnAttrCenter = 1
};

class Spawn : public LuaObject {
public:
    Spawn() = default;
    Spawn(const Position& center, int radius);
    ~Spawn() override;

    void setRadius(int radius) { m_attribs.set(SpawnAttrRadius, radius); }
    int getRadius() const { return m_attribs.get<int>(SpawnAttrRadius); }
    void setCenterPos(const Position& pos) { m_attribs.set(SpawnAttrCenter, pos); }
    Position getCenterPos() const { return m_attribs.get<Position>(SpawnAttrCenter); }

    void addCreature(const Position& placePos, const CreatureTypePtr& type);
    void removeCreature(const Position& pos) { m_creatures.erase(pos); }
    std::vector<CreatureTypePtr> getCreatures() const;
    void clear() { m_creatures.clear(); }

    // Names are looked up among the creature types of creatures.
    void load(const TiXmlElement* element, CreatureManager& creatures);
    void save(TiXmlElement* element) const;

private:
    // The square's test in 64 bits (and, for file entries, the map's range), warning when it refuses.
    bool canPlace(int64_t x, int64_t y, int64_t z, bool onMapOnly) const;

    stdext::dynamic_attribute_map m_attribs;
    std::unordered_map<Position, CreatureTypePtr, PositionHash64> m_creatures;
};

using SpawnPtr = stdext::shared_object_ptr<Spawn>;
