// A thing with an item type: count or subtype, map-file attributes, contents, and its pattern and phase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/binarytree.h"
#include "core/outputbinarytree.h"
#include "stdext/color.h"
#include "stdext/packedattributemap.h"
#include "world/thing.h"

// The map file's item attribute keys, under which items keep them too.
enum ItemAttr : uint8_t {
    ItemAttrEnd = 0,
    ItemAttrActionId = 4,
    ItemAttrUniqueId = 5,
    ItemAttrText = 6,
    ItemAttrDesc = 7,
    ItemAttrTeleDest = 8,
    ItemAttrDepotId = 10,
    ItemAttrRuneCharges = 12,
    ItemAttrHouseDoorId = 14,
    ItemAttrCount = 15,
    ItemAttrCharges = 22,
    ItemAttrContainerItems = 23
};

class Item : public Thing {
public:
    // The node type of an item in the map file.
    static constexpr uint8_t NodeType = 6;

    static ItemPtr create(int id);
    static ItemPtr createQvb(int id);
    ItemPtr clone();

    void draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView = nullptr) override;
    // Takes the low 16 bits of the id; an id outside the item types leaves client id 0.
    void setId(uint32_t id) override;
    uint32_t getId() override { return m_clientId; }
    bool isItem() override { return true; }
    const ThingTypePtr& getThingType() override;
    ThingType* rawGetThingType() override;
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                     int animationPhase = 0) override;

    void setCount(int count) { m_countOrSubType = static_cast<uint8_t>(count); }
    int getCount();
    int getSubType();
    uint8_t getCountOrSubType() const { return m_countOrSubType; }
    uint16_t getServerId() const { return m_serverId; }
    std::string getName();
    void setColor(const Color& color) { m_color = color; }
    const Color& getColor() const { return m_color; }
    bool isValid();
    bool isMoveable() { return !rawGetThingType()->isNotMoveable(); }

    std::string getText() const { return m_attribs.get<std::string>(ItemAttrText); }
    void setText(const std::string& text) { m_attribs.set(ItemAttrText, text); }
    std::string getDescription() const { return m_attribs.get<std::string>(ItemAttrDesc); }
    void setDescription(const std::string& desc) { m_attribs.set(ItemAttrDesc, desc); }
    Position getTeleportDestination() const { return m_attribs.get<Position>(ItemAttrTeleDest); }
    void setTeleportDestination(const Position& position) { m_attribs.set(ItemAttrTeleDest, position); }
    uint16_t getUniqueId() const { return m_attribs.get<uint16_t>(ItemAttrUniqueId); }
    void setUniqueId(uint16_t id) { m_attribs.set(ItemAttrUniqueId, id); }
    uint16_t getActionId() const { return m_attribs.get<uint16_t>(ItemAttrActionId); }
    void setActionId(uint16_t id) { m_attribs.set(ItemAttrActionId, id); }
    const stdext::packed_attribute_map& getAttributes() const { return m_attribs; }

    // Indexes outside the list answer null and change nothing.
    std::vector<ItemPtr> getContainerItems() const { return m_containerItems; }
    ItemPtr getContainerItem(int index) const;
    void addContainerItem(const ItemPtr& item) { m_containerItems.push_back(item); }
    void addContainerItemIndexed(const ItemPtr& item, int index);
    void removeContainerItem(int index);
    void clearContainerItems() { m_containerItems.clear(); }

    void unserializeItem(const BinaryTreePtr& node);
    void serializeItem(const OutputBinaryTreePtr& out);

    int calculateAnimationPhase(bool animate);
    void calculatePatterns(int& xPattern, int& yPattern, int& zPattern);

private:
    void readAttributes(const BinaryTreePtr& node);

    uint16_t m_clientId = 0;
    uint16_t m_serverId = 0;
    uint8_t m_countOrSubType = 1;
    stdext::packed_attribute_map m_attribs;
    std::vector<ItemPtr> m_containerItems;
    Color m_color = Color::alpha;
};
