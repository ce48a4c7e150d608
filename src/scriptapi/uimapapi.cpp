// Script API of the map widget: the UIMap class, on the widget's table.
#include "scriptapi/uimapapi.h"

#include "graphics/paintershaderprogram.h"
#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/creature.h"
#include "world/tile.h"
#include "world/uimap.h"

// Publishes the map widget to scripts as a class under UIWidget, so a script can create a map,
// steer its camera, zoom and drawn layers, and ask for its current settings. The camera has two
// entrances, followCreature and setCameraPosition, with getFollowingCreature and getCameraPosition
// as their readers. The rows hold addresses of members, so a script call works on the UIMap object
// it is made on, and two map widgets are addressed separately.
void registerUIMapClass()
{
    // Setters and their readers don't share one naming pattern: setDrawTexts goes with
    // isDrawingTexts, setAnimated with isAnimating, setAutoViewMode with isAutoViewModeEnabled.
    // setAddLightMethod and the pair lockVisibleFloor and unlockVisibleFloor have no reader here,
    // so a script has to remember what it asked for. drawSelf is a row like the rest, which lets a
    // script run the widget's native drawing.
    bindClass<UIMap, UIWidget>({
        // Surplus arguments are never read.
        {"create", [] { return UIMapPtr(new UIMap); }},
        {"drawSelf", &UIMap::drawSelf},
        {"movePixels", &UIMap::movePixels},
        {"setZoom", &UIMap::setZoom},
        {"zoomIn", &UIMap::zoomIn},
        {"zoomOut", &UIMap::zoomOut},
        {"followCreature", &UIMap::followCreature},
        {"setCameraPosition", &UIMap::setCameraPosition},
        {"setMaxZoomIn", &UIMap::setMaxZoomIn},
        {"setMaxZoomOut", &UIMap::setMaxZoomOut},
        {"setMultifloor", &UIMap::setMultifloor},
        {"lockVisibleFloor", &UIMap::lockVisibleFloor},
        {"unlockVisibleFloor", &UIMap::unlockVisibleFloor},
        {"setVisibleDimension", &UIMap::setVisibleDimension},
        {"setViewMode", &UIMap::setViewMode},
        {"setAutoViewMode", &UIMap::setAutoViewMode},
        {"setDrawFlags", &UIMap::setDrawFlags},
        {"setDrawTexts", &UIMap::setDrawTexts},
        {"setDrawNames", &UIMap::setDrawNames},
        {"setDrawHealthBars", &UIMap::setDrawHealthBars},
        {"setDrawLights", &UIMap::setDrawLights},
        {"setDrawManaBar", &UIMap::setDrawManaBar},
        {"setAnimated", &UIMap::setAnimated},
        {"setKeepAspectRatio", &UIMap::setKeepAspectRatio},
        {"setMapShader", &UIMap::setMapShader},
        {"setMinimumAmbientLight", &UIMap::setMinimumAmbientLight},
        {"setLimitVisibleRange", &UIMap::setLimitVisibleRange},
        {"setAddLightMethod", &UIMap::setAddLightMethod},
        {"isMultifloor", &UIMap::isMultifloor},
        {"isAutoViewModeEnabled", &UIMap::isAutoViewModeEnabled},
        {"isDrawingTexts", &UIMap::isDrawingTexts},
        {"isDrawingNames", &UIMap::isDrawingNames},
        {"isDrawingHealthBars", &UIMap::isDrawingHealthBars},
        {"isDrawingLights", &UIMap::isDrawingLights},
        {"isDrawingManaBar", &UIMap::isDrawingManaBar},
        {"isLimitVisibleRangeEnabled", &UIMap::isLimitVisibleRangeEnabled},
        {"isAnimating", &UIMap::isAnimating},
        {"isKeepAspectRatioEnabled", &UIMap::isKeepAspectRatioEnabled},
        {"getVisibleDimension", &UIMap::getVisibleDimension},
        {"getViewMode", &UIMap::getViewMode},
        {"getFollowingCreature", &UIMap::getFollowingCreature},
        {"getDrawFlags", &UIMap::getDrawFlags},
        {"getCameraPosition", &UIMap::getCameraPosition},
        {"getPosition", &UIMap::getPosition},
        {"getTile", &UIMap::getTile},
        {"getMaxZoomIn", &UIMap::getMaxZoomIn},
        {"getMaxZoomOut", &UIMap::getMaxZoomOut},
        {"getZoom", &UIMap::getZoom},
        {"getMapShader", &UIMap::getMapShader},
        {"getMinimumAmbientLight", &UIMap::getMinimumAmbientLight},
    });
}
