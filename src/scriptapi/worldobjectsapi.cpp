// Script API of what stands on the map: the outfit and direction globals, containers, things, items,
// effects, missiles and texts.
#include "scriptapi/worldobjectsapi.h"

#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/animatedtext.h"
#include "world/container.h"
#include "world/direction.h"
#include "world/effect.h"
#include "world/item.h"
#include "world/missile.h"
#include "world/outfit.h"
#include "world/statictext.h"

// Registers the script side of map objects in three steps: free functions on outfits and
// directions, then Container and Thing, then the classes that name Thing as their base. The last
// step relies on the second, because a base has to be known before a class that derives from it.
// Container stands apart under LuaObject and shares none of Thing's rows.
void registerWorldGlobalsApi()
{
    // getAngleFromPos goes through a lambda so that the script receives a double, Lua's usual
    // number type. The other two are passed as they are, so an overload of either would make its
    // row ambiguous.
    bindGlobals({
        {"getOutfitColor", getOutfitColor},
        {"getAngleFromPos",
         [](const Position& from, const Position& to) { return static_cast<double>(getAngleFromPos(from, to)); }},
        {"getDirectionFromPos", getDirectionFromPos},
    });
}

void registerContainerAndThingApi()
{
    // Scripts can only look: the rows are get, has and is queries, with none that adds, moves or
    // removes an item and none that creates a container.
    bindClass<Container, LuaObject>({
        {"getItem", &Container::getItem},
        {"getItems", &Container::getItems},
        {"getItemsCount", &Container::getItemsCount},
        {"getSlotPosition", &Container::getSlotPosition},
        {"getName", &Container::getName},
        {"getId", &Container::getId},
        {"getCapacity", &Container::getCapacity},
        {"getContainerItem", &Container::getContainerItem},
        {"hasParent", &Container::hasParent},
        {"isClosed", &Container::isClosed},
        {"isUnlocked", &Container::isUnlocked},
        {"hasPages", &Container::hasPages},
        {"getSize", &Container::getSize},
        {"getFirstIndex", &Container::getFirstIndex},
    });

    // setId and setPosition are the two rows that change something; the rest are queries. There is
    // no "create", so a script makes things through a derived class such as Item. The is rows let
    // it find out what it holds, for example with isItem, before it calls a row that exists on one
    // class alone.
    bindClass<Thing, LuaObject>({
        {"setId", &Thing::setId},
        {"setPosition", &Thing::setPosition},
        {"getId", &Thing::getId},
        {"getPosition", &Thing::getPosition},
        {"getStackPriority", &Thing::getStackPriority},
        {"getStackPos", &Thing::getStackPos},
        {"getAnimationPhases", &Thing::getAnimationPhases},
        {"getTile", &Thing::getTile},
        {"isItem", &Thing::isItem},
        {"isMonster", &Thing::isMonster},
        {"isNpc", &Thing::isNpc},
        {"isCreature", &Thing::isCreature},
        {"isEffect", &Thing::isEffect},
        {"isMissile", &Thing::isMissile},
        {"isPlayer", &Thing::isPlayer},
        {"isLocalPlayer", &Thing::isLocalPlayer},
        {"isAnimatedText", &Thing::isAnimatedText},
        {"isStaticText", &Thing::isStaticText},
        {"isGround", &Thing::isGround},
        {"isGroundBorder", &Thing::isGroundBorder},
        {"isOnBottom", &Thing::isOnBottom},
        {"isOnTop", &Thing::isOnTop},
        {"isContainer", &Thing::isContainer},
        {"isForceUse", &Thing::isForceUse},
        {"isMultiUse", &Thing::isMultiUse},
        {"isRotateable", &Thing::isRotateable},
        {"isNotMoveable", &Thing::isNotMoveable},
        {"isPickupable", &Thing::isPickupable},
        {"isIgnoreLook", &Thing::isIgnoreLook},
        {"isStackable", &Thing::isStackable},
        {"isHookSouth", &Thing::isHookSouth},
        {"isTranslucent", &Thing::isTranslucent},
        {"isFullGround", &Thing::isFullGround},
        {"isMarketable", &Thing::isMarketable},
        {"getMarketData", &Thing::getMarketData},
        {"isUsable", &Thing::isUsable},
        {"isWrapable", &Thing::isWrapable},
        {"isUnwrapable", &Thing::isUnwrapable},
        {"isTopEffect", &Thing::isTopEffect},
        {"isLyingCorpse", &Thing::isLyingCorpse},
        {"getParentContainer", &Thing::getParentContainer},
    });
}

void registerItemClassesApi()
{
    // Here "create" names a member of Item, so its parameters come from that function's signature,
    // unlike the lambdas without parameters in the classes below. Some rows point at Thing
    // members: getId, isStackable, isMarketable and getMarketData are registered on Thing as well,
    // but isFluidContainer and getClothSlot are listed here and not there, so Effect and Missile
    // don't get them from their base.
    bindClass<Item, Thing>({
        {"create", &Item::create},
        {"createQvb", &Item::createQvb},
        {"clone", &Item::clone},
        {"getContainerItems", &Item::getContainerItems},
        {"getContainerItem", &Item::getContainerItem},
        {"addContainerItem", &Item::addContainerItem},
        {"addContainerItemIndexed", &Item::addContainerItemIndexed},
        {"removeContainerItem", &Item::removeContainerItem},
        {"clearContainerItems", &Item::clearContainerItems},
        // Registered twice under one name: the second replaces the first.
        {"getContainerItem", &Item::getContainerItem},
        {"setCount", &Item::setCount},
        {"getCount", &Item::getCount},
        {"getSubType", &Item::getSubType},
        {"getId", &Thing::getId},
        {"getServerId", &Item::getServerId},
        {"getName", &Item::getName},
        {"getDescription", &Item::getDescription},
        {"getText", &Item::getText},
        {"setDescription", &Item::setDescription},
        {"setText", &Item::setText},
        {"getUniqueId", &Item::getUniqueId},
        {"getActionId", &Item::getActionId},
        {"setUniqueId", &Item::setUniqueId},
        {"setActionId", &Item::setActionId},
        {"getTeleportDestination", &Item::getTeleportDestination},
        {"setTeleportDestination", &Item::setTeleportDestination},
        {"isStackable", &Thing::isStackable},
        {"isMarketable", &Thing::isMarketable},
        {"isFluidContainer", &Thing::isFluidContainer},
        {"getMarketData", &Thing::getMarketData},
        {"getClothSlot", &Thing::getClothSlot},
    });

    // "create" takes no id, so a script makes the effect first and gives it an id with setId, the
    // same member that Thing registers.
    bindClass<Effect, Thing>({
        {"create", [] { return EffectPtr(new Effect); }},
        {"setId", &Thing::setId},
    });

    bindClass<Missile, Thing>({
        {"create", [] { return MissilePtr(new Missile); }},
        {"setId", &Thing::setId},
    });

    // Text and font can be set but not read back through this class's own rows; the colour has
    // both directions.
    bindClass<StaticText, Thing>({
        {"create", [] { return StaticTextPtr(new StaticText); }},
        {"addMessage", &StaticText::addMessage},
        {"setText", &StaticText::setText},
        {"setFont", &StaticText::setFont},
        {"setColor", &StaticText::setColor},
        {"getColor", &StaticText::getColor},
    });

    // Declared without rows, so a script has Thing's rows on an animated text and no way to create
    // one here.
    declareLuaClass<AnimatedText, Thing>();
}
