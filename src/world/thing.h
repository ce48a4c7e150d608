// The base of everything on the map: a position, type tests and the thing type that gives its look.
#pragma once

#include <cstdint>

#include "lua/luaobject.h"
#include "stdext/point.h"
#include "world/declarations.h"
#include "world/position.h"
#include "world/thingtype.h"
#include "world/tile.h"

// Gives things on the map a common face: a stored position, type tests that subclasses turn on,
// and a long row of getters that forward to the thing type. The getters keep nothing themselves,
// so a thing's answers follow whatever type rawGetThingType() returns at that moment. Movement
// goes through setPosition(), which stores the new position and then tells the subclass by a hook.
class Thing : public LuaObject {
public:
    virtual void draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView = nullptr);

    virtual void setId(uint32_t) {}
    // The base drops an id given to setId() and answers 0, so a class with ids overrides both.
    virtual uint32_t getId() { return 0; }

    virtual bool isItem() { return false; }
    virtual bool isEffect() { return false; }
    virtual bool isMissile() { return false; }
    virtual bool isCreature() { return false; }
    virtual bool isNpc() { return false; }
    virtual bool isMonster() { return false; }
    virtual bool isPlayer() { return false; }
    virtual bool isLocalPlayer() { return false; }
    virtual bool isAnimatedText() { return false; }
    virtual bool isStaticText() { return false; }

    virtual const ThingTypePtr& getThingType();
    // The forwarding getters go through this one and use the result without a null test. A class
    // with its own type has to override it as well as getThingType(), and must not return null.
    virtual ThingType* rawGetThingType();

    virtual Point getDisplacement() { return rawGetThingType()->getDisplacement(); }
    // Goes through the virtual getDisplacement(), so a class that overrides that one changes both
    // coordinates too.
    virtual int getDisplacementX() { return getDisplacement().x; }
    virtual int getDisplacementY() { return getDisplacement().y; }
    virtual int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                             int animationPhase = 0)
    {
        return rawGetThingType()->getExactSize(layer, xPattern, yPattern, zPattern, animationPhase);
    }

    // Called by setPosition() with the new position first and the old one second, only when they
    // differ; getPosition() already gives the new one by then.
    virtual void onPositionChange(const Position&, const Position&) {}
    virtual void onAppear() {}
    virtual void onDisappear() {}

    void setPosition(const Position& position);
    const Position& getPosition() const { return m_position; }
    TilePtr getTile();
    int getStackPriority();
    int getStackPos();
    ContainerPtr getParentContainer();

    int getAnimationPhases() { return rawGetThingType()->getAnimationPhases(); }
    bool isGround() { return rawGetThingType()->isGround(); }
    bool isGroundBorder() { return rawGetThingType()->isGroundBorder(); }
    bool isOnBottom() { return rawGetThingType()->isOnBottom(); }
    bool isOnTop() { return rawGetThingType()->isOnTop(); }
    bool isContainer() { return rawGetThingType()->isContainer(); }
    bool isStackable() { return rawGetThingType()->isStackable(); }
    bool isForceUse() { return rawGetThingType()->isForceUse(); }
    bool isMultiUse() { return rawGetThingType()->isMultiUse(); }
    bool isFluidContainer() { return rawGetThingType()->isFluidContainer(); }
    bool isSplash() { return rawGetThingType()->isSplash(); }
    bool isNotMoveable() { return rawGetThingType()->isNotMoveable(); }
    bool isPickupable() { return rawGetThingType()->isPickupable(); }
    bool isHangable() { return rawGetThingType()->isHangable(); }
    bool isHookSouth() { return rawGetThingType()->isHookSouth(); }
    bool isHookEast() { return rawGetThingType()->isHookEast(); }
    bool isRotateable() { return rawGetThingType()->isRotateable(); }
    bool isTranslucent() { return rawGetThingType()->isTranslucent(); }
    bool isLyingCorpse() { return rawGetThingType()->isLyingCorpse(); }
    bool isFullGround() { return rawGetThingType()->isFullGround(); }
    bool isIgnoreLook() { return rawGetThingType()->isIgnoreLook(); }
    bool isMarketable() { return rawGetThingType()->isMarketable(); }
    MarketData getMarketData() { return rawGetThingType()->getMarketData(); }
    int getClothSlot() { return rawGetThingType()->getClothSlot(); }
    bool isUsable() { return rawGetThingType()->isUsable(); }
    bool isWrapable() { return rawGetThingType()->isWrapable(); }
    bool isUnwrapable() { return rawGetThingType()->isUnwrapable(); }
    bool isTopEffect() { return rawGetThingType()->isTopEffect(); }

protected:
    // A subclass that writes this directly bypasses onPositionChange().
    Position m_position;
};
