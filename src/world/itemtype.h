// One item type of the QVB item-type file: category and attributes, keyed by the server id.
#pragma once

#include <cstdint>
#include <string>

#include "core/binarytree.h"
#include "lua/luaobject.h"
#include "stdext/dynamicattributemap.h"
#include "world/declarations.h"
#include "world/thingattr.h"

class ItemType : public LuaObject {
public:
    // Reads one item node; the manager gets the placeholders for skipped server ids.
    void unserialize(const BinaryTreePtr& node, ThingTypeManager& manager);

    void setServerId(uint16_t serverId) { m_attribs.set(ItemTypeAttrServerId, serverId); }
    uint16_t getServerId() const { return m_attribs.get<uint16_t>(ItemTypeAttrServerId); }
    void setClientId(uint16_t clientId) { m_attribs.set(ItemTypeAttrClientId, clientId); }
    uint16_t getClientId() const { return m_attribs.get<uint16_t>(ItemTypeAttrClientId); }
    void setCategory(ItemCategory category) { m_category = category; }
    ItemCategory getCategory() const { return m_category; }
    void setName(const std::string& name) { m_attribs.set(ItemTypeAttrName, name); }
    std::string getName() const { return m_attribs.get<std::string>(ItemTypeAttrName); }
    void setDesc(const std::string& desc) { m_attribs.set(ItemTypeAttrDesc, desc); }
    std::string getDesc() const { return m_attribs.get<std::string>(ItemTypeAttrDesc); }
    bool isWritable() const { return m_attribs.get<bool>(ItemTypeAttrWritable); }
    bool isNull() const { return m_null; }

private:
    ItemCategory m_category = ItemCategoryInvalid;
    bool m_null = true;
    stdext::dynamic_attribute_map m_attribs;
};
