// Row placement: widths kept, heights stretched to the row or fixed and aligned.
#include "ui/uihorizontallayout.h"

#include <algorithm>

#include "markup/qvmlnode.h"
#include "ui/uiwidget.h"

void UIHorizontalLayout::applyStyle(const QVMLNodePtr& styleNode)
{
    UIBoxLayout::applyStyle(styleNode);
    for(const QVMLNodePtr& node : styleNode->children()) {
        if(node->tag() == "align-right")
            setAlignRight(node->value<bool>());
    }
}

bool UIHorizontalLayout::internalUpdate()
{
    const UIWidgetPtr parent = getParentWidget();
    if(!parent)
        return false;

    UIWidgetList widgets = parent->getChildren();
    if(m_alignRight)
        std::reverse(widgets.begin(), widgets.end());

    const Rect padding = parent->getPaddingRect();
    const int64_t paddingHeight = padding.height();
    const Point offset = parent->getVirtualOffset();
    int64_t x = m_alignRight ? padding.right() : padding.left();
    int64_t preferredWidth = 0;
    bool placed = false;
    bool changed = false;
    for(const UIWidgetPtr& widget : widgets) {
        if(!widget->isExplicitlyVisible())
            continue;
        placed = true;
        const int64_t width = widget->getRect().width();
        const int64_t height = widget->getRect().height();
        if(m_alignRight) {
            x -= widget->getMarginRight() + width;
            preferredWidth += widget->getMarginRight() + width;
        } else {
            x += widget->getMarginLeft();
            preferredWidth += widget->getMarginLeft();
        }

        int64_t y;
        int64_t newHeight = height;
        if(widget->isFixedSize()) {
            const int align = widget->getTextAlign();
            if(align & Fw::AlignTop)
                y = padding.top() + widget->getMarginTop();
            else if(align & Fw::AlignBottom)
                y = std::max<int64_t>(padding.bottom() - widget->getMarginBottom() - height, padding.top());
            else
                y = std::max<int64_t>(
                    padding.top() + (paddingHeight - widget->getMarginTop() - widget->getMarginBottom() - height) / 2,
                    padding.top());
        } else {
            newHeight = paddingHeight - widget->getMarginTop() - widget->getMarginBottom();
            y = padding.top() + (paddingHeight - newHeight) / 2;
        }

        const Rect rect(clampCoord(x - offset.x), clampCoord(y - offset.y), clampCoord(width), clampCoord(newHeight));
        if(widget->setRect(rect))
            changed = true;

        if(m_alignRight) {
            x -= widget->getMarginLeft() + m_spacing;
            preferredWidth += widget->getMarginLeft() + m_spacing;
        } else {
            x += widget->getMarginRight() + width + m_spacing;
            preferredWidth += widget->getMarginRight() + width + m_spacing;
        }
    }

    // With nothing placed there is no spacing to take back: the paddings alone.
    preferredWidth += parent->getPaddingLeft() + parent->getPaddingRight() - (placed ? m_spacing : 0);
    if(m_fitChildren && preferredWidth != parent->getRect().width())
        requestParentWidth(preferredWidth);
    return changed;
}
