// A thing with an item type: count or subtype, map-file attributes, contents, and its pattern and phase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/binarytree.h"
#include "core/clock.h"
#include "core/outputbinarytree.h"
#include "stdext/color.h"
#include "stdext/packedattributemap.h"
#include "world/gamefeatures.h"
#include "world/thing.h"
#include "world/thingtypemanager.h"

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
    ThingType* type() const { return g_things.rawGetListedType(m_clientId, ThingCategoryItem); }
    void calculateHangingPattern(ThingType* type, int& xPattern);
    // A pattern count of 0 (such types load) takes every pattern to 0.
    static int patternOf(int value, int count) { return count > 0 ? value % count : 0; }
    // The fluid colour under the colour table, by count; counts past the table give 0.
    static constexpr uint8_t FluidColors[18] = {0, 1, 7, 3, 3, 2, 4, 3, 5, 6, 7, 2, 5, 3, 5, 6, 3, 3};

    uint16_t m_clientId = 0;
    uint16_t m_serverId = 0;
    uint8_t m_countOrSubType = 1;
    stdext::packed_attribute_map m_attribs;
    std::vector<ItemPtr> m_containerItems;
    Color m_color = Color::alpha;
};

// Inline: the map view asks every item on screen each frame.
inline int Item::calculateAnimationPhase(bool animate)
{
    ThingType* itemType = type();
    const int phases = itemType->getAnimationPhases();
    if(phases < 2)
        return 0;
    if(!animate)
        return phases - 1;
    if(const AnimatorPtr& animator = itemType->getAnimator())
        return animator->getPhase();
    // All items of a type animate in step.
    const int64_t cycle = int64_t(phases) * 500;
    return static_cast<int>((g_clock.millis() % cycle) / 500);
}

inline void Item::calculatePatterns(int& xPattern, int& yPattern, int& zPattern)
{
    if(!g_things.isValidDatId(m_clientId, ThingCategoryItem))
        return;
    ThingType* type = this->type();
    const int numX = type->getNumPatternX();
    const int numY = type->getNumPatternY();
    if(type->isStackable() && numX == 4 && numY == 2) {
        const int count = m_countOrSubType;
        yPattern = count >= 5 ? 1 : 0;
        xPattern = count < 5 ? (count > 0 ? count - 1 : 0) : count < 10 ? 0 : count < 25 ? 1 : count < 50 ? 2 : 3;
    } else if(type->isHangable())
        calculateHangingPattern(type, xPattern);
    else if(type->isSplash() || type->isFluidContainer()) {
        int color = m_countOrSubType;
        if(g_features.hasFeature<Qvc::GameFluidColorTable>())
            color = m_countOrSubType < 18 ? FluidColors[m_countOrSubType] : 0;
        xPattern = patternOf(color % 4, numX);
        yPattern = patternOf(color / 4, numY);
    } else {
        xPattern = patternOf(m_position.x, numX);
        yPattern = patternOf(m_position.y, numY);
        zPattern = patternOf(m_position.z, type->getNumPatternZ());
    }
}
