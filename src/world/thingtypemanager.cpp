// The thing type manager: its lists, the data file and the lookups.
#include "world/thingtypemanager.h"

#include <algorithm>

#include "core/logger.h"
#include "core/resourcemanager.h"
#include "lua/luainterface.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "world/gamefeatures.h"

// Builds and serves the lists of thing types and item types behind the shared manager. Slot 0 and
// each slot not filled yet hold a shared null type, so lookups can return a reference without a
// null check while the manager is initialised. loadDat replaces the category lists whole, and
// saveDat writes them back in the same order. Item types are added one at a time by server id, and
// the reverse list finds them by client id. init must run first, as the loaders fill their lists
// with the null types it makes.
void ThingTypeManager::init()
{
    m_nullThingType = ThingTypePtr(new ThingType);
    m_nullItemType = ItemTypePtr(new ItemType);
    m_datSignature = 0;
    m_contentRevision = 0;
    m_qvbMinorVersion = 0;
    m_qvbMajorVersion = 0;
    m_datLoaded = false;
    m_xmlLoaded = false;
    m_qvbLoaded = false;
    for(ThingTypeList& types : m_thingTypes)
        types.assign(1, m_nullThingType);
    renewTypesStamp();
    m_itemTypes.assign(1, m_nullItemType);
    m_reverseItemTypes.clear();
}

void ThingTypeManager::terminate()
{
    for(ThingTypeList& types : m_thingTypes)
        types.clear();
    m_reverseItemTypes.clear();
    m_itemTypes.clear();
    m_nullThingType = nullptr;
    // The stamp moves on instead of being reset, so a value remembered before the lists were
    // emptied does not match afterwards.
    renewTypesStamp();
    m_nullItemType = nullptr;
}

bool ThingTypeManager::loadDat(std::string file)
{
    // Cleared before anything can fail, so an unsuccessful load leaves isDatLoaded false even when
    // an earlier one had succeeded.
    m_datLoaded = false;
    m_datSignature = 0;
    m_contentRevision = 0;
    try {
        file = g_resources.guessFilePath(file, "dat");
        FileStreamPtr fin = g_resources.openFile(file);
        if(!fin)
            throw stdext::exception(stdext::format("unable to open file '%s'", file));
        fin->cache();

        m_datSignature = fin->getU32();
        // The cast keeps the low 16 bits of the signature: 0x12345678 gives revision 0x5678.
        m_contentRevision = static_cast<uint16_t>(m_datSignature);

        int counts[ThingLastCategory];
        // The counts of all categories stand together ahead of the first type, so they are read
        // before any list is filled.
        for(int& count : counts)
            count = fin->getU16();
        // A count is the highest id, not a number of entries, so slot 0 needs one more: a count of
        // 5000 gives 5001 slots. Until its type is read, a slot holds the null type, and it stays
        // that way if reading stops halfway.
        for(int category = 0; category < ThingLastCategory; ++category)
            m_thingTypes[category].assign(counts[category] + 1, m_nullThingType);
        renewTypesStamp();

        for(int category = 0; category < ThingLastCategory; ++category) {
            // Item ids start at 100, so slots 0 to 99 of that list keep the null type.
            const int first = category == ThingCategoryItem ? 100 : 1;
            for(int id = first; id <= counts[category]; ++id) {
                ThingTypePtr type(new ThingType);
                type->unserialize(static_cast<uint16_t>(id), static_cast<ThingCategory>(category), fin);
                m_thingTypes[category][id] = type;
            }
        }
        m_datLoaded = true;
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to read dat '%s': %s'", file, e.what()));
        return false;
    }
    g_lua.callGlobalField("g_things", "onLoadDat", file);
    return true;
}

void ThingTypeManager::saveDat(const std::string& fileName)
{
    try {
        if(!m_datLoaded)
            throw stdext::exception("failed to save, dat is not loaded");
        // The codes of older versions do not read back what the writer would give them.
        if(g_features.getClientVersion() < 780)
            throw stdext::exception(
                stdext::format("cannot write dat files of client version %d", g_features.getClientVersion()));
        FileStreamPtr fin = g_resources.createFile(fileName);
        if(!fin)
            throw stdext::exception(stdext::format("failed to open file '%s' for write", fileName));
        fin->cache();
        fin->addU32(m_datSignature);
        // Undoes the extra slot added by loadDat, so that the highest id is written again.
        for(const ThingTypeList& types : m_thingTypes)
            fin->addU16(static_cast<uint16_t>(types.size() - 1));
        for(int category = 0; category < ThingLastCategory; ++category) {
            // Must match the first ids in loadDat: the types carry no id of their own in this
            // loop, and the reader tells them apart by position.
            const size_t first = category == ThingCategoryItem ? 100 : 1;
            for(size_t id = first; id < m_thingTypes[category].size(); ++id)
                m_thingTypes[category][id]->serialize(fin);
        }
        fin->flush();
        fin->close();
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to save '%s': %s", fileName, e.what()));
    }
}

void ThingTypeManager::addItemType(const ItemTypePtr& itemType)
{
    const uint16_t id = itemType->getServerId();
    // Id 500 in a list of 101 slots grows it to 501, with the null item type in slots 101 to 499.
    // A type already at the id is replaced.
    if(id >= m_itemTypes.size())
        m_itemTypes.resize(size_t(id) + 1, m_nullItemType);
    m_itemTypes[id] = itemType;
}

void ThingTypeManager::fillServerIdGap(int serverId)
{
    // Counted in int: a wrap at 65535 would overwrite the types from 0.
    if(m_previousServerId <= 99 || serverId == m_previousServerId + 1)
        return;
    // With 105 as the previous id and 109 as the new one, placeholders are made for 106, 107 and
    // 108. The previous id is not advanced here; that is left to setPreviousServerId.
    for(int id = m_previousServerId + 1; id < serverId; ++id) {
        ItemTypePtr placeholder(new ItemType);
        placeholder->setServerId(static_cast<uint16_t>(id));
        addItemType(placeholder);
    }
}

const ItemTypePtr& ThingTypeManager::findItemTypeByClientId(uint16_t id)
{
    // Unlike the server id list, this one has real null pointers in its unused slots, hence the
    // third test.
    if(id == 0 || id >= m_reverseItemTypes.size() || !m_reverseItemTypes[id])
        return m_nullItemType;
    return m_reverseItemTypes[id];
}

const ItemTypePtr& ThingTypeManager::findItemTypeByName(const std::string& name)
{
    // Slots are scanned in server id order, so of several types with the same name the lowest id
    // wins.
    for(const ItemTypePtr& it : m_itemTypes)
        if(it->getName() == name)
            return it;
    return m_nullItemType;
}

ItemTypeList ThingTypeManager::findItemTypesByName(const std::string& name)
{
    ItemTypeList ret;
    for(const ItemTypePtr& it : m_itemTypes)
        if(it->getName() == name)
            ret.push_back(it);
    return ret;
}

ItemTypeList ThingTypeManager::findItemTypesByString(const std::string& text)
{
    ItemTypeList ret;
    // An empty text is found in every name, so it returns the whole list, null item types
    // included.
    for(const ItemTypePtr& it : m_itemTypes)
        if(it->getName().find(text) != std::string::npos)
            ret.push_back(it);
    return ret;
}

ItemTypeList ThingTypeManager::findItemTypeByCategory(ItemCategory category)
{
    ItemTypeList ret;
    for(const ItemTypePtr& it : m_itemTypes)
        if(it->getCategory() == category)
            ret.push_back(it);
    return ret;
}

ThingTypeList ThingTypeManager::findThingTypeByAttr(ThingAttr attr, ThingCategory category)
{
    ThingTypeList ret;
    if(category >= ThingLastCategory)
        return ret;
    for(const ThingTypePtr& type : m_thingTypes[category])
        if(type->hasAttribute(attr))
            ret.push_back(type);
    return ret;
}

const ThingTypePtr& ThingTypeManager::getThingType(uint16_t id, ThingCategory category)
{
    if(category >= ThingLastCategory || id >= m_thingTypes[category].size()) {
        g_logger.error(stdext::format("invalid thing type client id %d in category %d", id, int(category)));
        return m_nullThingType;
    }
    return m_thingTypes[category][id];
}

const ItemTypePtr& ThingTypeManager::getItemType(uint16_t id)
{
    // A slot still holding the null item type counts as unknown and is logged, whereas
    // getThingType returns such a slot silently.
    if(id >= m_itemTypes.size() || m_itemTypes[id] == m_nullItemType) {
        g_logger.error(stdext::format("invalid thing type, server id: %d", id));
        return m_nullItemType;
    }
    return m_itemTypes[id];
}

ThingTypeList& ThingTypeManager::getThingTypes(ThingCategory category)
{
    // There is no list to hand out by reference for a bad category, so this throws instead of
    // falling back as the lookups do.
    if(category >= ThingLastCategory)
        throw stdext::exception(stdext::format("invalid thing type category %d", int(category)));
    return m_thingTypes[category];
}
