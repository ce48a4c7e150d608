// Resolving an anchor: which widget it hooks and the coordinate of the hooked edge.
#include "ui/uianchor.h"

#include "ui/uiwidget.h"

UIWidgetPtr UIAnchor::getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget)
{
    if(!parentWidget)
        return nullptr;
    if(m_hookedWidgetId == "parent")
        return parentWidget;
    if(m_hookedWidgetId == "next")
        return parentWidget->getChildAfter(widget);
    if(m_hookedWidgetId == "prev")
        return parentWidget->getChildBefore(widget);
    return parentWidget->getChildById(m_hookedWidgetId);
}

int UIAnchor::getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget)
{
    // Children are placed inside the parent's paddings, in its scrolled content.
    const bool isParent = hookedWidget == parentWidget;
    const Rect rect = isParent ? parentWidget->getPaddingRect() : hookedWidget->getRect();
    const Point offset = isParent ? parentWidget->getVirtualOffset() : Point();
    switch(m_hookedEdge) {
    case Fw::AnchorTop:
        return rect.top() - offset.y;
    case Fw::AnchorBottom:
        return rect.bottom() - offset.y;
    case Fw::AnchorLeft:
        return rect.left() - offset.x;
    case Fw::AnchorRight:
        return rect.right() - offset.x;
    case Fw::AnchorVerticalCenter:
        return rect.top() + (rect.bottom() - rect.top()) / 2 - offset.y;
    case Fw::AnchorHorizontalCenter:
        return rect.left() + (rect.right() - rect.left()) / 2 - offset.x;
    default:
        return 0;
    }
}
