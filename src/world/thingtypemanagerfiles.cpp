// The thing type manager's other files: QVB item types, the items XML and the markup overrides.
#include "world/thingtypemanager.h"

#include <tinyxml.h>

#include "core/binarytree.h"
#include "core/logger.h"
#include "core/resourcemanager.h"
#include "lua/luainterface.h"
#include "markup/qvmldocument.h"
#include "markup/qvmlexception.h"
#include "stdext/cast.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "stdext/string.h"
#include "stdext/xmlattribute.h"
#include "world/gamefeatures.h"

namespace {

// Loads item types from a QVB file, then their names and categories from the items XML, and
// applies QVML overrides to thing types. The QVB must come before the XML, because the XML mostly
// edits types found by server id and readXml refuses to run without them. The XML path goes from
// readXml through parseItemTypeIds, which expands id lists and ranges, to parseItemType for each
// id. loadQvml works on the category lists instead, through getThingType. The public loaders catch
// the stdext exceptions thrown below them and log them.
constexpr int MaxItemId = 65535;

// The numbers of one part of an id list; false (logged) when one is too large to be an id.
bool readIds(const std::string& part, std::vector<int64_t>& ids)
{
    // The caller reuses one vector for all parts, so numbers of the previous part must go.
    // "100-105" yields 100 and 105, and "100" yields one number.
    ids.clear();
    for(const std::string& piece : stdext::split(part, "-")) {
        const int64_t id = stdext::cast<int64_t>(piece);
        // Checked while still 64 bits wide: narrowed to 16 bits, 65536 would become id 0 and name
        // another type.
        if(id < 0 || id > MaxItemId) {
            g_logger.error(stdext::format("item id out of range in '%s'", part));
            return false;
        }
        ids.push_back(id);
    }
    return true;
}

} // namespace

void ThingTypeManager::loadQvb(const std::string& file)
{
    // The script callback below runs only after a complete read; a failure is logged and returns
    // before it.
    try {
        readQvb(file);
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to load '%s' (QVB file): %s", file, e.what()));
        return;
    }
    g_lua.callGlobalField("g_things", "onLoadQvb", file);
}

void ThingTypeManager::readQvb(const std::string& file)
{
    FileStreamPtr fin = g_resources.openFile(file);
    if(!fin)
        throw stdext::exception(stdext::format("unable to open file '%s'", file));
    fin->cache();
    if(fin->getU32() != 0)
        throw stdext::exception("invalid qvb file");

    BinaryTreePtr root = fin->getBinaryTree();
    // Read only to move past it, so that the next read starts at the flags.
    root->getU8(); // node type
    if(root->getU32() != 0)
        throw stdext::exception("invalid qvb file");
    if(root->getU8() == 0x01) { // version
        // The two versions and the build take 12 of these 140 bytes.
        if(root->getU16() != 140)
            throw stdext::exception("invalid qvb root attr version size");
        m_qvbMajorVersion = root->getU32();
        m_qvbMinorVersion = root->getU32();
        root->getU32(); // build
        root->seek(128);
    }

    const BinaryTreeVec children = root->getChildren();
    // Rebuilt from nothing, so client ids that only an earlier file knew no longer resolve, while
    // the server id list keeps its old entries.
    m_reverseItemTypes.clear();
    // Grown, never cut: slots this file does not reach keep their types.
    if(m_itemTypes.size() < children.size() + 1)
        m_itemTypes.resize(children.size() + 1, m_nullItemType);
    // The new slots are null pointers, which findItemTypeByClientId turns into the null item type.
    m_reverseItemTypes.resize(children.size() + 1);

    // Each file counts its server ids afresh.
    m_previousServerId = 99;
    for(const BinaryTreePtr& node : children) {
        ItemTypePtr itemType(new ItemType);
        itemType->unserialize(node, *this);
        // Must follow unserialize, since the slot is chosen by the server id the type has by then.
        addItemType(itemType);
        const uint16_t clientId = itemType->getClientId();
        // Client ids are not bound by the number of nodes: three nodes give 4 slots, and a client
        // id of 100 grows the list to 101.
        if(clientId >= m_reverseItemTypes.size())
            m_reverseItemTypes.resize(size_t(clientId) + 1);
        // When several item types share a client id, the last one in the file is the one found by
        // it.
        m_reverseItemTypes[clientId] = itemType;
    }
    // Set only once every node has been read, and it is what lets readXml proceed.
    m_qvbLoaded = true;
}

void ThingTypeManager::loadXml(const std::string& file)
{
    try {
        readXml(file);
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to load '%s' (XML file): %s", file, e.what()));
    }
}

void ThingTypeManager::readXml(const std::string& file)
{
    if(!isQvbLoaded())
        throw stdext::exception("QVB must be loaded before XML");

    const std::string text = g_resources.readFileContents(file);
    // TinyXML parses nested elements by recursion, so the nesting is checked on the raw text
    // before the parser sees it.
    const std::string nesting = xmlNestingError(text);
    if(!nesting.empty())
        throw stdext::exception(stdext::format("failed to parse '%s': '%s'", file, nesting));
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    if(doc.Error())
        throw stdext::exception(stdext::format("failed to parse '%s': '%s'", file, doc.ErrorDesc()));

    TiXmlElement* root = doc.FirstChildElement();
    if(!root || root->ValueTStr() != "items")
        throw stdext::exception("invalid root tag name");

    for(TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement()) {
        // Elements with another tag are passed over without an error.
        if(element->ValueTStr() != "item")
            continue;
        parseItemTypeIds(element);
    }
    m_xmlLoaded = true;
    g_logger.debug("items.xml read successfully.");
}

void ThingTypeManager::parseItemTypeIds(TiXmlElement* element)
{
    std::vector<int64_t> ids;
    // A non-zero id attribute takes precedence, and fromid and toid are then not looked at.
    // "100;105-107" applies the element to 100, 105, 106 and 107.
    if(readXmlAttribute<int>(element, "id") != 0) {
        for(const std::string& part : stdext::split(element->Attribute("id"), ";")) {
            // A bad part is dropped alone and the other parts still apply, whereas one bad number
            // in fromid or toid drops the whole element.
            if(!readIds(part, ids))
                continue;
            if(ids.size() < 2)
                parseItemType(int(stdext::cast<int64_t>(part)), element);
            else
                for(int64_t id = ids[0]; id <= ids[1]; ++id)
                    parseItemType(int(id), element);
        }
        return;
    }

    const char* from = element->Attribute("fromid");
    const char* to = element->Attribute("toid");
    // Both lists are read in full before any type is touched, so a bad number leaves all types of
    // the element unchanged.
    std::vector<int64_t> begins, ends;
    for(const std::string& part : stdext::split(from ? from : "", ";")) {
        const int64_t id = stdext::cast<int64_t>(part);
        if(id < 0 || id > MaxItemId) {
            g_logger.error(stdext::format("item id out of range in '%s'", part));
            return;
        }
        begins.push_back(id);
    }
    for(const std::string& part : stdext::split(to ? to : "", ";")) {
        const int64_t id = stdext::cast<int64_t>(part);
        if(id < 0 || id > MaxItemId) {
            g_logger.error(stdext::format("item id out of range in '%s'", part));
            return;
        }
        ends.push_back(id);
    }
    // The lists are paired by position, so they must be of equal length: fromid "10;20" with toid
    // "12;21" covers 10 to 12 and 20 to 21. A pair whose end is below its start covers nothing.
    if(begins.empty() || begins[0] == 0 || begins.size() != ends.size())
        return;
    for(size_t i = 0; i < begins.size(); ++i)
        for(int64_t id = begins[i]; id <= ends[i]; ++id)
            parseItemType(int(id), element);
}

void ThingTypeManager::parseItemType(int serverId, TiXmlElement* element)
{
    ItemTypePtr itemType;
    // Clients below 960 use a range 10000 lower. There server id 20050 becomes 30050 and makes a
    // new type with server id 50; from 960 on, 30050 itself does so. The strict bounds give ids 1
    // to 99, replacing any type already there.
    const int shifted = serverId + (g_features.getClientVersion() < 960 ? 10000 : 0);
    if(shifted > 30000 && shifted < 30100) {
        itemType = ItemTypePtr(new ItemType);
        itemType->setServerId(static_cast<uint16_t>(shifted - 30000));
        addItemType(itemType);
    } else {
        // An id no file gave is skipped after the lookup's line: the null item type stays as it is.
        itemType = getItemType(static_cast<uint16_t>(serverId));
        if(itemType == m_nullItemType)
            return;
    }

    const char* name = element->Attribute("name");
    // An element without a name clears the name the type had.
    itemType->setName(name ? name : "");
    for(TiXmlElement* attrib = element->FirstChildElement(); attrib; attrib = attrib->NextSiblingElement()) {
        const char* keyText = attrib->Attribute("key");
        std::string key = keyText ? keyText : "";
        if(key.empty())
            continue;
        // Keys are compared in lower case, so "weaponType" matches as well.
        stdext::tolower(key);
        if(key == "description") {
            const char* value = attrib->Attribute("value");
            itemType->setDesc(value ? value : "");
        } else if(key == "weapontype")
            itemType->setCategory(ItemCategoryWeapon);
        else if(key == "ammotype")
            itemType->setCategory(ItemCategoryAmmunition);
        else if(key == "armor")
            itemType->setCategory(ItemCategoryArmor);
        else if(key == "charges")
            itemType->setCategory(ItemCategoryCharges);
        else if(key == "type") {
            const char* valueText = attrib->Attribute("value");
            std::string value = valueText ? valueText : "";
            stdext::tolower(value);
            // Any other value leaves the category as it was.
            if(value == "key")
                itemType->setCategory(ItemCategoryKey);
            else if(value == "magicfield")
                itemType->setCategory(ItemCategoryMagicField);
            else if(value == "teleport")
                itemType->setCategory(ItemCategoryTeleport);
            else if(value == "door")
                itemType->setCategory(ItemCategoryDoor);
        }
    }
}

bool ThingTypeManager::loadQvml(std::string file)
{
    try {
        file = g_resources.guessFilePath(file, "qvml");
        QVMLDocumentPtr doc = QVMLDocument::parse(file);
        for(const QVMLNodePtr& node : doc->children()) {
            ThingCategory category;
            if(node->tag() == "items")
                category = ThingCategoryItem;
            else if(node->tag() == "creatures")
                category = ThingCategoryCreature;
            else if(node->tag() == "effects")
                category = ThingCategoryEffect;
            else if(node->tag() == "missiles")
                category = ThingCategoryMissile;
            else
                throw QVMLException(node.get(), "not a valid thing category");

            // Overrides are applied as they are reached; if a later node throws, the earlier ones
            // stay in effect.
            for(const QVMLNodePtr& child : node->children()) {
                const int id = stdext::cast<int>(child->tag());
                // An id naming no type is skipped after the lookup's line: the null type stays as it is.
                if(id < 0 || id > 65535) {
                    g_logger.error(stdext::format("invalid thing type client id %d in category %d", id, int(category)));
                    continue;
                }
                const ThingTypePtr& type = getThingType(static_cast<uint16_t>(id), category);
                if(!type)
                    throw stdext::exception("thing not found");
                // The null type is shared by all unfilled slots, so an override written to it
                // would show up under each of those ids.
                if(type == m_nullThingType)
                    continue;
                type->unserializeQvml(child);
            }
        }
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to read dat qvml '%s': %s'", file, e.what()));
        return false;
    }
    return true;
}
