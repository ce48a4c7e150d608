// The minimap widget: zoom and camera steps, the conversions over the padding rectangle, and its drawing.
#include "world/uiminimap.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "markup/qvmlnode.h"
#include "stdext/math.h"
#include "world/minimap.h"
#include "world/uimapanchorlayout.h"

// Written by the script API, which the callbacks below reach.
int pushLuaValue(const Position& position);

UIMinimap::UIMinimap()
{
    // The anchoring methods below look for this type of layout and do nothing when another one has
    // been set.
    setLayout(UIMapAnchorLayoutPtr(new UIMapAnchorLayout(UIWidgetPtr(this))));
}

UIMinimap::~UIMinimap() = default;

bool UIMinimap::setZoom(int zoom)
{
    // Asking for the current zoom succeeds without a layout pass or a callback, even if the limits
    // have since moved past it.
    if(zoom == m_zoom)
        return true;
    if(zoom < m_minZoom || zoom > m_maxZoom)
        return false;
    const int oldZoom = m_zoom;
    m_zoom = zoom;
    // A power in floating point: limits far out of the usual range give an infinite or zero scale, which
    // the minimap answers as nothing to show, where a shift would be undefined.
    m_scale = std::ldexp(1.0f, zoom);
    // Anchored widgets depend on the scale, so they are placed again before the callback lets
    // scripts look at them.
    updateLayout();
    onZoomChange(zoom, oldZoom);
    return true;
}

void UIMinimap::setCameraPosition(const Position& pos)
{
    // The old value is saved for the callback, which runs even when the position has not changed.
    const Position oldPosition = m_cameraPosition;
    m_cameraPosition = pos;
    updateLayout();
    onCameraPositionChange(pos, oldPosition);
}

bool UIMinimap::stepFloor(int step)
{
    // Added as int and tested before it is narrowed to 16 bits. A step below 0 or beyond 15 is
    // refused with no change and no callback.
    const int floor = m_cameraPosition.z + step;
    if(floor < 0 || floor > 15)
        return false;
    const Position oldPosition = m_cameraPosition;
    m_cameraPosition.z = static_cast<int16_t>(floor);
    updateLayout();
    onCameraPositionChange(m_cameraPosition, oldPosition);
    return true;
}

void UIMinimap::updateLayout()
{
    // The local pointer keeps the layout alive during its update, even if the widget's layout is
    // replaced meanwhile.
    if(const UILayoutPtr layout = getLayout())
        layout->update();
}

Point UIMinimap::getTilePoint(const Position& pos) const
{
    // Uses the same rectangle, camera and scale as getTilePosition and the drawing, so that points
    // and squares agree with what is on screen.
    return g_minimap.getTilePoint(pos, getPaddingRect(), m_cameraPosition, m_scale);
}

Position UIMinimap::getTilePosition(const Point& point) const
{
    return g_minimap.getTilePosition(point, getPaddingRect(), m_cameraPosition, m_scale);
}

Rect UIMinimap::getTileRect(const Position& pos) const
{
    const Rect screen = getPaddingRect();
    TileRectCache& cache = m_tileRectCache;
    // One entry is enough, because a marker's edges are asked for one after another: fillPosition
    // needs four edges of the same square. The key holds everything the result depends on, so a
    // new input to tileRect has to be added here as well.
    if(!cache.valid || cache.pos != pos || cache.camera != m_cameraPosition || cache.scale != m_scale ||
       cache.screen != screen) {
        cache.rect = tileRect(pos, screen);
        cache.pos = pos;
        cache.camera = m_cameraPosition;
        cache.scale = m_scale;
        cache.screen = screen;
        cache.valid = true;
    }
    return cache.rect;
}

// Minimap::getTileRect, with its checks of the drawing's arguments made first, so that the map area is worked
// out once, by the tile point, not twice: a layout pass asks this of every marker.
Rect UIMinimap::tileRect(const Position& pos, const Rect& screen) const
{
    // Besides an unusable screen or scale, a square on another floor than the camera's has no
    // rectangle.
    if(!screen.isValid() || !std::isfinite(m_scale) || m_scale <= 0.0f || pos.z != m_cameraPosition.z)
        return Rect();
    const double side = 32.0 * static_cast<double>(m_scale);
    // The side is limited to the largest int before the cast, which would otherwise be undefined
    // for a huge scale. Below one pixel it becomes 0: zoom -6 gives 0.5, hence an empty rectangle.
    const int64_t length =
        side >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : static_cast<int64_t>(side);
    GridCache& cache = m_gridCache;
    // The grid does not depend on the square, so all markers of a layout pass can share it until
    // camera, scale or screen changes.
    if(!cache.valid || cache.camera != m_cameraPosition || cache.scale != m_scale || cache.screen != screen) {
        cache.grid = Minimap::makeGrid(screen, m_cameraPosition, m_scale);
        cache.camera = m_cameraPosition;
        cache.scale = m_scale;
        cache.screen = screen;
        // A grid that could not be made is cached too, so the failure is not worked out again for
        // the next marker.
        cache.valid = true;
    }
    if(!cache.grid)
        return Rect();
    const Point point = Minimap::getTilePoint(*cache.grid, pos);
    // The tile point is the middle of the square: for 100 and length 32 the left edge is 100 - 15
    // = 85 and the right one 116. The subtraction is made in 64 bits and clamped, since a far
    // square's point may lie near the end of int.
    return Rect(stdext::clamp_to_int(int64_t(point.x) - (length - 1) / 2),
                stdext::clamp_to_int(int64_t(point.y) - (length - 1) / 2), static_cast<int>(length),
                static_cast<int>(length));
}

void UIMinimap::anchorPosition(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                               const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
{
    const UILayoutPtr layout = getLayout();
    // The cast gives null for any other kind of layout, or for none, and the call then has no
    // effect.
    if(auto* mapLayout = dynamic_cast<UIMapAnchorLayout*>(layout.get()))
        mapLayout->addPositionAnchor(anchoredWidget, anchoredEdge, hookedPosition, hookedEdge);
}

void UIMinimap::fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    const UILayoutPtr layout = getLayout();
    if(auto* mapLayout = dynamic_cast<UIMapAnchorLayout*>(layout.get()))
        mapLayout->fillPosition(anchoredWidget, hookedPosition);
}

void UIMinimap::centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    const UILayoutPtr layout = getLayout();
    if(auto* mapLayout = dynamic_cast<UIMapAnchorLayout*>(layout.get()))
        mapLayout->centerInPosition(anchoredWidget, hookedPosition);
}

void UIMinimap::drawSelf(Fw::DrawPane drawPane)
{
    UIWidget::drawSelf(drawPane);
    // Drawn over the base widget's own drawing, with the widget's colour passed on to the minimap.
    if(drawPane & Fw::ForegroundPane)
        g_minimap.draw(getPaddingRect(), m_cameraPosition, m_scale, getColor());
}

void UIMinimap::onZoomChange(int zoom, int oldZoom)
{
    callLuaField("onZoomChange", zoom, oldZoom);
}

void UIMinimap::onCameraPositionChange(const Position& position, const Position& oldPosition)
{
    callLuaField("onCameraPositionChange", position, oldPosition);
}

void UIMinimap::onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // The nodes are applied in order, and a zoom is tested against the limits in force at that
    // moment, so a style should give max-zoom and min-zoom before a zoom that needs them.
    for(const QVMLNodePtr& node : styleNode->children()) {
        if(node->tag() == "zoom")
            setZoom(node->value<int>());
        else if(node->tag() == "max-zoom")
            setMaxZoom(node->value<int>());
        else if(node->tag() == "min-zoom")
            setMinZoom(node->value<int>());
    }
}
