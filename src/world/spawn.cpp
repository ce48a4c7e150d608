// A spawn of the map editor: placing its creatures and its element of the spawns XML file.
#include "world/spawn.h"

#include <algorithm>
#include <map>

#include <tinyxml.h>

#include "core/logger.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "stdext/xmlattribute.h"
#include "world/creature.h"
#include "world/creaturemanager.h"
#include "world/map.h"

// Records creature types by absolute position and converts them to and from XML children that hold
// offsets from the centre. A placement passes through addCreature, which tests the square, puts
// the type's creature on the global map and records the type. The centre and radius must be set
// first because canPlace reads them, and load follows that order.
Spawn::Spawn(const Position& center, int radius)
{
    setCenterPos(center);
    setRadius(radius);
}

Spawn::~Spawn() = default;

// A radius of -1 lifts the square's limit. Otherwise both edges count: centre x 100 with radius 3
// accepts 97 to 103. The floor is not compared with the centre's, and either kind of refusal logs
// the same warning.
bool Spawn::canPlace(int64_t x, int64_t y, int64_t z, bool onMapOnly) const
{
    const Position center = getCenterPos();
    const int64_t radius = getRadius();
    const bool onMap = !onMapOnly || (x >= 0 && x <= 65534 && y >= 0 && y <= 65534 && z >= 0 && z <= Map::MaxZ);
    const bool inside = radius == -1 || (x >= center.x - radius && x <= center.x + radius && y >= center.y - radius &&
                                         y <= center.y + radius);
    if(onMap && inside)
        return true;
    g_logger.warning(stdext::format(
        "cannot place creature at %s (spawn's center position: %s, spawn radius: %d) (increment radius)",
        std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z), positionText(center), getRadius()));
    return false;
}

// A null type is ignored without a warning. The map's range is not tested here, only the square.
void Spawn::addCreature(const Position& placePos, const CreatureTypePtr& type)
{
    if(!type || !canPlace(placePos.x, placePos.y, placePos.z, false))
        return;
    g_map.addThing(type->cast(), placePos, 4);
    m_creatures.emplace(placePos, type);
}

// The order is that of the hash table, so callers must not rely on it.
std::vector<CreatureTypePtr> Spawn::getCreatures() const
{
    std::vector<CreatureTypePtr> types;
    types.reserve(m_creatures.size());
    for(const auto& [pos, type] : m_creatures)
        types.push_back(type);
    return types;
}

void Spawn::load(const TiXmlElement* element, CreatureManager& creatures)
{
    Position center;
    center.x = readXmlAttribute<int>(element, "centerx");
    center.y = readXmlAttribute<int>(element, "centery");
    center.z = static_cast<int16_t>(readXmlAttribute<int>(element, "centerz"));
    setCenterPos(center);
    setRadius(readXmlAttribute<int>(element, "radius"));

    // Entries are added to those already recorded. An unknown child element throws, and the
    // entries placed before it stay.
    for(const TiXmlElement* node = element->FirstChildElement(); node; node = node->NextSiblingElement()) {
        const std::string& kind = node->ValueStr();
        if(kind != "monster" && kind != "npc")
            stdext::throw_exception(stdext::format("invalid spawn-subnode %s", kind));
        // A missing name attribute gives a null pointer, which std::string must not be built from,
        // so it is read as an empty name.
        const std::string name = CreatureType::normalizedName(node->Attribute("name") ? node->Attribute("name") : "");
        CreatureTypePtr type = creatures.getCreatureByName(name);
        // The shared null type must not take this entry's values: an unknown name gets a type of its own.
        if(type == creatures.getNullCreatureType())
            type = CreatureTypePtr(new CreatureType(name));
        type->setSpawnTime(readXmlAttribute<int>(node, "spawntime"));
        const int direction = readXmlAttribute<int>(node, "direction");
        // Values outside 1..3 become North, so a damaged number such as 7 never reaches the enum.
        type->setDirection(direction >= 1 && direction <= 3 ? static_cast<Qvc::Direction>(direction) : Qvc::North);
        type->setRace(kind == "npc" ? CreatureRaceNpc : CreatureRaceMonster);

        // x and y are offsets while z is absolute: centre x 1000 with x="-2" gives 998.
        const int64_t x = int64_t(center.x) + readXmlAttribute<int>(node, "x");
        const int64_t y = int64_t(center.y) + readXmlAttribute<int>(node, "y");
        const int64_t z = readXmlAttribute<int>(node, "z");
        // Summed in 64 bits: a centre near the int range's end must not wrap onto the map.
        if(canPlace(x, y, z, true))
            addCreature(Position(int32_t(x), int32_t(y), int16_t(z)), type);
    }
}

void Spawn::save(TiXmlElement* element) const
{
    const Position center = getCenterPos();
    writeXmlAttribute(element, "centerx", center.x);
    writeXmlAttribute(element, "centery", center.y);
    writeXmlAttribute(element, "centerz", center.z);
    writeXmlAttribute(element, "radius", getRadius());

    const std::map<Position, CreatureTypePtr, PositionZyxOrder> ordered(m_creatures.begin(), m_creatures.end());
    for(const auto& [pos, type] : ordered) {
        // A race other than monster is written as "npc", so load accepts either name written here.
        auto* node = new TiXmlElement(type->getRace() == CreatureRaceMonster ? "monster" : "npc");
        writeXmlAttribute(node, "name", type->getName());
        writeXmlAttribute(node, "spawntime", type->getSpawnTime());
        writeXmlAttribute(node, "direction", static_cast<int>(type->getDirection()));
        // The inverse of load: 998 around centre 1000 is written as -2, and z stays absolute.
        writeXmlAttribute(node, "x", pos.x - center.x);
        writeXmlAttribute(node, "y", pos.y - center.y);
        writeXmlAttribute(node, "z", pos.z);
        // LinkEndChild hands the node to the parent element, which deletes it, so it must not be
        // freed here.
        element->LinkEndChild(node);
    }
}
