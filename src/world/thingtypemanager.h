// Every thing type of the data file by category, and the item types of the QVB and items XML files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world/declarations.h"
#include "world/itemtype.h"
#include "world/thingtype.h"

class TiXmlElement;

using ThingTypeList = std::vector<ThingTypePtr>;
using ItemTypeList = std::vector<ItemTypePtr>;

class ThingTypeManager {
public:
    void init();
    void terminate();

    bool loadDat(std::string file);
    void saveDat(const std::string& fileName);
    void loadQvb(const std::string& file);
    void loadXml(const std::string& file);
    bool loadQvml(std::string file);
    void parseItemType(int serverId, TiXmlElement* element);

    void addItemType(const ItemTypePtr& itemType);
    // The QVB reader's placeholders for server ids it skipped.
    void fillServerIdGap(int serverId);
    void setPreviousServerId(int serverId) { m_previousServerId = serverId; }

    const ItemTypePtr& findItemTypeByClientId(uint16_t id);
    const ItemTypePtr& findItemTypeByName(const std::string& name);
    ItemTypeList findItemTypesByName(const std::string& name);
    ItemTypeList findItemTypesByString(const std::string& text);
    ItemTypeList findItemTypeByCategory(ItemCategory category);
    ThingTypeList findThingTypeByAttr(ThingAttr attr, ThingCategory category);

    const ThingTypePtr& getNullThingType() const { return m_nullThingType; }
    const ItemTypePtr& getNullItemType() const { return m_nullItemType; }
    const ThingTypePtr& getThingType(uint16_t id, ThingCategory category);
    const ItemTypePtr& getItemType(uint16_t id);
    ThingType* rawGetThingType(uint16_t id, ThingCategory category) { return getThingType(id, category).get(); }
    ItemType* rawGetItemType(uint16_t id) { return getItemType(id).get(); }
    // An object's id as scripts and servers give it: its low 16 bits when they name a listed type, else 0.
    uint16_t validDatIdOrZero(uint32_t id, ThingCategory category) const
    {
        const uint16_t low = static_cast<uint16_t>(id);
        return isValidDatId(low, category) ? low : 0;
    }
    bool isValidDatId(uint16_t id, ThingCategory category) const
    {
        return category < ThingLastCategory && id >= 1 && id < m_thingTypes[category].size();
    }
    bool isValidQvbId(uint16_t id) const { return id >= 1 && id < m_itemTypes.size(); }

    uint32_t getDatSignature() const { return m_datSignature; }
    uint16_t getContentRevision() const { return m_contentRevision; }
    uint32_t getQvbMajorVersion() const { return m_qvbMajorVersion; }
    uint32_t getQvbMinorVersion() const { return m_qvbMinorVersion; }
    bool isDatLoaded() const { return m_datLoaded; }
    bool isXmlLoaded() const { return m_xmlLoaded; }
    bool isQvbLoaded() const { return m_qvbLoaded; }

    ThingTypeList& getThingTypes(ThingCategory category);
    // The type at the id, or the null type beyond the list; for the drawing paths of things, which
    // know their category.
    ThingType* rawGetListedType(uint16_t id, ThingCategory category) const
    {
        const ThingTypeList& types = m_thingTypes[category];
        return id < types.size() ? types[id].get() : m_nullThingType.get();
    }
    const ItemTypeList& getItemTypes() const { return m_itemTypes; }
    // Renewed whenever the lists may let types go, or a type or an item changes what it answers in place:
    // what a thing or a tile remembers of them is valid under one stamp.
    uint32_t getTypesStamp() const { return m_typesStamp; }
    void renewTypesStamp() { m_typesStamp = m_typesStamp == UINT32_MAX ? 1 : m_typesStamp + 1; }

private:
    void readQvb(const std::string& file);
    void readXml(const std::string& file);
    void parseItemTypeIds(TiXmlElement* element);

    ThingTypeList m_thingTypes[ThingLastCategory];
    ItemTypeList m_reverseItemTypes;
    ItemTypeList m_itemTypes;

    ThingTypePtr m_nullThingType;
    ItemTypePtr m_nullItemType;

    bool m_datLoaded = false;
    bool m_xmlLoaded = false;
    bool m_qvbLoaded = false;
    uint32_t m_qvbMinorVersion = 0;
    uint32_t m_qvbMajorVersion = 0;
    uint32_t m_datSignature = 0;
    uint16_t m_contentRevision = 0;
    int m_previousServerId = 99;
    // Never 0, which the things take for "not yet resolved".
    uint32_t m_typesStamp = 1;
};

extern ThingTypeManager g_things;
