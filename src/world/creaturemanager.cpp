// The creature types of the map editor from monster and NPC files, and the spawns and their XML file.
#include "world/creaturemanager.h"

#include <algorithm>
#include <map>

#include "core/logger.h"
#include "stdext/string.h"
#include "world/xmlfile.h"

// Fills and searches two stores: creature types read from XML, and spawns keyed by their centre.
// Monster lists and NPC folders both lead through loadSingleCreature(), which appends one type per
// file, while each spawn reads and writes its own XML node. loadMonsters() has to complete before
// loadSpawns() does any work, as nothing else sets m_loaded. Bad creature files throw to the
// caller, whereas stdext exceptions in loading or saving spawns are caught and logged. A failed
// type lookup returns the shared null type, a failed spawn lookup a null pointer.
CreatureManager::CreatureManager() : m_nullCreatureType(new CreatureType) {}

void CreatureManager::terminate()
{
    clearSpawns();
    m_creatures.clear();
    // From here on a failed type lookup returns a null pointer instead of the empty type.
    m_nullCreatureType = nullptr;
}

// The result refers into m_creatures, so copy the pointer before loading more types, which may
// move the elements. Of several types with one name, the first loaded wins.
const CreatureTypePtr& CreatureManager::getCreatureByName(std::string name)
{
    // Stored names went through the same function, so " fire DEVIL" finds "Fire Devil".
    name = CreatureType::normalizedName(name);
    for(const CreatureTypePtr& type : m_creatures)
        if(type->getName() == name)
            return type;
    g_logger.warning(stdext::format("could not find creature with name: %s", name));
    return m_nullCreatureType;
}

const CreatureTypePtr& CreatureManager::getCreatureByLook(int look)
{
    for(const CreatureTypePtr& type : m_creatures) {
        const Outfit outfit = type->getOutfit();
        // Creature looks and item looks share one search, so the first type matching by either
        // number is returned.
        if(outfit.getId() == look || outfit.getAuxId() == look)
            return type;
    }
    g_logger.warning(stdext::format("could not find creature with looktype: %d", look));
    return m_nullCreatureType;
}

SpawnPtr CreatureManager::getSpawn(const Position& center)
{
    const auto it = m_spawns.find(center);
    if(it != m_spawns.end())
        return it->second;
    g_logger.debug(stdext::format("failed to find spawn at center %s", positionText(center)));
    return nullptr;
}

// The area is a square including its edges: centre 100 with radius 3 covers 97 to 103. A radius of
// -1 takes in every position. Where spawns overlap, the unordered map decides which one is found.
SpawnPtr CreatureManager::getSpawnForPlacePos(const Position& pos)
{
    for(const auto& [center, spawn] : m_spawns) {
        // The 64-bit radius keeps the sums below from overflowing for large values.
        const int64_t radius = spawn->getRadius();
        if(radius == -1 || (pos.x >= center.x - radius && pos.x <= center.x + radius && pos.y >= center.y - radius &&
                            pos.y <= center.y + radius))
            return spawn;
    }
    return nullptr;
}

// A centre holds one spawn: asking again returns the existing one with its radius changed to the
// new value.
SpawnPtr CreatureManager::addSpawn(const Position& center, int radius)
{
    const auto it = m_spawns.find(center);
    if(it != m_spawns.end()) {
        if(it->second->getRadius() != radius)
            it->second->setRadius(radius);
        return it->second;
    }
    const SpawnPtr spawn(new Spawn(center, radius));
    m_spawns.emplace(center, spawn);
    return spawn;
}

void CreatureManager::deleteSpawn(const SpawnPtr& spawn)
{
    // Erases by centre and ignores null. The spawn's own contents stay untouched, unlike in
    // clearSpawns().
    if(spawn)
        m_spawns.erase(spawn->getCenterPos());
}

std::vector<SpawnPtr> CreatureManager::getSpawns() const
{
    std::vector<SpawnPtr> spawns;
    spawns.reserve(m_spawns.size());
    for(const auto& [center, spawn] : m_spawns)
        spawns.push_back(spawn);
    return spawns;
}

void CreatureManager::clearSpawns()
{
    // Each spawn is emptied before it is let go, because others may still hold a pointer to it.
    for(const auto& [center, spawn] : m_spawns)
        spawn->clear();
    m_spawns.clear();
}

// Types are added to those already held. When a file fails, the ones read before it stay, but
// m_loaded isn't set.
void CreatureManager::loadMonsters(const std::string& file)
{
    TiXmlDocument doc;
    const std::string error = parseXmlText(doc, g_resources.readFileContents(file));
    if(!error.empty())
        stdext::throw_exception(stdext::format("cannot open monsters file '%s': '%s'", file, error));
    const TiXmlElement* root = doc.FirstChildElement();
    if(!root || root->ValueStr() != "monsters")
        stdext::throw_exception("malformed monsters xml file");

    const size_t slash = file.rfind('/');
    // A list without a directory reads its files beside it.
    const std::string dir = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    for(const TiXmlElement* monster = root->FirstChildElement(); monster; monster = monster->NextSiblingElement()) {
        // For a list "data/monsters.xml" the entry "orc/orc" becomes "data/orc/orc.xml".
        std::string path = dir + (monster->Attribute("file") ? monster->Attribute("file") : "");
        if(!stdext::ends_with(path, ".xml"))
            path += ".xml";
        loadSingleCreature(path);
    }
    m_loaded = true;
}

void CreatureManager::loadNpcs(const std::string& folder)
{
    std::string dir = folder;
    if(!stdext::ends_with(dir, "/"))
        dir += "/";
    if(!g_resources.directoryExists(dir))
        stdext::throw_exception(stdext::format("NPCs folder '%s' was not found.", folder));
    // Every listed file is read whatever its extension, so one that doesn't parse throws and ends
    // the loop.
    for(const std::string& file : g_resources.listDirectoryFiles(dir))
        loadSingleCreature(dir + file);
}

void CreatureManager::loadSingleCreature(const std::string& file)
{
    TiXmlDocument doc;
    const std::string error = parseXmlText(doc, g_resources.readFileContents(file));
    if(!error.empty())
        stdext::throw_exception(stdext::format("cannot load creature buffer: %s", error));
    internalLoadCreatureBuffer(doc.FirstChildElement());
}

void CreatureManager::internalLoadCreatureBuffer(const TiXmlElement* root)
{
    if(!root || (root->ValueStr() != "monster" && root->ValueStr() != "npc"))
        stdext::throw_exception("invalid root tag name");
    const CreatureTypePtr type(
        new CreatureType(CreatureType::normalizedName(root->Attribute("name") ? root->Attribute("name") : "")));
    const TiXmlElement* look = root->FirstChildElement("look");
    // A creature without a look is left out silently; every type in the list has had an outfit
    // set.
    if(!look)
        return;
    Outfit outfit;
    const int lookType = readXmlAttribute<int>(look, "type");
    // A look type of 1 or more is a creature outfit; anything below takes the item number from
    // "typeex" instead.
    if(lookType < 1) {
        outfit.setCategory(ThingCategoryItem);
        outfit.setAuxId(readXmlAttribute<int>(look, "typeex"));
    } else {
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(lookType);
    }
    outfit.setHead(readXmlAttribute<int>(look, "head"));
    outfit.setBody(readXmlAttribute<int>(look, "body"));
    outfit.setLegs(readXmlAttribute<int>(look, "legs"));
    outfit.setFeet(readXmlAttribute<int>(look, "feet"));
    outfit.setAddons(readXmlAttribute<int>(look, "addons"));
    outfit.setMount(readXmlAttribute<int>(look, "mount"));
    type->setOutfit(outfit);
    m_creatures.push_back(type);
}

void CreatureManager::loadSpawns(const std::string& file)
{
    if(!m_loaded) {
        g_logger.warning("creatures aren't loaded yet to load spawns.");
        return;
    }
    // Never cleared: a map's spawns are read once.
    if(m_spawnLoaded) {
        g_logger.warning("attempt to reload spawns.");
        return;
    }
    try {
        readSpawns(file);
        // Set only after a complete read, so a failed one may be tried again. Spawns read before
        // the failure stay in the map.
        m_spawnLoaded = true;
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to load '%s': %s", file, e.what()));
    }
}

void CreatureManager::readSpawns(const std::string& file)
{
    TiXmlDocument doc;
    const std::string error = parseXmlText(doc, g_resources.readFileContents(file));
    if(!error.empty())
        stdext::throw_exception(stdext::format("cannot load spawns xml file '%s: '%s'", file, error));
    const TiXmlElement* root = doc.FirstChildElement();
    if(!root || root->ValueStr() != "spawns")
        stdext::throw_exception("malformed spawns file");
    for(const TiXmlElement* node = root->FirstChildElement(); node; node = node->NextSiblingElement()) {
        if(node->ValueStr() != "spawn")
            stdext::throw_exception("invalid spawn node");
        const SpawnPtr spawn(new Spawn);
        spawn->load(node, *this);
        // Keeps the first spawn of a centre; a later one with the same centre is dropped.
        m_spawns.emplace(spawn->getCenterPos(), spawn);
    }
}

void CreatureManager::saveSpawns(const std::string& file)
{
    try {
        writeSpawns(file);
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to save '%s': %s", file, e.what()));
    }
}

void CreatureManager::writeSpawns(const std::string& file)
{
    TiXmlDocument doc;
    TiXmlElement* root = newXmlDeclaredRoot(doc, "spawns");
    // Sorted first, so the same spawns are written in the same order whatever the hash map's own
    // order is.
    const std::map<Position, SpawnPtr, PositionZyxOrder> ordered(m_spawns.begin(), m_spawns.end());
    for(const auto& [center, spawn] : ordered) {
        auto* element = new TiXmlElement("spawn");
        spawn->save(element);
        // The root takes ownership of the element, so it isn't deleted here.
        root->LinkEndChild(element);
    }
    saveXmlDocument(doc, file, "failed to save spawns XML %s: %s");
}
