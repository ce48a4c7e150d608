// An anchor group keeps one tie per anchored edge, replacing in place.
#include "ui/uianchorgroup.h"

#include <iterator>

#include "stdext/cellpool.h"

namespace {

// Layouts live on the main thread only.
stdext::cell_pool<sizeof(UIAnchorGroup), alignof(UIAnchorGroup)> groupCells;

} // namespace

void* UIAnchorGroup::operator new(std::size_t size)
{
    return groupCells.take(size);
}

void UIAnchorGroup::operator delete(void* block, std::size_t size) noexcept
{
    groupCells.give(block, size);
}

// An edge that is already tied keeps its place in the order, because a pass applies anchors in
// sequence and the first one on an axis also shifts the opposite edge.
void UIAnchorGroup::addAnchor(const UIAnchorPtr& anchor)
{
    // Just one store is in use at a time: once m_more exists it holds all anchors and m_count is
    // 0.
    UIAnchorPtr* const first = m_more ? m_more->data() : m_inline;
    UIAnchorPtr* const last = first + (m_more ? m_more->size() : m_count);
    for(UIAnchorPtr* other = first; other != last; ++other) {
        if((*other)->getAnchoredEdge() == anchor->getAnchoredEdge()) {
            *other = anchor;
            return;
        }
    }
    if(!m_more && m_count < inlineAnchors) {
        m_inline[m_count++] = anchor;
        return;
    }
    if(!m_more) {
        // A fifth distinct edge moves the four inline anchors over first, so it lands behind them.
        m_more = std::make_unique<std::vector<UIAnchorPtr>>(std::make_move_iterator(m_inline),
                                                            std::make_move_iterator(m_inline + m_count));
        m_count = 0;
    }
    m_more->push_back(anchor);
}
