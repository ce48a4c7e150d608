// Widget states, focus among siblings and locked (modal) children.
#include "ui/uiwidget.h"

#include <algorithm>

#include "core/logger.h"
#include "ui/uimanager.h"

namespace {

// updateStates goes through this table in order, and updateState ignores a state that is not in
// it. A new computed state needs an entry here and a case in computeState; without the case its
// bit just keeps its old value.
constexpr Fw::WidgetState allStates[] = {Fw::ActiveState,   Fw::FocusState,   Fw::HoverState,     Fw::PressedState,
                                         Fw::DisabledState, Fw::CheckedState, Fw::OnState,        Fw::FirstState,
                                         Fw::MiddleState,   Fw::LastState,    Fw::AlternateState, Fw::DraggingState,
                                         Fw::HiddenState};

} // namespace

// Reads the bit stored by the last update or setter; nothing is worked out here, so a change in
// the tree shows only after updateState has run.
bool UIWidget::hasState(Fw::WidgetState state) const
{
    if(state == Fw::InvalidState)
        return false;
    return (m_states & state) != 0;
}

// Works a state out from flags, focus pointers and the manager without storing it; updateState
// compares the result with the stored bit.
bool UIWidget::computeState(Fw::WidgetState state) const
{
    switch(state) {
    case Fw::ActiveState: {
        // Active needs an unbroken chain: this widget and its ancestors are all enabled, and each
        // one that has a parent is that parent's focused child. The root needs only to be enabled.
        for(const UIWidget* w = this; w; w = w->m_parent.get()) {
            if(!w->m_enabled || (w->m_parent && w->m_parent->m_focusedChild.get() != w))
                return false;
        }
        return true;
    }
    case Fw::FocusState:
        return m_parent && m_parent->m_focusedChild.get() == this;
    case Fw::DisabledState:
        // One disabled ancestor is enough, whatever the widget's own flag says. Hidden below works
        // the same way.
        for(const UIWidget* w = this; w; w = w->m_parent.get()) {
            if(!w->m_enabled)
                return true;
        }
        return false;
    case Fw::HiddenState:
        for(const UIWidget* w = this; w; w = w->m_parent.get()) {
            if(!w->m_visible)
                return true;
        }
        return false;
    case Fw::FirstState:
        return m_parent && m_parent->getFirstChild().get() == this;
    case Fw::LastState:
        return m_parent && m_parent->getLastChild().get() == this;
    case Fw::MiddleState:
        // An only child is both first and last, so it is not a middle one; of three children only
        // the second is.
        return m_parent && m_parent->getFirstChild().get() != this && m_parent->getLastChild().get() != this;
    case Fw::AlternateState:
        // Parity of the index decides, so adding or removing a sibling flips the ones after it;
        // updatePositionStates refreshes them.
        return m_parent && m_parent->getChildIndex(UIWidgetPtr(const_cast<UIWidget*>(this))) % 2 == 1;
    case Fw::HoverState:
        return g_ui.getHoveredWidget().get() == this && !isDisabled();
    case Fw::PressedState:
        return g_ui.getPressedWidget().get() == this;
    case Fw::DraggingState:
        return g_ui.getDraggingWidget().get() == this;
    default:
        // Checked and on keep what their setters made them.
        return (m_states & state) != 0;
    }
}

// Brings one stored bit in line with computeState and, on a change, restyles the widget and tells
// whoever depends on it. Checked and on are left out, as their setters own those bits.
void UIWidget::updateState(Fw::WidgetState state)
{
    if(m_destroyed || state == Fw::InvalidState || state == Fw::CheckedState || state == Fw::OnState)
        return;
    if(std::find(std::begin(allStates), std::end(allStates), state) == std::end(allStates))
        return;
    // Style changes and handlers run from here on may release the widget.
    const UIWidgetPtr keep = self();
    const bool newValue = computeState(state);
    const bool oldValue = (m_states & state) != 0;
    // The copy guards against handlers editing the list; an empty list is not copied, as even that allocates.
    if(newValue != oldValue && !m_children.empty() &&
       (state == Fw::ActiveState || state == Fw::DisabledState || state == Fw::HiddenState)) {
        // These three states depend on the ancestors, so the change spreads downward. The children
        // may go before this widget's own bit is written, because computeState reads the
        // ancestors' flags and focus pointers, not their bits. A child whose value does not change
        // ends the spread there: below a child hidden by its own flag the subtree is hidden
        // already.
        const UIWidgetList children = m_children;
        for(const UIWidgetPtr& child : children)
            child->updateState(state);
    }
    if(newValue == oldValue)
        return;
    if(newValue)
        m_states |= state;
    else
        m_states &= ~state;
    updateStyle();
    // Disabled, the widget kept its hover bit; enabled again, the manager decides whether it is hovered.
    if(state == Fw::DisabledState && !newValue && (m_states & Fw::HoverState))
        g_ui.updateHoveredWidget();
    // The state says hidden while the handler expects visible, hence the negation.
    if(state == Fw::HiddenState)
        onVisibilityChange(!newValue);
}

void UIWidget::updateStates()
{
    if(m_destroyed)
        return;
    for(Fw::WidgetState state : allStates)
        updateState(state);
}

// One insertion or removal can change the first, last, middle and alternate states of several
// siblings, so the whole list is refreshed. The copy keeps the loop valid and the children alive
// meanwhile.
void UIWidget::updatePositionStates()
{
    if(m_destroyed || m_children.empty())
        return;
    const UIWidgetList children = m_children;
    for(const UIWidgetPtr& child : children) {
        child->updateState(Fw::FirstState);
        child->updateState(Fw::MiddleState);
        child->updateState(Fw::LastState);
        child->updateState(Fw::AlternateState);
    }
}

void UIWidget::setEnabledFlag(bool enabled)
{
    if(enabled == m_enabled)
        return;
    // The flag must change first, because computeState reads it for both states below.
    m_enabled = enabled;
    updateState(Fw::DisabledState);
    updateState(Fw::ActiveState);
}

void UIWidget::setEnabled(bool enabled)
{
    // While the parent holds a lock the flag it had before is what the script changes; a sibling of
    // the lock stays disabled until the lock goes.
    if(m_enabledBeforeLock) {
        // If A is locked and a script enables its sibling B, just the saved flag of B becomes
        // true; unlockChild applies it when the last lock goes. The child at the front of the
        // locks takes the change at once as well.
        m_enabledBeforeLock = enabled;
        if(!m_parent || m_parent->m_lockedChildren.empty() || m_parent->m_lockedChildren.front().get() != this)
            return;
    }
    setEnabledFlag(enabled);
}

void UIWidget::setVisible(bool visible)
{
    if(visible == m_visible)
        return;
    const UIWidgetPtr keep = self();
    m_visible = visible;
    if(!visible && isFocused() && m_parent) {
        const UIWidgetPtr parent = m_parent;
        // A hidden widget hands its focus to a sibling before it. When no sibling can take it, the
        // focus stays where it is.
        parent->focusPreviousChild(Fw::ActiveFocusReason, true);
    }
    updateParentLayout();
    updateState(Fw::ActiveState);
    // This step calls onVisibilityChange, if the widget's effective visibility changed; under a
    // hidden parent it does not. The manager is told afterwards in both cases.
    updateState(Fw::HiddenState);
    if(visible)
        g_ui.onWidgetAppear(keep);
    else
        g_ui.onWidgetDisappear(keep);
}

void UIWidget::setFocusable(bool focusable)
{
    if(focusable == m_focusable)
        return;
    const UIWidgetPtr keep = self();
    m_focusable = focusable;
    if(!m_parent)
        return;
    const UIWidgetPtr parent = m_parent;
    // A widget that becomes focusable takes the focus if the parent has none and its policy allows
    // it; one that stops being focusable passes the focus on.
    if(focusable && !parent->getFocusedChild() && parent->getAutoFocusPolicy() != Fw::AutoFocusNone)
        focus();
    else if(!focusable && isFocused())
        parent->focusPreviousChild(Fw::ActiveFocusReason, true);
}

void UIWidget::setChecked(bool checked)
{
    const int32_t old = m_states;
    m_states = checked ? (m_states | Fw::CheckedState) : (m_states & ~Fw::CheckedState);
    // Setting the same value again ends here, so an onCheckChange handler may repeat it without
    // calling itself forever. The bit is stored before the callback, which thus reads the new
    // state.
    if(old == m_states)
        return;
    const UIWidgetPtr keep = self();
    updateStyle();
    callLuaField("onCheckChange", checked);
}

// Unlike setChecked, this restyles the widget without calling a script field.
void UIWidget::setOn(bool on)
{
    const int32_t old = m_states;
    m_states = on ? (m_states | Fw::OnState) : (m_states & ~Fw::OnState);
    if(old != m_states)
        updateStyle();
}

// The focus is kept by the parent in m_focusedChild, so the request goes there. The local pointer
// holds the parent while handlers run, even if one of them detaches this widget.
void UIWidget::focus()
{
    if(m_destroyed || !m_focusable || !m_parent)
        return;
    const UIWidgetPtr parent = m_parent;
    parent->focusChild(self(), Fw::ActiveFocusReason);
}

// Null clears the focus. The child that gains it is updated and told before the one that loses it,
// so during the first onFocusChange the old child can still carry its focus bit.
void UIWidget::focusChild(const UIWidgetPtr& child, Fw::FocusReason reason)
{
    if(m_destroyed || child == m_focusedChild)
        return;
    if(child && !hasChild(child)) {
        g_logger.error("attempt to focus an unknown child in a UIWidget");
        return;
    }
    const UIWidgetPtr keep = self();
    // The parameter is a reference, perhaps to a pointer that a handler overwrites; the copies
    // keep both children alive to the end.
    const UIWidgetPtr focused = child;
    const UIWidgetPtr old = m_focusedChild;
    // This comes before any updateState, because computeState reads it for the focus and active
    // states.
    m_focusedChild = focused;
    if(focused) {
        focused->setLastFocusReason(reason);
        focused->updateState(Fw::FocusState);
        focused->updateState(Fw::ActiveState);
        focused->onFocusChange(true, reason);
    }
    if(old) {
        old->setLastFocusReason(reason);
        old->updateState(Fw::FocusState);
        old->updateState(Fw::ActiveState);
        old->onFocusChange(false, reason);
    }
    onChildFocusChange(focused, old, reason);
}

void UIWidget::focusNextChild(Fw::FocusReason reason, bool rotate)
{
    if(m_destroyed)
        return;
    focusNextIn(m_children, reason, rotate);
}

void UIWidget::focusPreviousChild(Fw::FocusReason reason, bool rotate)
{
    if(m_destroyed)
        return;
    // Walking the reversed list forward goes backward through the children. With A, B, C, D and C
    // focused the candidates are B, A and, when rotating, D.
    focusNextIn(UIWidgetList(m_children.rbegin(), m_children.rend()), reason, rotate);
}

// The walk starts after the focused child (at the first one when none is) and, rotating, comes round to it.
void UIWidget::focusNextIn(const UIWidgetList& order, Fw::FocusReason reason, bool rotate)
{
    // A copy: focusing runs scripts, which may change the children.
    const UIWidgetList children = order;
    UIWidgetList candidates;
    auto focused = std::find(children.begin(), children.end(), m_focusedChild);
    if(focused == children.end() || !m_focusedChild) {
        candidates = children;
    } else {
        candidates.insert(candidates.end(), focused + 1, children.end());
        if(rotate)
            candidates.insert(candidates.end(), children.begin(), focused);
    }
    // The first child that can take the focus gets it; if none can, the focus is left alone.
    for(const UIWidgetPtr& child : candidates) {
        if(child->isFocusable() && child->isExplicitlyEnabled() && !child->isHidden()) {
            if(child != m_focusedChild)
                focusChild(child, reason);
            return;
        }
    }
}

// Makes each focusable widget on the way up the focused child of its parent, so that the path from
// the root leads here. A widget that cannot be focused is skipped, but the climb goes on.
void UIWidget::recursiveFocus(Fw::FocusReason reason)
{
    if(m_destroyed || !m_parent)
        return;
    const UIWidgetPtr parent = m_parent;
    if(m_focusable)
        parent->focusChild(self(), reason);
    parent->recursiveFocus(reason);
}

bool UIWidget::isChildLocked(const UIWidgetPtr& child) const
{
    return std::find(m_lockedChildren.begin(), m_lockedChildren.end(), child) != m_lockedChildren.end();
}

// The front of m_lockedChildren is the lock in force; the others wait behind it. Locking A and
// then B leaves only B enabled, unlocking B gives A its turn, and unlocking A restores the saved
// flags.
void UIWidget::lockChild(const UIWidgetPtr& child)
{
    if(m_destroyed || !child)
        return;
    if(!hasChild(child)) {
        g_logger.logWithLocation(Fw::LogError, "cannot find child", __PRETTY_FUNCTION__);
        return;
    }
    const UIWidgetPtr keep = self();
    const UIWidgetPtr locked = child;
    // Locking a child again moves it to the front. If it was the only lock, this unlock restores
    // the saved flags, so those saved below are the children's own and not those set by the lock.
    if(isChildLocked(locked))
        unlockChild(locked);
    const UIWidgetList children = m_children;
    // The first lock keeps each child's own flag for the moment the last lock goes.
    if(m_lockedChildren.empty()) {
        for(const UIWidgetPtr& c : children)
            c->m_enabledBeforeLock = c->m_enabled;
    }
    m_lockedChildren.insert(m_lockedChildren.begin(), locked);
    for(const UIWidgetPtr& c : children) {
        // The handlers of an earlier child may have removed this one, so membership is asked again
        // each time.
        if(hasChild(c))
            c->setEnabledFlag(c == locked);
    }
    if(locked->isFocusable())
        focusChild(locked, Fw::ActiveFocusReason);
}

// A lock that waits behind the front can be removed too; the front stays in force then and the
// flags remain as they are.
void UIWidget::unlockChild(const UIWidgetPtr& child)
{
    if(m_destroyed || !child)
        return;
    if(!hasChild(child)) {
        g_logger.logWithLocation(Fw::LogError, "cannot find child", __PRETTY_FUNCTION__);
        return;
    }
    auto it = std::find(m_lockedChildren.begin(), m_lockedChildren.end(), child);
    if(it == m_lockedChildren.end())
        return;
    const UIWidgetPtr keep = self();
    m_lockedChildren.erase(it);
    const UIWidgetPtr newLock = m_lockedChildren.empty() ? nullptr : m_lockedChildren.front();
    const UIWidgetList children = m_children;
    for(const UIWidgetPtr& c : children) {
        if(!hasChild(c))
            continue;
        if(newLock) {
            c->setEnabledFlag(c == newLock);
        } else {
            // A child that came during the lock has no saved flag and ends enabled.
            const bool enabled = c->m_enabledBeforeLock.value_or(true);
            // Cleared before the flag is applied, so that a handler calling setEnabled on this
            // child changes the real flag and not a saved one.
            c->m_enabledBeforeLock.reset();
            c->setEnabledFlag(enabled);
        }
    }
    if(newLock && newLock->isFocusable())
        focusChild(newLock, Fw::ActiveFocusReason);
}

// Locks are kept by the parent, so both calls pass this widget on to it.
void UIWidget::lock()
{
    forwardToParent(&UIWidget::lockChild);
}

void UIWidget::unlock()
{
    forwardToParent(&UIWidget::unlockChild);
}
