// Widget tree and geometry: children, lookups, the widgets under a point, rects, margins and paddings.
#include "ui/uiwidget.h"

#include <algorithm>
#include <limits>

#include "core/event.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "graphics/texture.h"
#include "platform/platformwindow.h"
#include "stdext/cellpool.h"
#include "stdext/format.h"
#include "stdext/math.h"
#include "ui/uianchorlayout.h"
#include "ui/uimanager.h"

namespace {

// Counts up from 1 and never goes back, so a destroyed widget's number is not given out again; the
// first widget is "widget1", the second "widget2". These ids stay until setId replaces them.
int widgetCounter = 1;

} // namespace

UIWidget::UIWidget() : m_id(stdext::format("widget%d", widgetCounter++))
{
    // Stopped until the first left press, so no press can pair with the moment of creation.
    m_clickTimer.stop();
    // Only a wish here: the buffers go to the device when they are drawn, if it takes buffer objects.
    m_imageCoordsBuffer.enableHardwareCaching();
    m_textCoordsBuffer.enableHardwareCaching();
}

UIWidget::~UIWidget() = default;

// A widget counts as its own ancestor, since the walk starts at the widget itself; mayAdopt relies
// on that to refuse a widget under itself. A null widget gives false.
bool UIWidget::isAncestorOf(const UIWidget* widget) const
{
    for(const UIWidget* w = widget; w; w = w->m_parent.get()) {
        if(w == this)
            return true;
    }
    return false;
}

// Every refusal is decided here before the caller has touched a list, an index or a parent
// pointer, so a false result leaves both sides unchanged. The null test comes first because the
// later ones read the child. The verb only shapes the message, and the location makes the log
// point at the calling method.
bool UIWidget::mayAdopt(UIWidget* parent, const UIWidgetPtr& child, const char* verb, const char* location)
{
    if(!child) {
        g_logger.logWithLocation(Fw::LogWarning, stdext::format("attempt to %s a null child into a UIWidget", verb),
                                 location);
        return false;
    }
    if(child->isDestroyed()) {
        // The add form keeps its established text.
        g_logger.logWithLocation(Fw::LogWarning,
                                 std::string(verb) == "add"
                                     ? "attemp to add a destroyed child into a UIWidget"
                                     : stdext::format("attempt to %s a destroyed child into a UIWidget", verb),
                                 location);
        return false;
    }
    if(parent->m_destroyed) {
        g_logger.logWithLocation(Fw::LogWarning,
                                 stdext::format("attempt to %s a child into a destroyed UIWidget", verb), location);
        return false;
    }
    // Under itself or its own descendant the tree would become a loop.
    if(child->isAncestorOf(parent)) {
        g_logger.logWithLocation(Fw::LogWarning,
                                 stdext::format("attempt to %s a UIWidget under itself or its own descendant", verb),
                                 location);
        return false;
    }
    return true;
}

// The order matters: the child enters the list first, then adoptChild indexes it and sets its
// parent, then the layout takes it, and only then are states worked out and the UI manager told.
// Each step finds the earlier ones done.
void UIWidget::addChild(const UIWidgetPtr& child)
{
    if(!mayAdopt(this, child, "add", __PRETTY_FUNCTION__))
        return;
    if(hasChild(child)) {
        g_logger.logWithLocation(Fw::LogWarning, "attempt to add a child again into a UIWidget", __PRETTY_FUNCTION__);
        return;
    }
    // State updates, layout and the UI manager may run handlers that drop the last outside
    // reference to this widget, so one is held until the method returns.
    const UIWidgetPtr keep = self();
    // Read before the new child is appended. Appending can change the position only of the child
    // that was last, so its middle and last states are refreshed below instead of walking the
    // whole list.
    const UIWidgetPtr oldLastChild = getLastChild();
    m_children.push_back(child);
    adoptChild(child);
    addToLayout(child);
    child->updateStates();
    if(oldLastChild) {
        oldLastChild->updateState(Fw::MiddleState);
        oldLastChild->updateState(Fw::LastState);
    }
    g_ui.onWidgetAppear(child);
}

void UIWidget::insertChild(int32_t index, const UIWidgetPtr& child)
{
    if(!mayAdopt(this, child, "insert", __PRETTY_FUNCTION__))
        return;
    if(hasChild(child)) {
        g_logger.logWithLocation(Fw::LogWarning, "attempt to insert a child again into a UIWidget",
                                 __PRETTY_FUNCTION__);
        return;
    }
    const int count = getChildCount();
    // Positive indexes count from 1 at the front, zero appends and negative ones count back from
    // the end. With three children, 1 gives position 0, 0 gives position 3 and -1 gives position
    // 2, just before the last child. The clamp below turns anything further out into the front or
    // the end.
    int pos = index > 0 ? index - 1 : count + index;
    pos = std::clamp(pos, 0, count);
    UIWidgetList& list = m_children.edit();
    list.insert(list.begin() + pos, child);
    adoptChild(child);
    addToLayout(child);
    child->updateStates();
    // An insertion can shift any number of siblings, so the position states of the whole list are
    // refreshed, unlike addChild, which only has the former last child to care about.
    updatePositionStates();
    g_ui.onWidgetAppear(child);
}

void UIWidget::removeChild(const UIWidgetPtr& child)
{
    if(!child || !hasChild(child)) {
        g_logger.logWithLocation(Fw::LogError, "attempt to remove an unknown child from a UIWidget",
                                 __PRETTY_FUNCTION__);
        return;
    }
    const UIWidgetPtr keep = self();
    // The argument may refer to an entry of this very list or to the focused child's pointer, both
    // of which are cleared below; the copy keeps the child alive and the name valid to the end.
    const UIWidgetPtr removed = child;
    bool focusTaken = false;
    // Focus is taken away while the child is still listed and still names this parent, so focus
    // handlers see a whole tree. The flag remembers it, because by the end the focused child is
    // null either way.
    if(m_focusedChild == removed) {
        focusChild(nullptr, Fw::ActiveFocusReason);
        focusTaken = true;
    }
    // A lock must go before its child does, or the lock list would keep holding a widget that is
    // no longer a child.
    if(isChildLocked(removed))
        unlockChild(removed);

    // The handlers above may have moved it already; whoever did kept the books.
    if(removed->m_parent.get() != this)
        return;
    UIWidgetList& list = m_children.edit();
    auto it = std::find(list.begin(), list.end(), removed);
    if(it != list.end())
        list.erase(it);
    unindexChild(removed.get());
    // Leaving a locked parent gives the child back the flag it had before the lock.
    if(removed->m_enabledBeforeLock) {
        removed->m_enabled = *removed->m_enabledBeforeLock;
        removed->m_enabledBeforeLock.reset();
    }
    // Cleared before the layout and the states are told, so that whatever they read already shows
    // the child as detached; hasChild answers false from here on.
    removed->m_parent = nullptr;
    if(const UILayoutPtr layout = m_layout)
        layout->removeWidget(removed);
    removed->updateStates();
    updatePositionStates();

    // Focus moves to a neighbour only if the removed child had it and no handler has meanwhile
    // focused another child.
    if(m_autoFocusPolicy != Fw::AutoFocusNone && focusTaken && !m_focusedChild)
        focusPreviousChild(Fw::ActiveFocusReason, true);
    g_ui.onWidgetDisappear(removed);
}

// The child leaves the list for a move; null (and logged at the caller's location) when it is not a child.
UIWidgetPtr UIWidget::takeChildOut(const UIWidgetPtr& child, const char* location)
{
    // Only the list changes here. The parent pointer and the id index still name the child, so
    // hasChild stays true while it is out, and the caller has to put it back before anything else
    // looks at the list.
    if(m_children.empty()) {
        g_logger.logWithLocation(Fw::LogError, "cannot find child", location);
        return nullptr;
    }
    UIWidgetList& list = m_children.edit();
    auto it = std::find(list.begin(), list.end(), child);
    if(it == list.end()) {
        g_logger.logWithLocation(Fw::LogError, "cannot find child", location);
        return nullptr;
    }
    // child may be the list's own entry: hold it before erasing.
    UIWidgetPtr kept = child;
    list.erase(it);
    return kept;
}

void UIWidget::moveChildToIndex(const UIWidgetPtr& child, int32_t index)
{
    if(m_destroyed || !child)
        return;
    // Checked while the child is still listed, so the count includes it. With three children,
    // index 3 is allowed: two remain after the child is taken out, and inserting at offset 2 puts
    // it at the end.
    if(index < 1 || index > getChildCount()) {
        g_logger.logWithLocation(Fw::LogError,
                                 stdext::format("moving %s to index %d on %s", child->getId(), index, m_id),
                                 __PRETTY_FUNCTION__);
        return;
    }
    const UIWidgetPtr keep = takeChildOut(child, __PRETTY_FUNCTION__);
    if(!keep)
        return;
    UIWidgetList& list = m_children.edit();
    list.insert(list.begin() + (index - 1), keep);
    updatePositionStates();
    // The order of the children changed, which a layout may place them by, so it is asked to run
    // again.
    updateLayout();
}

void UIWidget::raiseChild(const UIWidgetPtr& child)
{
    restackChild(child, true, __PRETTY_FUNCTION__);
}

void UIWidget::lowerChild(const UIWidgetPtr& child)
{
    restackChild(child, false, __PRETTY_FUNCTION__);
}

void UIWidget::restackChild(const UIWidgetPtr& child, bool onTop, const char* location)
{
    if(m_destroyed || !child)
        return;
    // The list draws front to back, so the end of it is the top: the child is taken out and put
    // back at one end or the other, while its siblings keep their order among themselves.
    const UIWidgetPtr keep = takeChildOut(child, location);
    if(!keep)
        return;
    if(onTop)
        m_children.push_back(keep);
    else
        m_children.push_front(keep);
    updatePositionStates();
}

void UIWidget::forwardToParent(void (UIWidget::*operation)(const UIWidgetPtr&))
{
    if(m_destroyed || !m_parent)
        return;
    // The parent is held by a local pointer because the operation may run code that detaches this
    // widget and clears the member.
    const UIWidgetPtr parent = m_parent;
    (parent.get()->*operation)(self());
}

// The first child brings an anchor layout when the widget has none.
void UIWidget::addToLayout(const UIWidgetPtr& child)
{
    if(!m_layout)
        m_layout = UIAnchorLayoutPtr(new UIAnchorLayout(self()));
    // A local reference keeps the layout alive through the call even if the member is replaced
    // meanwhile.
    const UILayoutPtr layout = m_layout;
    layout->addWidget(child);
}

void UIWidget::raise()
{
    forwardToParent(&UIWidget::raiseChild);
}

void UIWidget::lower()
{
    forwardToParent(&UIWidget::lowerChild);
}

void UIWidget::setParent(const UIWidgetPtr& parent)
{
    if(parent == m_parent)
        return;
    // Refused before anything moves, so both sides stay as they were.
    if(parent && !mayAdopt(parent.get(), self(), "add", __PRETTY_FUNCTION__))
        return;
    const UIWidgetPtr keep = self();
    if(const UIWidgetPtr oldParent = m_parent)
        oldParent->removeChild(keep);
    m_parent = nullptr;
    if(parent)
        parent->addChild(keep);
}

// The child is already in this list: it leaves its old parent's and names this widget as its parent.
void UIWidget::adoptChild(const UIWidgetPtr& child)
{
    // Indexed here before the old parent lets go. removeChild needs the child still to name the
    // old parent, so the new parent is written last; written earlier, the removal would be refused
    // as an unknown child.
    indexChild(child.get());
    if(const UIWidgetPtr oldParent = child->m_parent)
        oldParent->removeChild(child);
    child->m_parent = self();
}

void UIWidget::indexChild(UIWidget* child)
{
    m_childrenById.insert(child);
}

void UIWidget::unindexChild(UIWidget* child)
{
    m_childrenById.erase(child);
}

void UIWidget::destroy()
{
    if(m_destroyed)
        g_logger.warning(stdext::format("attempt to destroy widget '%s' two times", m_id));
    // Set before the parent lets go, so that a handler run by the removal cannot put the widget
    // back into a tree: mayAdopt refuses destroyed children.
    m_destroyed = true;
    const UIWidgetPtr keep = self();
    if(m_parent) {
        const UIWidgetPtr parent = m_parent;
        if(parent->hasChild(keep))
            parent->removeChild(keep);
        m_parent = nullptr;
    }
    // The parent's list was dealt with above, since internalDestroy only clears this widget's own
    // pointer to it. That is also why it can call itself on the children without each one editing
    // a list.
    internalDestroy();
}

void UIWidget::internalDestroy()
{
    // The parent's list and the caller's pointer may be gone by now, and the script handler may
    // drop more; this reference lets the widget last until the UI manager has been told.
    const UIWidgetPtr keep = self();
    m_destroyed = true;
    m_enabled = false;
    m_visible = false;
    m_focusedChild = nullptr;
    if(m_layout) {
        // The layout is cut loose from this widget before it is released, as something else may
        // still hold it.
        m_layout->setParent(nullptr);
        m_layout = nullptr;
    }
    m_parent = nullptr;
    m_lockedChildren.clear();
    // Taken out first: an "onDestroy" below may edit this list.
    UIWidgetList children = m_children.take();
    // The index keys view the children's own ids, so it is emptied while the local list still
    // holds those children.
    m_childrenById.clear();
    // Children go before their parent's own handler. For a widget A holding B, which holds C,
    // "onDestroy" runs for C, then B, then A.
    for(const UIWidgetPtr& child : children)
        child->internalDestroy();
    children.clear();
    callLuaField("onDestroy");
    onDestroyed();
    // Comes after both destroy hooks, because "onDestroy" is itself a script field and may read
    // the others.
    releaseLuaFieldsTable();
    g_ui.onWidgetDestroy(keep);
}

void UIWidget::destroyChildren()
{
    const UIWidgetPtr keep = self();
    const UILayoutPtr layout = m_layout;
    // Updates are held back for the whole loop, so that removing many children does not cost a
    // layout pass for each one.
    if(layout)
        layout->disableUpdates();
    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    // The list is read afresh on each turn, since a child's destroy handler may change it; a child
    // added by such a handler is destroyed as well.
    while(!m_children.empty()) {
        const UIWidgetPtr child = m_children.front();
        m_children.pop_front();
        unindexChild(child.get());
        child->m_enabledBeforeLock.reset();
        // With no parent left, the destroy call below skips its own removal from a parent, which
        // has already been done here step by step.
        child->m_parent = nullptr;
        if(layout)
            layout->removeWidget(child);
        child->destroy();
    }
    if(layout)
        layout->enableUpdates();
}

UIWidgetPtr UIWidget::getRootParent()
{
    UIWidgetPtr root = self();
    while(root->m_parent)
        root = root->m_parent;
    return root;
}

UIWidgetPtr UIWidget::getChildAfter(const UIWidgetPtr& relativeChild) const
{
    if(!hasChild(relativeChild))
        return nullptr;
    auto it = std::find(m_children.begin(), m_children.end(), relativeChild);
    if(it == m_children.end() || ++it == m_children.end())
        return nullptr;
    return *it;
}

UIWidgetPtr UIWidget::getChildBefore(const UIWidgetPtr& relativeChild) const
{
    // Besides refusing strangers and null, this makes sure the list has an entry, which the look
    // at its last element needs.
    if(!hasChild(relativeChild))
        return nullptr;
    // The last child is the usual one asked about while a list is being built.
    if(m_children.back() == relativeChild)
        return m_children.size() > 1 ? m_children[m_children.size() - 2] : nullptr;
    auto it = std::find(m_children.begin(), m_children.end(), relativeChild);
    if(it == m_children.end() || it == m_children.begin())
        return nullptr;
    return *(it - 1);
}

// Counts from 1, matching getChildByIndex and moveChildToIndex; -1 means not a child.
int UIWidget::getChildIndex(const UIWidgetPtr& child) const
{
    if(!hasChild(child))
        return -1;
    if(m_children.back() == child)
        return getChildCount();
    auto it = std::find(m_children.begin(), m_children.end(), child);
    return it == m_children.end() ? -1 : static_cast<int>(it - m_children.begin()) + 1;
}

// A child names its parent, and the list and the parent pointers change together.
bool UIWidget::hasChild(const UIWidgetPtr& child) const
{
    return child && child->m_parent.get() == this;
}

UIWidgetPtr UIWidget::getChildByIndex(int32_t index) const
{
    // With three children, 1 and -3 both name the first, 3 and -1 the last, and 4 or -4 fall
    // outside and give null. Zero names no child here, although insertChild takes it as the end.
    const int64_t pos = index > 0 ? int64_t(index) - 1 : int64_t(getChildCount()) + index;
    if(index == 0 || pos < 0 || pos >= getChildCount())
        return nullptr;
    return m_children[pos];
}

UIWidgetPtr UIWidget::getChildById(const std::string& childId) const
{
    bool several = false;
    UIWidget* const found = m_childrenById.find(childId, several);
    if(!several)
        return UIWidgetPtr(found);
    // Children sharing the id: the first of them in list order.
    for(const UIWidgetPtr& child : m_children) {
        if(child->getId() == childId)
            return child;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::getKeptChildById(const std::string& childId, UIChildIndex::KeptAnswer& kept) const
{
    const uint64_t stamp = m_childrenById.stamp();
    // A zero stamp never counts as a match, so an answer stored under it is looked up again. A
    // miss is kept like a hit: null comes back without a search until the index changes.
    if(stamp != 0 && kept.stamp == stamp)
        return UIWidgetPtr(kept.widget);
    bool several = false;
    UIWidget* const found = m_childrenById.find(childId, several);
    if(several)
        return getChildById(childId);
    // Only an answer of the index alone is kept: with several, the list order decides.
    kept = {stamp, found};
    return UIWidgetPtr(found);
}

UIWidgetPtr UIWidget::recursiveGetChildById(const std::string& id) const
{
    // All direct children are tried before any subtree, so a near match wins over a deeper one.
    // After that each subtree is searched in turn, in list order.
    if(UIWidgetPtr widget = getChildById(id))
        return widget;
    for(const UIWidgetPtr& child : m_children) {
        if(UIWidgetPtr widget = child->recursiveGetChildById(id))
            return widget;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::backwardsGetWidgetById(const std::string& id) const
{
    // Looks at the direct children of this widget, then at those of each ancestor up to the root.
    // It does not go down into subtrees, and the root's own id is never compared.
    if(UIWidgetPtr widget = getChildById(id))
        return widget;
    return m_parent ? m_parent->backwardsGetWidgetById(id) : nullptr;
}

UIWidgetPtr UIWidget::getChildByPos(const Point& childPos) const
{
    if(!containsPaddingPoint(childPos))
        return nullptr;
    // Children are drawn in list order, so walking backwards meets the topmost one first. Parts of
    // a child outside the padding rect are not found, because the point was tested against that
    // first.
    for(auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if(child->isExplicitlyVisible() && child->containsPoint(childPos))
            return child;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::recursiveGetChildByPos(const Point& childPos, bool wantsPhantom) const
{
    if(!containsPaddingPoint(childPos))
        return nullptr;
    for(auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if(!child->isExplicitlyVisible() || !child->containsPoint(childPos))
            continue;
        if(UIWidgetPtr widget = child->recursiveGetChildByPos(childPos, wantsPhantom))
            return widget;
        // A phantom child with nothing to offer below it is passed over unless phantoms are
        // wanted, and the search goes on to the siblings underneath.
        if(wantsPhantom || !child->isPhantom())
            return child;
    }
    return nullptr;
}

UIWidgetList UIWidget::recursiveGetChildren() const
{
    UIWidgetList widgets;
    for(const UIWidgetPtr& child : m_children) {
        UIWidgetList below = child->recursiveGetChildren();
        widgets.insert(widgets.end(), below.begin(), below.end());
        widgets.push_back(child);
    }
    return widgets;
}

// Visible children under the point, topmost first and each after the widgets below it; hits says what
// "under" means (the rect or the margin rect).
UIWidgetList UIWidget::recursiveGetChildrenAt(const Point& childPos, HitTest hits) const
{
    UIWidgetList widgets;
    if(!containsPaddingPoint(childPos))
        return widgets;
    for(auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if(child->isExplicitlyVisible() && ((*child).*hits)(childPos)) {
            UIWidgetList below = child->recursiveGetChildrenAt(childPos, hits);
            widgets.insert(widgets.end(), below.begin(), below.end());
            widgets.push_back(child);
        }
    }
    return widgets;
}

UIWidgetList UIWidget::recursiveGetChildrenByPos(const Point& childPos) const
{
    return recursiveGetChildrenAt(childPos, &UIWidget::containsPoint);
}

UIWidgetList UIWidget::recursiveGetChildrenByMarginPos(const Point& childPos) const
{
    return recursiveGetChildrenAt(childPos, &UIWidget::containsMarginPoint);
}

bool UIWidget::collectMouseTargets(const Point& mousePos, UIWidgetList& widgets)
{
    bool caught = false;
    if(containsPaddingPoint(mousePos)) {
        for(auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
            const UIWidgetPtr& child = *it;
            // A child that catches the press hides the siblings beneath it. A phantom one is still
            // listed but does not stop the walk: with phantom P over button B in widget W, the
            // list becomes P, B, W.
            if(child->isExplicitlyEnabled() && child->isExplicitlyVisible() && child->containsPoint(mousePos) &&
               child->collectMouseTargets(mousePos, widgets)) {
                caught = true;
                break;
            }
        }
    }
    // Added after its children so that the deepest widgets come first, and added even when a child
    // caught the press.
    widgets.push_back(self());
    return caught || !m_phantom;
}

void UIWidget::collectMouseMoveTargets(UIWidgetList& widgets)
{
    // No point is tested: every widget reached through visible, enabled children is listed,
    // wherever it lies, with children ahead of their parents.
    for(const UIWidgetPtr& child : m_children) {
        if(child->isExplicitlyVisible() && child->isExplicitlyEnabled())
            child->collectMouseMoveTargets(widgets);
    }
    widgets.push_back(self());
}

// std::function keeps a callable holding a counted pointer on the heap (it is not trivially copyable), so
// each moved widget would cost an allocation per cycle; these blocks come from a pool instead.
struct UIWidget::GeometryEvent {
    // A counted pointer, so the widget outlives its place in the queue even if it is destroyed
    // before the event runs.
    UIWidgetPtr widget;

    void operator()() const
    {
        // Cleared before the handler is called, so that a rect change made inside the handler
        // queues an event of its own.
        widget->m_updateEventScheduled = false;
        // Copied because a setRect inside the handler writes the member again while the handler is
        // still reading the old rect.
        const Rect before = widget->m_rectBeforeEvent;
        // A widget that moved away and came back within the same cycle has nothing to report.
        if(before != widget->getRect())
            widget->onGeometryChange(before, widget->getRect());
    }

    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;
};

namespace {

// Widgets and their events live on the main thread only.
stdext::cell_pool<sizeof(UIWidgetPtr), alignof(UIWidgetPtr)> geometryEventCells;

} // namespace

void* UIWidget::GeometryEvent::operator new(std::size_t size)
{
    // The pool's cells are cut for exactly one widget pointer. Another field in the event would no
    // longer fit, and this stops the build instead.
    static_assert(sizeof(GeometryEvent) == sizeof(UIWidgetPtr) && alignof(GeometryEvent) == alignof(UIWidgetPtr));
    return geometryEventCells.take(size);
}

void UIWidget::GeometryEvent::operator delete(void* block, std::size_t size) noexcept
{
    geometryEventCells.give(block, size);
}

bool UIWidget::setRect(const Rect& rect)
{
    if(rect == m_rect)
        return false;
    const UIWidgetPtr keep = self();
    const Rect oldRect = m_rect;
    m_rect = rect;
    // The widget's own children are placed at once, while the geometry handler waits for the
    // dispatcher, so it sees them already laid out for the new rect.
    updateLayout();
    // Many changes in one dispatcher cycle make one event, from the rect before the first of them.
    if(!m_updateEventScheduled) {
        m_rectBeforeEvent = oldRect;
        g_dispatcher.addEvent(GeometryEvent{keep});
        m_updateEventScheduled = true;
    }
    // The old rect may have held the hovered widget too.
    if(rect.contains(g_window.getMousePosition()) || oldRect.contains(g_window.getMousePosition()))
        g_ui.updateHoveredWidget();
    return true;
}

void UIWidget::move(int x, int y)
{
    // The right and bottom edges are inclusive, so the distance between edges is kept rather than
    // a width: edges 10 and 19 moved to x 50 become 50 and 59. The difference is taken in 64 bits
    // because two far apart edges would overflow int.
    setRectCoords(x, y, x + (int64_t(m_rect.right()) - m_rect.left()), y + (int64_t(m_rect.bottom()) - m_rect.top()));
}

void UIWidget::resize(int width, int height)
{
    // An inclusive edge lies at left plus width minus one: left 10 and width 5 end at 14. A width
    // of 0 puts the right edge at 9, one before the left.
    setRectCoords(m_rect.left(), m_rect.top(), m_rect.left() + int64_t(width) - 1, m_rect.top() + int64_t(height) - 1);
}

Rect UIWidget::getMarginRect() const
{
    return clampedRect(int64_t(m_rect.left()) - m_margin.left, int64_t(m_rect.top()) - m_margin.top,
                       int64_t(m_rect.right()) + m_margin.right, int64_t(m_rect.bottom()) + m_margin.bottom);
}

Rect UIWidget::getPaddingRect() const
{
    // Paddings larger than the rect make the edges cross: edges 0 and 9 with 6 on each side give 6
    // and 3. They are passed on that way, not evened out.
    return clampedRect(int64_t(m_rect.left()) + m_padding.left, int64_t(m_rect.top()) + m_padding.top,
                       int64_t(m_rect.right()) - m_padding.right, int64_t(m_rect.bottom()) - m_padding.bottom);
}

Rect UIWidget::getChildrenRect() const
{
    const Rect padding = getPaddingRect();
    Rect united;
    bool any = false;
    for(const UIWidgetPtr& child : m_children) {
        // Hidden children and those without a valid rect take no room, so they do not stretch the
        // result.
        if(!child->isExplicitlyVisible() || !child->getRect().isValid())
            continue;
        // The first child's margin rect starts the union by itself, so the default rect never
        // takes part in it.
        united = any ? united.united(child->getMarginRect()) : child->getMarginRect();
        any = true;
    }
    if(!any)
        return padding;
    if(united.isValid()) {
        // The result is at least as large as the padding area in each direction, even when the
        // children fill only a corner of it.
        if(united.width() < padding.width())
            united.setWidth(padding.width());
        if(united.height() < padding.height())
            united.setHeight(padding.height());
    }
    return united;
}

void UIWidget::bindRectToParent()
{
    if(m_destroyed)
        return;
    Rect rect = m_rect;
    if(m_parent) {
        const Rect bounds = m_parent->getPaddingRect();
        if(!rect.isNull() && !bounds.isNull()) {
            // Right and bottom are corrected before left and top, so a widget larger than its
            // parent ends up aligned to the top left. In bounds 0 to 99, edges 20 and 169 first
            // move to -50 and 99, then to 0 and 149.
            if(rect.right() > bounds.right())
                rect.translate(bounds.right() - rect.right(), 0);
            if(rect.bottom() > bounds.bottom())
                rect.translate(0, bounds.bottom() - rect.bottom());
            if(rect.left() < bounds.left())
                rect.translate(bounds.left() - rect.left(), 0);
            if(rect.top() < bounds.top())
                rect.translate(0, bounds.top() - rect.top());
        }
    }
    setRect(rect);
}

void UIWidget::setOpacity(float opacity)
{
    // NaN would pass any clamp untouched.
    m_opacity = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
}

void UIWidget::setId(const std::string& id)
{
    if(id == m_id)
        return;
    const UIWidgetPtr parent = m_parent;
    // The index key views the id string itself, so the child has to leave the index before the
    // string changes and return once it has; otherwise the entry could not be found under its old
    // id.
    if(parent)
        parent->unindexChild(this);
    m_id = id;
    if(parent)
        parent->indexChild(this);
    callLuaField("onIdChange", id);
}

void UIWidget::setVirtualOffset(const Point& offset)
{
    m_virtualOffset = offset;
    if(const UILayoutPtr layout = m_layout)
        layout->update();
}

void UIWidget::setMargins(int top, int right, int bottom, int left)
{
    m_margin = {clampEdge(top), clampEdge(right), clampEdge(bottom), clampEdge(left)};
    // Margins matter to whoever places this widget, so the parent's layout runs again; paddings
    // bound this widget's own children, so setPaddings updates its own layout instead.
    updateParentLayout();
}

void UIWidget::setPaddings(int top, int right, int bottom, int left)
{
    m_padding = {clampEdge(top), clampEdge(right), clampEdge(bottom), clampEdge(left)};
    updateLayout();
}

void UIWidget::setFixedSize(bool fixed)
{
    m_fixedSize = fixed;
    updateParentLayout();
}

Rect UIWidget::clampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    // Each edge is clamped by itself, so a rect pushed past the int range loses size at that side
    // instead of wrapping round.
    return Rect(Point(stdext::clamp_to_int(left), stdext::clamp_to_int(top)),
                Point(stdext::clamp_to_int(right), stdext::clamp_to_int(bottom)));
}

void UIWidget::setRectCoords(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    setRect(clampedRect(left, top, right, bottom));
}

void UIWidget::moveRectTo(Rect& rect, const Point& topLeft)
{
    // Only the far edges are worked out in 64 bits and clamped; the corner is taken as given.
    // Edges 5 and 14 moved to 100 become 100 and 109.
    const int64_t right = int64_t(topLeft.x) + (int64_t(rect.right()) - rect.left());
    const int64_t bottom = int64_t(topLeft.y) + (int64_t(rect.bottom()) - rect.top());
    rect = Rect(topLeft, Point(stdext::clamp_to_int(right), stdext::clamp_to_int(bottom)));
}

void UIWidget::setRectWidth(Rect& rect, int64_t width)
{
    // The 64-bit width widens the whole sum before it is clamped: left 5 and width 10 give a right
    // edge of 14.
    rect.setRight(stdext::clamp_to_int(rect.left() + width - 1));
}

void UIWidget::setRectHeight(Rect& rect, int64_t height)
{
    rect.setBottom(stdext::clamp_to_int(rect.top() + height - 1));
}

void UIWidget::setRectSize(Rect& rect, const Size& size)
{
    // Works on a plain rect, such as the icon's or the background's, and keeps its top left
    // corner; unlike resize, it causes no layout pass and no event.
    setRectWidth(rect, size.width());
    setRectHeight(rect, size.height());
}
