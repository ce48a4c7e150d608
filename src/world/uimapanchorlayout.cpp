// Position anchors: edges taken from the minimap's rectangle of a map square, placed through the anchor layout.
#include "world/uimapanchorlayout.h"

#include "world/uiminimap.h"

// Lets widgets be anchored to map squares: the layout methods insert position anchors, and when
// the layout resolves one, it is given the parent as the hooked widget and asks it for the
// square's rectangle. The anchor has no widget id to look up, so the parent stands in. Edges are
// read afresh at each request, so markers follow the camera and zoom when the layout is updated.
UIWidgetPtr UIPositionAnchor::getHookedWidget(const UIWidgetPtr&, const UIWidgetPtr& parentWidget)
{
    return parentWidget;
}

int UIPositionAnchor::getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr&)
{
    // The square has a screen rectangle only on a minimap; under another parent the anchor yields
    // 0.
    const auto* minimap = dynamic_cast<const UIMinimap*>(hookedWidget.get());
    if(!minimap)
        return 0;
    const Rect r = minimap->getTileRect(m_hookedPosition);
    // An empty rectangle, as for a square on another floor, has no usable edges.
    if(r.right() < r.left() || r.bottom() < r.top())
        return 0;
    // In 64 bits: a rectangle far off the widget may span from near one end of int.
    const int64_t left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    switch(getHookedEdge()) {
    case Fw::AnchorTop:
        return r.top();
    case Fw::AnchorBottom:
        return r.bottom();
    case Fw::AnchorLeft:
        return r.left();
    case Fw::AnchorRight:
        return r.right();
    case Fw::AnchorVerticalCenter:
        // Halving the distance keeps the result between both edges, so the cast back to int cannot
        // overflow: 10 and 41 give 25.
        return static_cast<int>(top + (bottom - top) / 2);
    case Fw::AnchorHorizontalCenter:
        return static_cast<int>(left + (right - left) / 2);
    default:
        return 0;
    }
}

void UIMapAnchorLayout::addPositionAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                                          const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
{
    if(anchoredWidget)
        insertAnchor(anchoredWidget, UIAnchorPtr(new UIPositionAnchor(anchoredEdge, hookedPosition, hookedEdge)));
}

void UIMapAnchorLayout::centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    // One anchor for each axis; the widget keeps its own size.
    addPositionAnchor(anchoredWidget, Fw::AnchorHorizontalCenter, hookedPosition, Fw::AnchorHorizontalCenter);
    addPositionAnchor(anchoredWidget, Fw::AnchorVerticalCenter, hookedPosition, Fw::AnchorVerticalCenter);
}

void UIMapAnchorLayout::fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    // Opposite edges are both tied, so the widget takes the square's size as well as its place.
    addPositionAnchor(anchoredWidget, Fw::AnchorLeft, hookedPosition, Fw::AnchorLeft);
    addPositionAnchor(anchoredWidget, Fw::AnchorRight, hookedPosition, Fw::AnchorRight);
    addPositionAnchor(anchoredWidget, Fw::AnchorTop, hookedPosition, Fw::AnchorTop);
    addPositionAnchor(anchoredWidget, Fw::AnchorBottom, hookedPosition, Fw::AnchorBottom);
}
