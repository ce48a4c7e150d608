// One square of the map: the stack of things on it, its effects, the creatures stepping onto it, and its flags.
#pragma once

#include <cstdint>
#include <vector>

#include "lua/luaobject.h"
#include "stdext/point.h"
#include "stdext/size.h"
#include "world/declarations.h"
#include "world/position.h"

enum tileflags_t : uint32_t {
    TILESTATE_NONE = 0,
    TILESTATE_PROTECTIONZONE = 1,
    TILESTATE_TRASHED = 2,
    TILESTATE_OPTIONALZONE = 4,
    TILESTATE_NOLOGOUT = 8,
    TILESTATE_HARDCOREZONE = 16,
    TILESTATE_REFRESH = 32,
    TILESTATE_HOUSE = 64,
    TILESTATE_TRANSLUCENT_LIGHT = 0x800000,
    TILESTATE_LAST = 0x1000000
};

class Tile : public LuaObject {
public:
    static constexpr int MaxThings = 10;
    // One-byte counts: a list that is full takes no more.
    static constexpr int MaxListSize = 255;

    explicit Tile(const Position& position);
    ~Tile() override;

    void draw(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView = nullptr);

    void clean();
    void addThing(const ThingPtr& thing, int stackPos);
    bool removeThing(ThingPtr thing);
    void addWalkingCreature(const CreaturePtr& creature);
    void removeWalkingCreature(const CreaturePtr& creature);

    ThingPtr getThing(int stackPos) const;
    std::vector<ThingPtr> getThings() const;
    std::vector<ItemPtr> getItems() const;
    std::vector<CreaturePtr> getCreatures() const;
    std::vector<EffectPtr> getEffects() const;
    std::vector<CreaturePtr> getWalkingCreatures() const;
    int getThingStackPos(const ThingPtr& thing) const;
    int getThingCount() const { return m_thingCount + m_effectCount; }
    bool hasThing(const ThingPtr& thing) const { return getThingStackPos(thing) >= 0; }

    ThingPtr getTopThing() const;
    ThingPtr getTopLookThing() const;
    ThingPtr getTopUseThing() const;
    CreaturePtr getTopCreature() const;
    ThingPtr getTopMoveThing() const;
    ThingPtr getTopMultiUseThing() const;

    const Position& getPosition() const { return m_position; }
    int getDrawElevation() const { return m_drawElevation; }
    ItemPtr getGround() const;
    int getGroundSpeed() const;
    uint8_t getMinimapColorByte() const;
    int getElevation() const;
    bool hasElevation(int elevation = 1) const { return getElevation() >= elevation; }

    bool isWalkable(bool ignoreCreatures = false) const;
    // What path finding asks of the square: a creature, not walkable (creatures counted), not pathable, and
    // the ground speed. A stack of items is walked once and its answers kept until the stack or the types
    // change; creatures change without the tile knowing, so a stack holding one is walked every time.
    void getPathProperties(bool& hasCreature, bool& notWalkable, bool& notPathable, int& speed) const;
    // A search asks many tiles at once: each one's answers are fetched before they are read.
    void prefetchPathProperties() const { __builtin_prefetch(&m_pathStamp); }
    bool isHouseTile() const { return m_houseId != 0 && (m_flags & TILESTATE_HOUSE) == TILESTATE_HOUSE; }
    bool isFullGround() const;
    bool isFullyOpaque() const;
    bool isLookPossible() const;
    bool hasCreature() const;
    bool isEmpty() const { return m_thingCount == 0; }
    bool isClickable() const;
    bool isPathable() const;
    bool canErase() const
    {
        return m_walkingCount == 0 && m_effectCount == 0 && m_thingCount == 0 && m_flags == 0 && m_minimapColor == 0;
    }
    bool hasAnythingToDraw() const { return m_walkingCount != 0 || m_effectCount != 0 || m_thingCount != 0; }
    bool isSingleDimension() const;
    bool hidesUpperFloors(bool freeView) const;
    bool mustHookSouth() const;
    bool mustHookEast() const;

    void overwriteMinimapColor(uint8_t color) { m_minimapColor = color; }
    void select() { m_selected = true; }
    void unselect() { m_selected = false; }
    bool isSelected() const { return m_selected; }
    void remFlag(uint32_t flag) { m_flags &= ~flag; }
    void setFlag(uint32_t flag) { m_flags |= flag; }
    void setFlags(uint32_t flags) { m_flags = flags; }
    uint32_t getFlags() const { return m_flags; }
    bool hasFlag(uint32_t flag) const { return (m_flags & flag) == flag; }
    void setHouseId(uint32_t id) { m_houseId = id; }
    uint32_t getHouseId() const { return m_houseId; }

private:
    void checkTranslucentLight();
    // The path answers and the ground speed read from the stack, and kept under the types stamp.
    void readPathProperties(bool& hasCreature, bool& notWalkable, bool& notPathable, int& speed) const;
    void keepPathAnswers() const;
    void forgetPathProperties() { m_pathStamp = 0; }
    void drawBottom(const Point& dest, float scaleFactor, int drawFlags, bool animate, LightView* lightView);
    Size drawItems(const Point& dest, float scaleFactor, bool animate, LightView* lightView);
    void drawCreatures(const Point& dest, float scaleFactor, bool animate, LightView* lightView);

    // Exact-size arrays behind one-byte counts: a map holds hundreds of thousands of tiles.
    CreaturePtr* m_walkingCreatures = nullptr;
    EffectPtr* m_effects = nullptr;
    ThingPtr* m_things = nullptr;
    Position m_position;
    uint8_t m_walkingCount = 0;
    uint8_t m_effectCount = 0;
    uint8_t m_thingCount = 0;
    uint8_t m_drawElevation = 0;
    uint8_t m_minimapColor = 0;
    // Bits, so that the kept path answers fit in the tile's padding.
    bool m_selected : 1 = false;
    mutable uint8_t m_pathFlags : 3 = 0;
    mutable uint16_t m_pathSpeed = 100;
    // The types stamp the kept path answers were read under; 0, which no stamp is, when there are none.
    // Beside the other answers, in one cache line whatever the tile's address.
    mutable uint32_t m_pathStamp = 0;
    uint32_t m_flags = 0;
    uint32_t m_houseId = 0;
};
