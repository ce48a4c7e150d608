// An anchor group keeps one tie per anchored edge, replacing in place.
#include "ui/uianchorgroup.h"

void UIAnchorGroup::addAnchor(const UIAnchorPtr& anchor)
{
    for(UIAnchorPtr& other : m_anchors) {
        if(other->getAnchoredEdge() == anchor->getAnchoredEdge()) {
            other = anchor;
            return;
        }
    }
    m_anchors.push_back(anchor);
}
