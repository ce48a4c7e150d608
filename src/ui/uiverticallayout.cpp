// Column placement: heights kept, widths stretched to the column or fixed and aligned.
#include "ui/uiverticallayout.h"

#include "markup/qvmlnode.h"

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
    return placeAlongAxis(true, m_alignBottom);
}
