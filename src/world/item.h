// A thing with an item type: count or subtype, map-file attributes, contents, and its pattern and phase.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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

    // Items come by the thousand with a map or a container: they are carved from shared blocks.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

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
    void setColor(const Color& color) { extras().color = color; }
    const Color& getColor() const { return m_extras ? m_extras->color : Color::alpha; }
    bool isValid();
    bool isMoveable() { return !rawGetThingType()->isNotMoveable(); }

    std::string getText() const { return attribute<std::string>(ItemAttrText); }
    void setText(const std::string& text) { extras().attribs.set(ItemAttrText, text); }
    std::string getDescription() const { return attribute<std::string>(ItemAttrDesc); }
    void setDescription(const std::string& desc) { extras().attribs.set(ItemAttrDesc, desc); }
    Position getTeleportDestination() const { return attribute<Position>(ItemAttrTeleDest); }
    void setTeleportDestination(const Position& position) { extras().attribs.set(ItemAttrTeleDest, position); }
    uint16_t getUniqueId() const { return attribute<uint16_t>(ItemAttrUniqueId); }
    void setUniqueId(uint16_t id) { extras().attribs.set(ItemAttrUniqueId, id); }
    uint16_t getActionId() const { return attribute<uint16_t>(ItemAttrActionId); }
    void setActionId(uint16_t id) { extras().attribs.set(ItemAttrActionId, id); }
    uint8_t getDoorId() const { return attribute<uint8_t>(ItemAttrHouseDoorId); }
    void setDoorId(uint8_t id) { extras().attribs.set(ItemAttrHouseDoorId, id); }
    const stdext::packed_attribute_map& getAttributes() const;

    // Indexes outside the list answer null and change nothing.
    std::vector<ItemPtr> getContainerItems() const;
    ItemPtr getContainerItem(int index) const;
    void addContainerItem(const ItemPtr& item);
    void addContainerItemIndexed(const ItemPtr& item, int index);
    void removeContainerItem(int index);
    void clearContainerItems()
    {
        if(m_extras)
            m_extras->contents.clear();
    }

    void unserializeItem(const BinaryTreePtr& node);
    void serializeItem(const OutputBinaryTreePtr& out);

    int calculateAnimationPhase(bool animate);
    void calculatePatterns(int& xPattern, int& yPattern, int& zPattern);

private:
    // What few items have: map-file attributes, contents, a tint. Made when first set.
    struct Extras {
        stdext::packed_attribute_map attribs;
        std::vector<ItemPtr> contents;
        Color color = Color::alpha;
    };
    void readAttributes(const BinaryTreePtr& node);
    // The type of the client id, remembered while the manager's lists keep it.
    ThingType* type()
    {
        if(m_typeStamp != g_things.getTypesStamp())
            resolveType();
        return m_type;
    }
    void resolveType();
    Extras& extras();
    template<class T>
    T attribute(uint8_t key) const
    {
        return m_extras ? m_extras->attribs.get<T>(key) : T();
    }
    // The slot of an index inside the contents, or null.
    ItemPtr* containerSlot(int index) const;
    // The rarer rules, out of line so that the common ones inline; by value, so that the caller's
    // patterns stay in registers. The hanging rule keeps the given x where it sets none.
    struct PatternXY {
        int x, y;
    };
    int hangingPatternX(ThingType* type, int xPattern);
    PatternXY fluidPatterns(ThingType* type);
    // A pattern count of 0 (such types load) takes every pattern to 0.
    static int patternOf(int value, int count) { return count > 0 ? value % count : 0; }
    // The same for a value from 0 up, which for fluids is mostly below its count already: no division then.
    static int smallPatternOf(int value, int count) { return value < count ? value : patternOf(value, count); }
    // The pattern x of a stack of 4 x 2 patterns by count, looked up: the map view asks it of every stack.
    static constexpr std::array<uint8_t, 256> StackPatternX = [] {
        std::array<uint8_t, 256> table{};
        for(int c = 0; c < 256; ++c)
            table[size_t(c)] = uint8_t(c < 5 ? (c > 0 ? c - 1 : 0) : c < 10 ? 0 : c < 25 ? 1 : c < 50 ? 2 : 3);
        return table;
    }();

    // What the pattern and phase rules read; the rest lies elsewhere, so that items stay small.
    uint16_t m_clientId = 0;
    uint16_t m_serverId = 0;
    uint8_t m_countOrSubType = 1;
    // Whether the client id names a listed type, as of the stamp.
    bool m_typeValid = false;
    uint32_t m_typeStamp = 0;
    ThingType* m_type = nullptr;
    std::unique_ptr<Extras> m_extras;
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
    ThingType* type = this->type();
    if(!m_typeValid)
        return;
    const int numX = type->getNumPatternX();
    const int numY = type->getNumPatternY();
    if(type->isStackable() && numX == 4 && numY == 2) {
        xPattern = StackPatternX[m_countOrSubType];
        yPattern = m_countOrSubType >= 5 ? 1 : 0;
    } else if(type->isHangable())
        xPattern = hangingPatternX(type, xPattern);
    else if(type->isSplash() || type->isFluidContainer()) {
        const PatternXY fluid = fluidPatterns(type);
        xPattern = fluid.x;
        yPattern = fluid.y;
    } else {
        xPattern = patternOf(m_position.x, numX);
        yPattern = patternOf(m_position.y, numY);
        zPattern = patternOf(m_position.z, type->getNumPatternZ());
    }
}
