// The houses of the map and their XML file.
#include "world/housemanager.h"

#include <algorithm>

#include "core/logger.h"
#include "world/xmlfile.h"

// Keeps the houses in a list, finds them by walking it, and reads and writes them as one XML file.
// The public load and save wrap the private read and write and turn a stdext::exception into a
// logged error, so the caller gets no sign of failure beyond the log. Reading updates houses
// already listed under the same id and adds the others, and load then sorts the list by name.
void HouseManager::addHouse(const HousePtr& house)
{
    // Null and an id already in the list are ignored without a message, and the house listed first
    // stays. The id is compared only here, so it must be set before the call.
    if(house && !getHouse(house->getId()))
        m_houses.push_back(house);
}

void HouseManager::removeHouse(uint32_t id)
{
    const auto it =
        std::find_if(m_houses.begin(), m_houses.end(), [id](const HousePtr& h) { return h->getId() == id; });
    if(it != m_houses.end())
        m_houses.erase(it);
}

HousePtr HouseManager::getHouse(uint32_t id) const
{
    for(const HousePtr& house : m_houses)
        if(house->getId() == id)
            return house;
    return nullptr;
}

HousePtr HouseManager::getHouseByName(const std::string& name) const
{
    // Names need not be unique; the first match in list order is returned, which sorting can
    // change.
    for(const HousePtr& house : m_houses)
        if(house->getName() == name)
            return house;
    return nullptr;
}

std::list<HousePtr> HouseManager::filterHouses(uint32_t townId) const
{
    // A new list of the same shared houses: changing the list leaves the manager alone, but
    // changing a house in it does not.
    std::list<HousePtr> houses;
    for(const HousePtr& house : m_houses)
        if(house->getTownId() == townId)
            houses.push_back(house);
    return houses;
}

void HouseManager::sort()
{
    // Uses the list's own sort because std::sort needs random access iterators. Names compare by
    // character code, so "Zoo" comes before "alley".
    m_houses.sort([](const HousePtr& a, const HousePtr& b) { return a->getName() < b->getName(); });
}

void HouseManager::load(const std::string& file)
{
    try {
        read(file);
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to load '%s': %s", file, e.what()));
    }
    // Outside the try block, so houses read before a failure are put in order too.
    sort();
}

void HouseManager::read(const std::string& file)
{
    TiXmlDocument doc;
    const std::string error = parseXmlText(doc, g_resources.readFileContents(file));
    if(!error.empty())
        stdext::throw_exception(stdext::format("failed to load '%s': %s (House XML)", file, error));
    const TiXmlElement* root = doc.FirstChildElement();
    if(!root || root->ValueStr() != "houses")
        stdext::throw_exception("invalid root tag name");
    for(const TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement()) {
        // Throwing here ends the reading, but the houses of earlier elements stay in the list with
        // their new attributes.
        if(element->ValueStr() != "house")
            stdext::throw_exception("invalid house tag.");
        const auto id = readXmlAttribute<uint32_t>(element, "houseid");
        // A house already known is filled in place, so pointers to it stay valid and its tiles and
        // doors are kept.
        HousePtr house = getHouse(id);
        if(!house) {
            house = HousePtr(new House(id));
            addHouse(house);
        }
        house->load(element);
    }
}

void HouseManager::save(const std::string& file)
{
    try {
        write(file);
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to save '%s': %s", file, e.what()));
    }
}

void HouseManager::write(const std::string& file)
{
    TiXmlDocument doc;
    TiXmlElement* root = newXmlDeclaredRoot(doc, "houses");
    for(const HousePtr& house : m_houses) {
        auto* element = new TiXmlElement("house");
        house->save(element);
        // LinkEndChild passes ownership of the element to the root, and the document frees it with
        // the rest of the tree; it must not be deleted here.
        root->LinkEndChild(element);
    }
    saveXmlDocument(doc, file, "failed to save houses XML %s: %s");
}
