// Resolving an anchor: which widget it hooks and the coordinate of the hooked edge.
#include "ui/uianchor.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "stdext/cellpool.h"
#include "stdext/math.h"
#include "ui/uiwidget.h"

namespace {

// Layouts live on the main thread only.
stdext::cell_pool<sizeof(UIAnchor), alignof(UIAnchor)> anchorCells;

} // namespace

void* UIAnchor::operator new(std::size_t size)
{
    return anchorCells.take(size);
}

void UIAnchor::operator delete(void* block, std::size_t size) noexcept
{
    anchorCells.give(block, size);
}

UIWidgetPtr UIAnchor::getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget)
{
    if(!parentWidget)
        return nullptr;
    switch(m_hook) {
    case Hook::Parent:
        return parentWidget;
    case Hook::Next:
        return parentWidget->getChildAfter(widget);
    case Hook::Prev:
        return parentWidget->getChildBefore(widget);
    case Hook::Sibling:
        break;
    }
    return parentWidget->getKeptChildById(m_hookedWidgetId, m_keptSibling);
}

int UIAnchor::getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget)
{
    // Children are placed inside the parent's paddings, in its scrolled content.
    const bool isParent = hookedWidget == parentWidget;
    const Rect rect = isParent ? parentWidget->getPaddingRect() : hookedWidget->getRect();
    const Point offset = isParent ? parentWidget->getVirtualOffset() : Point();
    // Worked out in 64 bits: a rect may span most of int, and the offset may be as large.
    const int64_t left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    int64_t point = 0;
    switch(m_hookedEdge) {
    case Fw::AnchorTop:
        point = top - offset.y;
        break;
    case Fw::AnchorBottom:
        point = bottom - offset.y;
        break;
    case Fw::AnchorLeft:
        point = left - offset.x;
        break;
    case Fw::AnchorRight:
        point = right - offset.x;
        break;
    case Fw::AnchorVerticalCenter:
        point = top + (bottom - top) / 2 - offset.y;
        break;
    case Fw::AnchorHorizontalCenter:
        point = left + (right - left) / 2 - offset.x;
        break;
    default:
        break;
    }
    return stdext::clamp_to_int(point);
}
