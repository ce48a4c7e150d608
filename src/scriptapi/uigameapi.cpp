// Script API of the game widgets: UIItem, UISprite, UICreature, UIMinimap, UIProgressRect and UIMapAnchorLayout.
#include "scriptapi/uigameapi.h"

#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/creature.h"
#include "world/item.h"
#include "world/uicreature.h"
#include "world/uiitem.h"
#include "world/uimapanchorlayout.h"
#include "world/uiminimap.h"
#include "world/uiprogressrect.h"
#include "world/uisprite.h"

namespace {

// "create" drops whatever a script passes to it.
template<class W>
stdext::shared_object_ptr<W> createWidget()
{
    // Each widget type gets its own instance of this function, with no parameters, so it can sit
    // in a "create" row like a plain function. The new object goes straight into the shared
    // pointer, so no raw pointer is left for a caller to delete. W needs a default constructor
    // that is accessible from here.
    return stdext::shared_object_ptr<W>(new W);
}

} // namespace

// Registers three widgets under UIWidget, which has to be known to scripts already. UIItem,
// UISprite and UICreature don't name one another as a base, so their order among themselves is
// free.
void registerObjectWidgetsApi()
{
    bindClass<UIItem, UIWidget>({
        {"create", createWidget<UIItem>},
        {"setItemId", &UIItem::setItemId},
        {"setItemCount", &UIItem::setItemCount},
        {"setItemSubType", &UIItem::setItemSubType},
        {"setItemVisible", &UIItem::setItemVisible},
        {"setItem", &UIItem::setItem},
        {"setVirtual", &UIItem::setVirtual},
        {"clearItem", &UIItem::clearItem},
        {"getItemId", &UIItem::getItemId},
        {"getItemCount", &UIItem::getItemCount},
        {"getItemSubType", &UIItem::getItemSubType},
        {"getItem", &UIItem::getItem},
        {"isVirtual", &UIItem::isVirtual},
        {"isItemVisible", &UIItem::isItemVisible},
    });
    // The colour is write-only for scripts: this class has no row that reads it back.
    bindClass<UISprite, UIWidget>({
        {"create", createWidget<UISprite>},
        {"setSpriteId", &UISprite::setSpriteId},
        {"clearSprite", &UISprite::clearSprite},
        {"getSpriteId", &UISprite::getSpriteId},
        {"setSpriteColor", &UISprite::setSpriteColor},
        {"hasSprite", &UISprite::hasSprite},
    });
    // setCreature and setOutfit are two ways to fill the widget, but getCreature is the one getter
    // of the pair, so a script that sets an outfit must keep its own copy if it needs it later.
    bindClass<UICreature, UIWidget>({
        {"create", createWidget<UICreature>},
        {"setCreature", &UICreature::setCreature},
        {"setOutfit", &UICreature::setOutfit},
        {"setFixedCreatureSize", &UICreature::setFixedCreatureSize},
        {"getCreature", &UICreature::getCreature},
        {"isFixedCreatureSize", &UICreature::isFixedCreatureSize},
    });
}

// Registers two more widgets and then a layout class with a different base: UIWidget must be known
// before the first of them, UIAnchorLayout before the last line.
void registerMinimapWidgetsApi()
{
    bindClass<UIMinimap, UIWidget>({
        {"create", createWidget<UIMinimap>},
        {"zoomIn", &UIMinimap::zoomIn},
        {"zoomOut", &UIMinimap::zoomOut},
        {"setZoom", &UIMinimap::setZoom},
        {"setMixZoom", &UIMinimap::setMinZoom},
        {"setMaxZoom", &UIMinimap::setMaxZoom},
        {"setCameraPosition", &UIMinimap::setCameraPosition},
        {"floorUp", &UIMinimap::floorUp},
        {"floorDown", &UIMinimap::floorDown},
        {"getTilePoint", &UIMinimap::getTilePoint},
        {"getTilePosition", &UIMinimap::getTilePosition},
        {"getTileRect", &UIMinimap::getTileRect},
        {"getCameraPosition", &UIMinimap::getCameraPosition},
        {"getMinZoom", &UIMinimap::getMinZoom},
        {"getMaxZoom", &UIMinimap::getMaxZoom},
        {"getZoom", &UIMinimap::getZoom},
        {"getScale", &UIMinimap::getScale},
        {"anchorPosition", &UIMinimap::anchorPosition},
        {"fillPosition", &UIMinimap::fillPosition},
        {"centerInPosition", &UIMinimap::centerInPosition},
    });
    bindClass<UIProgressRect, UIWidget>({
        {"create", createWidget<UIProgressRect>},
        {"setPercent", &UIProgressRect::setPercent},
        {"getPercent", &UIProgressRect::getPercent},
    });
    // No rows are passed: the class adds no methods for scripts but still takes its place under
    // UIAnchorLayout.
    declareLuaClass<UIMapAnchorLayout, UIAnchorLayout>();
}
