// One house of the map: its attributes, its tiles and its doors.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "lua/luaobject.h"
#include "stdext/packedattributemap.h"
#include "world/declarations.h"
#include "world/position.h"
#include "world/positionhash.h"

// Models a house whose plain attributes sit in a packed map under HouseAttr keys, while tiles,
// doors and the guild hall flag are ordinary members. Each setter fixes the type stored under its
// key, and the matching getter must ask for that same type, so the two have to be changed
// together. The XML class is only declared here, since load and save take it by pointer and
// tinyxml is then needed only where they are implemented.
class TiXmlElement;

// Keys of m_attribs. Each needs a number of its own, as two attributes sharing one would overwrite
// each other.
enum HouseAttr : uint8_t {
    HouseAttrId = 0,
    HouseAttrName = 1,
    HouseAttrTown = 2,
    HouseAttrEntry = 3,
    HouseAttrSize = 4,
    HouseAttrRent = 5
};

class House : public LuaObject {
public:
    // Door ids are one byte.
    static constexpr uint32_t MaxDoors = 256;

    // Stores no attributes at all, so the id has to be set before the house is given tiles, which
    // copy it.
    House() = default;
    House(uint32_t id, const std::string& name = std::string(), const Position& entry = Position());
    ~House() override;

    void setId(uint32_t id) { m_attribs.set(HouseAttrId, id); }
    uint32_t getId() const { return m_attribs.get<uint32_t>(HouseAttrId); }
    void setName(const std::string& name) { m_attribs.set(HouseAttrName, name); }
    std::string getName() const { return m_attribs.get<std::string>(HouseAttrName); }
    void setTownId(uint32_t id) { m_attribs.set(HouseAttrTown, id); }
    uint32_t getTownId() const { return m_attribs.get<uint32_t>(HouseAttrTown); }
    void setEntry(const Position& pos) { m_attribs.set(HouseAttrEntry, pos); }
    Position getEntry() const
    {
        // The presence test lets a house without an entry answer with a default Position instead
        // of reading a key that was never set.
        return m_attribs.has(HouseAttrEntry) ? m_attribs.get<Position>(HouseAttrEntry) : Position();
    }
    void setSize(uint32_t size) { m_attribs.set(HouseAttrSize, size); }
    uint32_t getSize() const { return m_attribs.get<uint32_t>(HouseAttrSize); }
    void setRent(uint32_t rent) { m_attribs.set(HouseAttrRent, rent); }
    uint32_t getRent() const { return m_attribs.get<uint32_t>(HouseAttrRent); }
    void setGuildHall(bool guildHall) { m_guildHall = guildHall; }
    bool isGuildHall() const { return m_guildHall; }

    void setTile(const TilePtr& tile);
    TilePtr getTile(const Position& pos) const;
    size_t getTileCount() const { return m_tiles.size(); }

    void addDoor(const ItemPtr& door);
    void removeDoor(const ItemPtr& door);
    void removeDoorById(uint32_t doorId);
    // Null both for an id not yet given out and for a door that was removed.
    ItemPtr getDoor(uint32_t doorId) const;

    void load(const TiXmlElement* element);
    void save(TiXmlElement* element) const;

private:
    stdext::packed_attribute_map m_attribs;
    // The counted pointers keep the tiles alive as long as the house holds them.
    std::unordered_map<Position, TilePtr, PositionHash64> m_tiles;
    // The index is the door id, so elements must not be erased or reordered; removed doors leave
    // null entries.
    std::vector<ItemPtr> m_doors;
    // The next id to give out, not the number of doors present: after three additions and one
    // removal it is still 3.
    uint32_t m_doorCount = 0;
    bool m_guildHall = false;
};

using HousePtr = stdext::shared_object_ptr<House>;
