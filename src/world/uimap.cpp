// The map widget: zoom, the map rectangle inside the padding, both panes of its drawing, and points to squares.
#include "world/uimap.h"

#include <GL/glew.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "graphics/painter.h"
#include "markup/qvmlnode.h"
#include "stdext/math.h"
#include "world/map.h"
#include "world/tile.h"

namespace {

// Along the diagonal one floor at a time, only while the square stays on the map.
bool moveAlongDiagonal(Position& pos, int floors)
{
    // A positive count goes up: 2 floors from (100, 100, 7) give (102, 102, 5). The sums are made
    // in 64 bits so that they cannot wrap before the range test, and pos is written after the test
    // has passed, so a refused move leaves it as it was.
    const int64_t x = int64_t(pos.x) + floors, y = int64_t(pos.y) + floors, z = int64_t(pos.z) - floors;
    if(x < 0 || x > 65535 || y < 0 || y > 65535 || z < 0 || z > 15)
        return false;
    pos = Position(int32_t(x), int32_t(y), int16_t(z));
    return true;
}

} // namespace

UIMap::UIMap() : m_mapView(new MapView), m_mapRect(0, 0, 1, 1)
{
    // Zoom and ratio have no initializers of their own; they start from the view's default
    // dimension, so the view has to exist first.
    m_zoom = m_mapView->getVisibleDimension().height();
    m_aspectRatio = float(m_mapView->getVisibleDimension().width()) / m_mapView->getVisibleDimension().height();
    setDraggable(true);
    g_map.registerMapView(m_mapView);
}

UIMap::~UIMap()
{
    // Undoes the registration made in the constructor, so that the map does not go on serving the
    // view of a destroyed widget.
    g_map.unregisterMapView(m_mapView);
}

void UIMap::drawSelf(Fw::DrawPane drawPane)
{
    UIWidget::drawSelf(drawPane);
    if(drawPane & Fw::ForegroundPane) {
        g_painter->setColor(Color::black);
        // The outline lies one pixel outside the map rectangle, in the margin that placeMapRect
        // leaves free.
        g_painter->drawRectOutline(m_mapRect.expanded(1), 1);
        // Drawn in both panes at once there is no cached foreground to see through.
        if(drawPane != Fw::BothPanes) {
            // With blending on, a fully transparent fill would change nothing. With it off, the
            // fill overwrites the pixels with zero alpha and cuts the hole through which the map
            // is seen. Blending must be back on for what is drawn next.
            glDisable(GL_BLEND);
            g_painter->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
            g_painter->fillRect(m_mapRect);
            glEnable(GL_BLEND);
        }
    }
    if(drawPane & Fw::BackgroundPane) {
        // The foreground branch may have left black or a transparent colour in the painter, which
        // would tint the map.
        g_painter->setColor(Color::white);
        m_mapView->draw(m_mapRect);
    }
}

bool UIMap::setZoom(int zoom)
{
    // An out-of-range zoom is clamped, not refused: with the default limits 600 becomes 513 and 1
    // becomes 3.
    m_zoom = std::max(std::min(zoom, m_maxZoomOut), m_maxZoomIn);
    updateVisibleDimension();
    return false;
}

bool UIMap::zoomIn()
{
    // Steps are 2 squares, but 1 when 2 would pass the limit, so the limit itself can be reached:
    // from 4 with a limit of 3 the zoom goes to 3, and the next call returns false.
    const int step = m_zoom - 2 < m_maxZoomIn ? 1 : 2;
    if(m_zoom - step < m_maxZoomIn)
        return false;
    m_zoom -= step;
    updateVisibleDimension();
    return true;
}

bool UIMap::zoomOut()
{
    // The mirror of zoomIn: from 512 with a limit of 513 the step is 1.
    const int step = m_zoom + 2 > m_maxZoomOut ? 1 : 2;
    if(m_zoom + step > m_maxZoomOut)
        return false;
    m_zoom += step;
    updateVisibleDimension();
    return true;
}

void UIMap::setVisibleDimension(const Size& visibleDimension)
{
    // The zoom is left as it is, so the next zoom change works out the dimension anew from m_zoom
    // and the ratio.
    m_mapView->setVisibleDimension(visibleDimension);
    // A zero or negative side gives no ratio to keep: the old one stays.
    const float ratio = float(visibleDimension.width()) / float(visibleDimension.height());
    if(std::isfinite(ratio) && ratio > 0.0f)
        m_aspectRatio = ratio;
    if(m_keepAspectRatio)
        placeMapRect();
}

void UIMap::setKeepAspectRatio(bool enable)
{
    m_keepAspectRatio = enable;
    if(enable) {
        // Keeping starts from the ratio now on screen, which may have followed the widget's shape
        // while the ratio was free.
        const Size& visible = m_mapView->getVisibleDimension();
        m_aspectRatio = float(visible.width()) / visible.height();
    }
    placeMapRect();
}

void UIMap::setLimitVisibleRange(bool limitVisibleRange)
{
    m_limitVisibleRange = limitVisibleRange;
    updateVisibleDimension();
}

Position UIMap::getPosition(const Point& mousePos)
{
    if(!m_mapRect.contains(mousePos))
        return Position();
    // The view expects a point relative to the map rectangle, together with the size it is drawn
    // at.
    return m_mapView->pointToPosition(mousePos - m_mapRect.topLeft(), m_mapRect.size());
}

TilePtr UIMap::getTile(const Point& mousePos)
{
    Position pos = getPosition(mousePos);
    if(!pos.isValid())
        return nullptr;
    const int first = m_mapView->getFirstVisibleFloor(), last = m_mapView->getLastVisibleFloor();
    // Squares that cover each other on screen lie on one diagonal. The search starts at the
    // topmost visible floor and goes down, so the tile seen in front wins: from (100, 100, 7) with
    // first floor 5 it tries (102, 102, 5), (101, 101, 6), then (100, 100, 7).
    moveAlongDiagonal(pos, pos.z - first);
    for(int z = first; z <= last; ++z) {
        if(const TilePtr& tile = g_map.getTile(pos); tile && tile->isClickable())
            return tile;
        moveAlongDiagonal(pos, -1);
    }
    return nullptr;
}

void UIMap::onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if(tag == "multifloor")
            setMultifloor(node->value<bool>());
        else if(tag == "auto-view-mode")
            setAutoViewMode(node->value<bool>());
        else if(tag == "draw-texts")
            setDrawTexts(node->value<bool>());
        else if(tag == "draw-lights")
            setDrawLights(node->value<bool>());
        else if(tag == "animated")
            setAnimated(node->value<bool>());
    }
}

void UIMap::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    UIWidget::onGeometryChange(oldRect, newRect);
    placeMapRect();
}

void UIMap::placeMapRect()
{
    const Rect padding = getPaddingRect();
    // One pixel on each side is left for the outline.
    const int availableWidth = padding.width() - 2, availableHeight = padding.height() - 2;
    int width = availableWidth, height = availableHeight;
    if(m_keepAspectRatio) {
        const int64_t wantedWidth = stdext::truncate_to_int(m_zoom * m_aspectRatio), wantedHeight = m_zoom;
        if(wantedWidth != 0 && wantedHeight != 0) {
            // In 64 bits: a saturated width times a height is far beyond int.
            const int64_t fitted = int64_t(availableHeight) * wantedWidth / wantedHeight;
            if(fitted > availableWidth) {
                width = availableWidth;
                height = int(wantedHeight * availableWidth / wantedWidth);
            } else {
                width = int(fitted);
            }
        }
    }
    const Point center = padding.center();
    m_mapRect = Rect(center.x - (width - 1) / 2, center.y - (height - 1) / 2, width, height);
    m_mapView->fitToSize(Size(width, height));
    // This method and updateVisibleDimension call each other under opposite conditions, so the
    // calls end after one round. Changing either condition alone could make them recurse without
    // end.
    if(!m_keepAspectRatio)
        updateVisibleDimension();
}

void UIMap::updateVisibleDimension()
{
    float ratio = m_aspectRatio;
    // A free rectangle dictates the ratio, so the map fills it without distortion. The empty test
    // also prevents a division by a zero height.
    if(!m_limitVisibleRange && !m_mapRect.isEmpty() && !m_keepAspectRatio)
        ratio = float(m_mapRect.width()) / m_mapRect.height();
    int width = stdext::truncate_to_int(m_zoom * ratio), height = m_zoom;
    // Both sides are made odd so that one square lies in the exact middle: zoom 12 with ratio 1.5
    // gives 18 by 12, then 19 by 13. m_zoom itself stays 12.
    if(width % 2 == 0)
        ++width;
    if(height % 2 == 0)
        ++height;
    m_mapView->setVisibleDimension(Size(width, height));
    if(m_keepAspectRatio)
        placeMapRect();
}
