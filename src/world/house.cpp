// One house of the map: its tiles, its doors and its element of the houses XML file.
#include "world/house.h"

#include <tinyxml.h>

#include "core/logger.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "stdext/xmlattribute.h"
#include "world/item.h"
#include "world/tile.h"

// Ties one house to its tiles and doors and moves its attributes to and from an XML element. A
// tile given to the house is marked with the house flag and id and stored by position, while a
// door receives its slot number as its id. load and save handle the same attributes except the id,
// which save writes but load leaves to whoever created the house. Tiles and doors are not part of
// the element.
House::House(uint32_t id, const std::string& name, const Position& entry)
{
    setId(id);
    setName(name);
    // An invalid entry is left unset, and getEntry then returns a default Position.
    if(entry.isValid())
        setEntry(entry);
}

House::~House() = default;

void House::setTile(const TilePtr& tile)
{
    if(!tile)
        return;
    tile->setFlag(TILESTATE_HOUSE);
    // The tile receives the id as it is now; a later setId on the house does not update tiles
    // already added, so the id has to be set first.
    tile->setHouseId(getId());
    m_tiles.emplace(tile->getPosition(), tile);
}

TilePtr House::getTile(const Position& pos) const
{
    const auto it = m_tiles.find(pos);
    return it == m_tiles.end() ? nullptr : it->second;
}

void House::addDoor(const ItemPtr& door)
{
    if(!door)
        return;
    // Door 256 would get id 0, another door's.
    if(m_doorCount >= MaxDoors) {
        g_logger.warning(stdext::format("house %d has no free door id", getId()));
        return;
    }
    // The count before the increment is the id: the first door gets 0, the third gets 2. The limit
    // tested above keeps the value within the one byte of the cast.
    door->setDoorId(static_cast<uint8_t>(m_doorCount));
    if(m_doors.size() <= m_doorCount)
        m_doors.resize(m_doorCount + 1);
    m_doors[m_doorCount] = door;
    ++m_doorCount;
}

void House::removeDoor(const ItemPtr& door)
{
    if(door)
        removeDoorById(door->getDoorId());
}

void House::removeDoorById(uint32_t doorId)
{
    if(doorId >= m_doorCount)
        stdext::throw_exception(
            stdext::format("Failed to remove door of id %d (would overflow), max id: %d", doorId, m_doorCount));
    // The slot is emptied and not erased, and m_doorCount stays as it is. The remaining doors
    // therefore keep ids that match their slots, and the freed id is not handed out again.
    m_doors[doorId] = nullptr;
}

ItemPtr House::getDoor(uint32_t doorId) const
{
    return doorId < m_doors.size() ? m_doors[doorId] : nullptr;
}

void House::load(const TiXmlElement* element)
{
    // Attribute returns null for a missing attribute, and a std::string must not be built from
    // null.
    std::string name = element->Attribute("name") ? element->Attribute("name") : "";
    if(name.empty())
        name = stdext::format("Unnamed house #%lu", static_cast<unsigned long>(getId()));
    setName(name);
    setRent(readXmlAttribute<uint32_t>(element, "rent"));
    setSize(readXmlAttribute<uint32_t>(element, "size"));
    setTownId(readXmlAttribute<uint32_t>(element, "townid"));
    // Number-style: "1" is true, "true" is not.
    m_guildHall = readXmlAttribute<int>(element, "guildhall") == 1;
    Position entry;
    entry.x = readXmlAttribute<int>(element, "entryx");
    entry.y = readXmlAttribute<int>(element, "entryy");
    entry.z = static_cast<int16_t>(readXmlAttribute<int>(element, "entryz"));
    setEntry(entry);
}

void House::save(TiXmlElement* element) const
{
    const Position entry = getEntry();
    writeXmlAttribute(element, "name", getName());
    writeXmlAttribute(element, "houseid", getId());
    writeXmlAttribute(element, "entryx", entry.x);
    writeXmlAttribute(element, "entryy", entry.y);
    writeXmlAttribute(element, "entryz", entry.z);
    writeXmlAttribute(element, "rent", getRent());
    writeXmlAttribute(element, "townid", getTownId());
    writeXmlAttribute(element, "size", getSize());
    // Written as a number because load accepts only 1 as true.
    writeXmlAttribute(element, "guildhall", m_guildHall ? 1 : 0);
}
