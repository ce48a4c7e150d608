// The minimap widget: g_minimap around a camera square at a power-of-two zoom, its children pinned to squares.
#pragma once

#include <optional>

#include "stdext/point.h"
#include "stdext/rect.h"
#include "ui/uiwidget.h"
#include "world/minimap.h"
#include "world/position.h"

class UIMinimap : public UIWidget {
public:
    UIMinimap();
    ~UIMinimap() override;

    void drawSelf(Fw::DrawPane drawPane) override;

    bool zoomIn() { return setZoom(m_zoom + 1); }
    bool zoomOut() { return setZoom(m_zoom - 1); }
    bool setZoom(int zoom);
    void setMinZoom(int minZoom) { m_minZoom = minZoom; }
    void setMaxZoom(int maxZoom) { m_maxZoom = maxZoom; }
    void setCameraPosition(const Position& pos);
    bool floorUp() { return stepFloor(-1); }
    bool floorDown() { return stepFloor(1); }

    Point getTilePoint(const Position& pos) const;
    Position getTilePosition(const Point& point) const;
    Rect getTileRect(const Position& pos) const;

    const Position& getCameraPosition() const { return m_cameraPosition; }
    int getZoom() const { return m_zoom; }
    int getMinZoom() const { return m_minZoom; }
    int getMaxZoom() const { return m_maxZoom; }
    float getScale() const { return m_scale; }

    // Each does nothing once the layout is not the minimap's own kind any more.
    void anchorPosition(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const Position& hookedPosition,
                        Fw::AnchorEdge hookedEdge);
    void fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);
    void centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);

protected:
    void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode) override;
    virtual void onZoomChange(int zoom, int oldZoom);
    virtual void onCameraPositionChange(const Position& position, const Position& oldPosition);

private:
    bool stepFloor(int step);
    Rect tileRect(const Position& pos, const Rect& screen) const;
    void updateLayout();

    // The last tile rectangle asked for with what it was worked out from: the anchors of one child ask
    // for the same square one after another.
    struct TileRectCache {
        Position pos, camera;
        Rect screen;
        float scale = 0.0f;
        Rect rect;
        bool valid = false;
    };
    mutable TileRectCache m_tileRectCache;
    // The drawing's grid, for all the squares a layout pass asks of one camera, scale and rectangle.
    struct GridCache {
        Position camera;
        Rect screen;
        float scale = 0.0f;
        std::optional<Minimap::Grid> grid;
        bool valid = false;
    };
    mutable GridCache m_gridCache;

    Position m_cameraPosition;
    float m_scale = 1.0f;
    int m_zoom = 0;
    int m_minZoom = -5;
    int m_maxZoom = 5;
};

typedef stdext::shared_object_ptr<UIMinimap> UIMinimapPtr;
