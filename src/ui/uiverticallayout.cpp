// Column placement: heights kept, widths stretched to the column or fixed and aligned.
#include "ui/uiverticallayout.h"

#include <algorithm>

#include "markup/qvmlnode.h"
#include "ui/uiwidget.h"

void UIVerticalLayout::applyStyle(const QVMLNodePtr& styleNode)
{
    UIBoxLayout::applyStyle(styleNode);
    for(const QVMLNodePtr& node : styleNode->children()) {
        if(node->tag() == "align-bottom")
            setAlignBottom(node->value<bool>());
    }
}

bool UIVerticalLayout::internalUpdate()
{
    const UIWidgetPtr parent = getParentWidget();
    if(!parent)
        return false;

    UIWidgetList widgets = parent->getChildren();
    if(m_alignBottom)
        std::reverse(widgets.begin(), widgets.end());

    const Rect padding = parent->getPaddingRect();
    const int64_t paddingWidth = padding.width();
    const Point offset = parent->getVirtualOffset();
    int64_t y = m_alignBottom ? padding.bottom() : padding.top();
    int64_t preferredHeight = 0;
    bool placed = false;
    bool changed = false;
    for(const UIWidgetPtr& widget : widgets) {
        if(!widget->isExplicitlyVisible())
            continue;
        placed = true;
        const int64_t width = widget->getRect().width();
        const int64_t height = widget->getRect().height();
        if(m_alignBottom) {
            y -= widget->getMarginBottom() + height;
            preferredHeight += widget->getMarginBottom() + height;
        } else {
            y += widget->getMarginTop();
            preferredHeight += widget->getMarginTop();
        }

        int64_t x;
        int64_t newWidth = width;
        if(widget->isFixedSize()) {
            if(widget->getTextAlign() & Fw::AlignLeft)
                x = padding.left() + widget->getMarginLeft();
            else
                x = std::max<int64_t>(
                    padding.left() + (paddingWidth - widget->getMarginLeft() - widget->getMarginRight() - width) / 2,
                    padding.left());
        } else {
            newWidth = paddingWidth - widget->getMarginLeft() - widget->getMarginRight();
            x = padding.left() + (paddingWidth - newWidth) / 2;
        }

        const Rect rect(clampCoord(x - offset.x), clampCoord(y - offset.y), clampCoord(newWidth), clampCoord(height));
        if(widget->setRect(rect))
            changed = true;

        if(m_alignBottom) {
            y -= widget->getMarginTop() + m_spacing;
            preferredHeight += widget->getMarginTop() + m_spacing;
        } else {
            y += widget->getMarginBottom() + height + m_spacing;
            preferredHeight += widget->getMarginBottom() + height + m_spacing;
        }
    }

    preferredHeight += parent->getPaddingTop() + parent->getPaddingBottom() - (placed ? m_spacing : 0);
    if(m_fitChildren && preferredHeight != parent->getRect().height())
        requestParentHeight(preferredHeight);
    return changed;
}
