// The anchor layout: groups of edge ties per child, resolved so that a hooked widget is placed before its user.
#include "ui/uianchorlayout.h"

#include <span>
#include <vector>

#include "core/logger.h"
#include "stdext/format.h"
#include "stdext/math.h"
#include "ui/uiwidget.h"

void UIAnchorLayout::addAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                               const std::string& hookedWidgetId, Fw::AnchorEdge hookedEdge)
{
    if(anchoredWidget)
        insertAnchor(anchoredWidget, UIAnchorPtr(new UIAnchor(anchoredEdge, hookedWidgetId, hookedEdge)));
}

void UIAnchorLayout::insertAnchor(const UIWidgetPtr& anchoredWidget, const UIAnchorPtr& anchor)
{
    if(!anchoredWidget || !anchor)
        return;
    const auto [position, inserted] = m_entryIndex.emplace(anchoredWidget.get(), m_entries.size());
    if(inserted) {
        // Placed already as far as a pass under way goes: it waits for the next one.
        const UIAnchorGroupPtr group(new UIAnchorGroup);
        group->beginPass(m_pass);
        group->setUpdated(true);
        m_entries.emplace_back(anchoredWidget, group);
    }
    m_entries[position].second->addAnchor(anchor);
    update();
}

void UIAnchorLayout::removeAnchors(const UIWidgetPtr& anchoredWidget)
{
    const std::size_t position = m_entryIndex.find(anchoredWidget.get());
    if(position != UIAnchorEntryIndex::npos) {
        // Moved out before it is released: the widget's destructor may run scripts.
        const Entry removed = std::move(m_entries[position]);
        m_entries[position] = Entry();
        m_entryIndex.erase(anchoredWidget.get());
        if(++m_holes > m_entries.size() / 2 && m_walking == 0)
            compact();
    }
    update();
}

bool UIAnchorLayout::hasAnchorGroup(const UIWidgetPtr& anchoredWidget) const
{
    return m_entryIndex.find(anchoredWidget.get()) != UIAnchorEntryIndex::npos;
}

void UIAnchorLayout::compact()
{
    std::size_t kept = 0;
    for(Entry& entry : m_entries) {
        if(!entry.first)
            continue;
        m_entryIndex.assign(entry.first.get(), kept);
        if(&m_entries[kept] != &entry)
            m_entries[kept] = std::move(entry);
        ++kept;
    }
    m_entries.resize(kept);
    m_holes = 0;
}

UIAnchorGroup* UIAnchorLayout::findGroup(const UIWidget* widget, UIAnchor& hookingAnchor) const
{
    // A widget has one entry at most, so an entry of its own where the anchor last found it is the one.
    const std::size_t hint = hookingAnchor.getHookedGroupHint();
    if(hint < m_entries.size() && m_entries[hint].first.get() == widget)
        return m_entries[hint].second.get();
    const std::size_t position = m_entryIndex.find(widget);
    if(position == UIAnchorEntryIndex::npos)
        return nullptr;
    hookingAnchor.setHookedGroupHint(position);
    return m_entries[position].second.get();
}

void UIAnchorLayout::centerIn(const UIWidgetPtr& anchoredWidget, const std::string& hookedWidgetId)
{
    addAnchor(anchoredWidget, Fw::AnchorHorizontalCenter, hookedWidgetId, Fw::AnchorHorizontalCenter);
    addAnchor(anchoredWidget, Fw::AnchorVerticalCenter, hookedWidgetId, Fw::AnchorVerticalCenter);
}

void UIAnchorLayout::fill(const UIWidgetPtr& anchoredWidget, const std::string& hookedWidgetId)
{
    addAnchor(anchoredWidget, Fw::AnchorLeft, hookedWidgetId, Fw::AnchorLeft);
    addAnchor(anchoredWidget, Fw::AnchorRight, hookedWidgetId, Fw::AnchorRight);
    addAnchor(anchoredWidget, Fw::AnchorTop, hookedWidgetId, Fw::AnchorTop);
    addAnchor(anchoredWidget, Fw::AnchorBottom, hookedWidgetId, Fw::AnchorBottom);
}

namespace {

// Widgets sit wherever the heap put them, and a pass would wait on each in turn: the fields it reads of
// a widget (the first 88 bytes, on two or three cache lines) are asked for a few groups ahead.
constexpr std::size_t prefetchAhead = 8;

void prefetchWidget(const UIWidget* widget)
{
    if(!widget)
        return;
    const char* const bytes = reinterpret_cast<const char*>(widget);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
    __builtin_prefetch(bytes + 87);
}

} // namespace

bool UIAnchorLayout::internalUpdate()
{
    // Groups start each pass unplaced through the pass number, not a walk over all of them first.
    ++m_pass;
    bool changed = false;
    m_metCycle = false;
    {
        // setRect runs scripts that may add or remove anchors meanwhile, so the walk goes by index over
        // the groups there were when it began, and holes stay where they are until it ends.
        const WalkGuard walking(m_walking);
        const std::size_t count = m_entries.size();
        for(std::size_t i = 0; i < count; ++i) {
            if(i + prefetchAhead < count)
                prefetchWidget(m_entries[i + prefetchAhead].first.get());
            if(!m_entries[i].first)
                continue;
            const Entry entry = m_entries[i];
            entry.second->beginPass(m_pass);
            if(!entry.second->isUpdated() && updateWidget(entry.first, entry.second))
                changed = true;
        }
    }
    if(m_holes > m_entries.size() / 2)
        compact();
    // The cycle's members kept their rects, and what hangs on them was placed after them: another pass
    // would find the same cycle and nothing new, so the passes asked for meanwhile are dropped.
    if(m_metCycle)
        cancelScheduledUpdate();
    return changed;
}

bool UIAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup)
{
    const UIWidgetPtr parentWidget = getParentWidget();
    if(!parentWidget)
        return false;

    // Depth first over the hooked widgets with a stack of our own: a list of a thousand widgets each
    // anchored to the one before must not take a thousand native frames. The stack's storage is kept
    // from widget to widget; a pass never runs inside another pass of the same layout.
    std::vector<Frame>& stack = m_stack;
    stack.clear();
    stack.push_back({widget, anchorGroup, 0, false});
    anchorGroup->setInProgress(true);
    bool changed = false;
    while(!stack.empty()) {
        Frame& frame = stack.back();
        const std::span<const UIAnchorPtr> anchors = frame.group->getAnchors();
        if(frame.nextAnchor < anchors.size()) {
            const UIAnchorPtr anchor = anchors[frame.nextAnchor++];
            if(anchor->getHookedEdge() == Fw::AnchorNone)
                continue;
            const UIWidgetPtr hooked = anchor->getHookedWidget(frame.widget, parentWidget);
            if(!hooked || hooked == parentWidget)
                continue;
            UIAnchorGroup* const found = findGroup(hooked.get(), *anchor);
            if(!found)
                continue;
            found->beginPass(m_pass);
            if(found->isUpdated())
                continue;
            const UIAnchorGroupPtr hookedGroup(found);
            if(hookedGroup->isInProgress()) {
                // Met again before it was placed: a cycle, from the hooked widget's frame to this one. Its
                // members stay where they are; placing them from each other would move them on every pass.
                auto member = stack.end();
                while(member != stack.begin() && (member - 1)->widget != hooked)
                    --member;
                bool known = true;
                for(auto it = member == stack.begin() ? member : member - 1; it != stack.end(); ++it) {
                    known = known && it->inCycle;
                    it->inCycle = true;
                }
                if(!known)
                    g_logger.error(stdext::format(
                        "child '%s' of parent widget '%s' is recursively anchored to itself, please fix this",
                        hooked->getId(), parentWidget->getId()));
                m_metCycle = true;
                continue;
            }
            hookedGroup->setInProgress(true);
            stack.push_back({hooked, hookedGroup, 0, false});
            continue;
        }
        const Frame done = std::move(frame);
        stack.pop_back();
        const bool moved = !done.inCycle && applyAnchors(done.widget, done.group);
        done.group->setInProgress(false);
        done.group->setUpdated(true);
        if(stack.empty())
            changed = moved;
    }
    return changed;
}

bool UIAnchorLayout::applyAnchors(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup)
{
    const UIWidgetPtr parentWidget = getParentWidget();
    if(!parentWidget)
        return false;
    // Edges in 64 bits: a hooked point near the end of int plus a margin must not wrap.
    const Rect current = widget->getRect();
    int64_t left = current.left(), top = current.top(), right = current.right(), bottom = current.bottom();
    const int64_t marginTop = widget->getMarginTop(), marginBottom = widget->getMarginBottom();
    const int64_t marginLeft = widget->getMarginLeft(), marginRight = widget->getMarginRight();
    bool verticalMoved = false;
    bool horizontalMoved = false;
    for(const UIAnchorPtr& anchor : anchorGroup->getAnchors()) {
        if(anchor->getHookedEdge() == Fw::AnchorNone)
            continue;
        const UIWidgetPtr hooked = anchor->getHookedWidget(widget, parentWidget);
        if(!hooked)
            continue;
        const int64_t point = anchor->getHookedPoint(hooked, parentWidget);
        switch(anchor->getAnchoredEdge()) {
        case Fw::AnchorTop:
            if(!verticalMoved)
                bottom += point + marginTop - top;
            top = point + marginTop;
            verticalMoved = true;
            break;
        case Fw::AnchorBottom:
            if(!verticalMoved)
                top += point - marginBottom - bottom;
            bottom = point - marginBottom;
            verticalMoved = true;
            break;
        case Fw::AnchorLeft:
            if(!horizontalMoved)
                right += point + marginLeft - left;
            left = point + marginLeft;
            horizontalMoved = true;
            break;
        case Fw::AnchorRight:
            if(!horizontalMoved)
                left += point - marginRight - right;
            right = point - marginRight;
            horizontalMoved = true;
            break;
        case Fw::AnchorVerticalCenter: {
            const int64_t height = bottom - top;
            top = point + marginTop - marginBottom - height / 2;
            bottom = top + height;
            verticalMoved = true;
            break;
        }
        case Fw::AnchorHorizontalCenter: {
            const int64_t width = right - left;
            left = point + marginLeft - marginRight - width / 2;
            right = left + width;
            horizontalMoved = true;
            break;
        }
        default:
            break;
        }
    }
    return widget->setRect(Rect(Point(stdext::clamp_to_int(left), stdext::clamp_to_int(top)),
                                Point(stdext::clamp_to_int(right), stdext::clamp_to_int(bottom))));
}
