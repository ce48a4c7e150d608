// Row placement: widths kept, heights stretched to the row or fixed and aligned.
#include "ui/uihorizontallayout.h"

#include "markup/qvmlnode.h"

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
    return placeAlongAxis(false, m_alignRight);
}
