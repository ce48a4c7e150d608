// The widget that shows the world: a map view drawn into a rectangle inside its padding, behind a hole in the foreground.
#pragma once

#include "graphics/paintershaderprogram.h"
#include "ui/uiwidget.h"
#include "world/creature.h"
#include "world/declarations.h"
#include "world/mapview.h"
#include "world/position.h"

// Owns one map view, passes most settings straight to it, and keeps the zoom, the ratio and the
// map rectangle itself. These work in one of two directions. While the ratio is kept, zoom and
// ratio shape the rectangle inside the padding; while it is free, the rectangle fills the padding
// and decides how many squares are visible. Changes of zoom, size or mode run through placeMapRect
// and updateVisibleDimension, which keep the view in step.
class UIMap : public UIWidget {
public:
    UIMap();
    ~UIMap() override;

    void drawSelf(Fw::DrawPane drawPane) override;

    void movePixels(int x, int y) { m_mapView->movePixels(x, y); }
    bool setZoom(int zoom);
    bool zoomIn();
    bool zoomOut();
    void followCreature(const CreaturePtr& creature) { m_mapView->followCreature(creature); }
    void setCameraPosition(const Position& pos) { m_mapView->setCameraPosition(pos); }
    // The limits are stored without touching the current zoom; setZoom applies them at its next
    // call.
    void setMaxZoomIn(int maxZoomIn) { m_maxZoomIn = maxZoomIn; }
    void setMaxZoomOut(int maxZoomOut) { m_maxZoomOut = maxZoomOut; }
    void setMultifloor(bool enable) { m_mapView->setMultifloor(enable); }
    void lockVisibleFloor(int floor) { m_mapView->lockVisibleFloor(floor); }
    void unlockVisibleFloor() { m_mapView->unlockVisibleFloor(); }
    // Sets the view directly and takes over the ratio of the given size, but not its height as the
    // zoom.
    void setVisibleDimension(const Size& visibleDimension);
    void setViewMode(MapView::ViewMode viewMode) { m_mapView->setViewMode(viewMode); }
    void setAutoViewMode(bool enable) { m_mapView->setAutoViewMode(enable); }
    void setDrawFlags(int drawFlags) { m_mapView->setDrawFlags(drawFlags); }
    void setDrawTexts(bool enable) { m_mapView->setDrawTexts(enable); }
    void setDrawNames(bool enable) { m_mapView->setDrawNames(enable); }
    void setDrawHealthBars(bool enable) { m_mapView->setDrawHealthBars(enable); }
    void setDrawLights(bool enable) { m_mapView->setDrawLights(enable); }
    void setDrawManaBar(bool enable) { m_mapView->setDrawManaBar(enable); }
    void setAnimated(bool enable) { m_mapView->setAnimated(enable); }
    void setKeepAspectRatio(bool enable);
    // Fade-out first here, the view takes fade-in first.
    void setMapShader(const PainterShaderProgramPtr& shader, float fadeout, float fadein)
    {
        m_mapView->setShader(shader, fadein, fadeout);
    }
    void setMinimumAmbientLight(float intensity) { m_mapView->setMinimumAmbientLight(intensity); }
    void setLimitVisibleRange(bool limitVisibleRange);
    void setAddLightMethod(bool add) { m_mapView->setAddLightMethod(add); }

    bool isMultifloor() const { return m_mapView->isMultifloor(); }
    bool isAutoViewModeEnabled() const { return m_mapView->isAutoViewModeEnabled(); }
    bool isDrawingTexts() const { return m_mapView->isDrawingTexts(); }
    bool isDrawingNames() const { return m_mapView->isDrawingNames(); }
    bool isDrawingHealthBars() const { return m_mapView->isDrawingHealthBars(); }
    bool isDrawingLights() const { return m_mapView->isDrawingLights(); }
    bool isDrawingManaBar() const { return m_mapView->isDrawingManaBar(); }
    bool isAnimating() const { return m_mapView->isAnimating(); }
    bool isLimitVisibleRangeEnabled() const { return m_limitVisibleRange; }
    bool isKeepAspectRatioEnabled() const { return m_keepAspectRatio; }

    Size getVisibleDimension() const { return m_mapView->getVisibleDimension(); }
    MapView::ViewMode getViewMode() const { return m_mapView->getViewMode(); }
    CreaturePtr getFollowingCreature() const { return m_mapView->getFollowingCreature(); }
    int getDrawFlags() const { return m_mapView->getDrawFlags(); }
    Position getCameraPosition() const { return m_mapView->getCameraPosition(); }
    // Takes a point in the same coordinates as the map rectangle; a point outside it gives a
    // default Position.
    Position getPosition(const Point& mousePos);
    // The topmost clickable tile under the point, or null.
    TilePtr getTile(const Point& mousePos);
    int getMaxZoomIn() const { return m_maxZoomIn; }
    int getMaxZoomOut() const { return m_maxZoomOut; }
    int getZoom() const { return m_zoom; }
    PainterShaderProgramPtr getMapShader() const { return m_mapView->getShader(); }
    float getMinimumAmbientLight() const { return m_mapView->getMinimumAmbientLight(); }

    const Rect& getMapRect() const { return m_mapRect; }
    float getAspectRatio() const { return m_aspectRatio; }
    const MapViewPtr& getMapView() const { return m_mapView; }

protected:
    void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;

private:
    // Call it after a change of padding, ratio or mode; it also tells the view its new size.
    void placeMapRect();
    // Call it after a change of zoom or of the range limit.
    void updateVisibleDimension();

    // The number of rows asked for, so a smaller value shows the map larger. The view may show one
    // row more, because its sides are made odd.
    int m_zoom;
    // Made in the constructor and used without null checks, so it has to stay set for the widget's
    // whole life.
    MapViewPtr m_mapView;
    // Where the map is drawn, without the outline; it starts as one pixel until the first layout.
    Rect m_mapRect;
    // Width divided by height of the visible squares.
    float m_aspectRatio;
    bool m_keepAspectRatio = true;
    // Matters while the ratio is free: the visible squares then follow m_aspectRatio and not the
    // rectangle's shape.
    bool m_limitVisibleRange = false;
    // The lowest zoom value, as fewer squares mean a closer view.
    int m_maxZoomIn = 3;
    int m_maxZoomOut = 513;
};

using UIMapPtr = stdext::shared_object_ptr<UIMap>;
