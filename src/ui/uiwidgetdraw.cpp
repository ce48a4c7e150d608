// Widget drawing: clip and rotation, the widget itself, then its children; background, border and icon.
#include "ui/uiwidget.h"

#include <algorithm>

#include "graphics/painter.h"
#include "graphics/texture.h"
#include "ui/uimanager.h"

namespace {

// Below this a child is not worth drawing, and a background not worth filling.
constexpr float minimumVisibleOpacity = 0.003f;

} // namespace

// Clip and transform are set on the shared painter and undone at the end in reverse order, so
// whatever is drawn next finds the painter as it was. The caller must pass visibleRect already cut
// to what shows of this widget; drawChildren does that for the children.
void UIWidget::draw(const Rect& visibleRect, Fw::DrawPane drawPane)
{
    Rect oldClipRect;
    if(m_clipping) {
        oldClipRect = g_painter->getClipRect();
        g_painter->setClipRect(visibleRect);
    }
    if(m_rotation != 0.0f) {
        g_painter->pushTransformMatrix();
        // The pivot is the middle of the rect in whole pixels: left 10 and right 19 give 14, not
        // 14.5. The factor is pi / 180, so a rotation of 90 degrees reaches the painter as about
        // 1.5708 radians.
        g_painter->rotateAround(static_cast<float>((m_rect.left() + m_rect.right()) / 2),
                                static_cast<float>((m_rect.top() + m_rect.bottom()) / 2), m_rotation * 0.017453293f);
    }

    // The widget goes first, so its children paint over its background, image, text and border.
    drawSelf(drawPane);

    if(!m_children.empty()) {
        // Paddings as large as the widget leave nothing to draw children in: an empty clip would mean none at all.
        bool drawChildrenNow = true;
        if(m_clipping) {
            const Rect childrenClip = visibleRect.intersection(getPaddingRect());
            drawChildrenNow = childrenClip.isValid();
            if(drawChildrenNow)
                g_painter->setClipRect(childrenClip);
        }
        if(drawChildrenNow)
            drawChildren(visibleRect, drawPane);
    }

    if(m_rotation != 0.0f)
        g_painter->popTransformMatrix();
    if(m_clipping)
        g_painter->setClipRect(oldClipRect);
}

// Children are painted in list order, so a later sibling covers an earlier one. A child that
// misses visibleRect is dropped with its whole subtree, even if a grandchild would reach into
// view.
void UIWidget::drawChildren(const Rect& visibleRect, Fw::DrawPane drawPane)
{
    for(const UIWidgetPtr& child : m_children) {
        if(!child->isExplicitlyVisible() || !child->getRect().isValid() || child->getOpacity() < minimumVisibleOpacity)
            continue;
        const Rect childVisibleRect = visibleRect.intersection(child->getRect());
        if(!childVisibleRect.isValid())
            continue;

        // The lowest opacity on the way down wins; opacities never multiply.
        const float oldOpacity = g_painter->getOpacity();
        // With the painter at 0.8, a child of 0.5 draws at 0.5, and a grandchild of 0.9 inside it
        // stays at 0.5.
        if(child->getOpacity() < oldOpacity)
            g_painter->setOpacity(child->getOpacity());
        child->draw(childVisibleRect, drawPane);
        if(g_ui.isDrawingDebugBoxes() && (drawPane & Fw::ForegroundPane)) {
            g_painter->setColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
            g_painter->drawRectOutline(child->getRect(), 1);
        }
        // Put back after each child, so a faint child does not fade the siblings after it.
        g_painter->setOpacity(oldOpacity);
    }
}

// Other panes draw nothing here, yet draw() still goes on to the children. The order of the calls
// is the stacking order: the border comes last and lies over image, icon and text.
void UIWidget::drawSelf(Fw::DrawPane drawPane)
{
    if(!(drawPane & Fw::ForegroundPane))
        return;
    if(m_backgroundColor.a() > minimumVisibleOpacity)
        drawBackground(m_rect);
    drawImage(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
    drawBorder(m_rect);
}

// Takes edges as 64-bit sums, so callers can add offsets to int coordinates without overflow, and
// clamps them before they are narrowed to int. Right and bottom are the last pixels inside the
// rect, not one past them.
Rect UIWidget::drawableRect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    const auto bound = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -maxDrawCoord, maxDrawCoord)); };
    return Rect(Point(bound(left), bound(top)), Point(bound(right), bound(bottom)));
}

void UIWidget::drawBackground(const Rect& screenCoords)
{
    if(m_backgroundColor.a() <= 0.0f)
        return;
    // The position of m_backgroundRect is an offset from the widget's corner, and it counts even
    // when the rect has no valid size.
    const int64_t left = int64_t(screenCoords.left()) + m_backgroundRect.left();
    const int64_t top = int64_t(screenCoords.top()) + m_backgroundRect.top();
    const bool sized = m_backgroundRect.isValid();
    const Rect& size = sized ? m_backgroundRect : screenCoords;
    // These are last minus first, one less than the pixel count, so left + width is again an
    // inclusive edge. For a widget at 100 and a background rect from 5 to 24, left is 105, width
    // 19 and the right edge 124: 20 pixels.
    const int64_t width = int64_t(size.right()) - size.left(), height = int64_t(size.bottom()) - size.top();
    g_painter->setColor(m_backgroundColor);
    g_painter->fillRect(drawableRect(left, top, left + width, top + height));
}

// The four strips lie inside the widget's edges and overlap at the corners, where the later fill
// covers the earlier: left over top and bottom, bottom over right, right over top. Colors are
// indexed top, right, bottom, left, and a width of zero or less skips its side.
void UIWidget::drawBorder(const Rect& screenCoords)
{
    const int64_t left = screenCoords.left();
    const int64_t top = screenCoords.top();
    const int64_t right = screenCoords.right();
    const int64_t bottom = screenCoords.bottom();
    if(m_borderWidth.top > 0) {
        g_painter->setColor(m_borderColor[0]);
        g_painter->fillRect(drawableRect(left, top, right, top + m_borderWidth.top - 1));
    }
    if(m_borderWidth.right > 0) {
        g_painter->setColor(m_borderColor[1]);
        // Edges are inclusive, hence the + 1: right 99 and width 2 fill columns 98 and 99.
        g_painter->fillRect(drawableRect(right - m_borderWidth.right + 1, top, right, bottom));
    }
    if(m_borderWidth.bottom > 0) {
        g_painter->setColor(m_borderColor[2]);
        g_painter->fillRect(drawableRect(left, bottom - m_borderWidth.bottom + 1, right, bottom));
    }
    if(m_borderWidth.left > 0) {
        g_painter->setColor(m_borderColor[3]);
        g_painter->fillRect(drawableRect(left, top, left + m_borderWidth.left - 1, bottom));
    }
}

void UIWidget::drawIcon(const Rect& screenCoords)
{
    if(!m_icon)
        return;
    Rect drawRect;
    // A valid icon rect is relative to the widget: one at (4, 4) in a widget at (100, 50) lands at
    // (104, 54). Without it the icon takes the size of its clip rect and is aligned, or centered
    // when no alignment is set.
    if(m_iconRect.isValid()) {
        drawRect = m_iconRect;
        drawRect.translate(screenCoords.left(), screenCoords.top());
    } else {
        drawRect.setSize(m_iconClipRect.size());
        if(m_iconAlign != Fw::AlignNone)
            drawRect.alignIn(screenCoords, m_iconAlign);
        else
            drawRect.moveCenter(screenCoords.center());
    }
    // The offset comes after either placement, so it shifts aligned icons as well.
    drawRect.translate(m_iconOffset.x, m_iconOffset.y);
    g_painter->setColor(m_iconColor);
    g_painter->drawTexturedRect(drawRect, m_icon, m_iconClipRect);
}
