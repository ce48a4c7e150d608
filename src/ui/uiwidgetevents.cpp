// Widget event slots and their script fields, clicks, mouse and keyboard grabs, and key delivery.
#include "ui/uiwidget.h"

#include <vector>

#include "ui/uimanager.h"

namespace {

// The longest wait between two left presses that still makes a double click.
constexpr int64_t doubleClickMillis = 200;

} // namespace

// Wrapped text depends on the size alone, so a mere move does not lay it out again. The script
// field is called after the children were fitted and therefore sees their new places.
void UIWidget::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    if(m_textWrap && oldRect.size() != newRect.size())
        updateText();
    // Free-placed children stay inside the new padding rect; anchored ones are the layout's. The list is
    // copied only when there is one: an empty copy still allocates.
    if(!m_children.empty()) {
        const UIWidgetList children = m_children;
        for(const UIWidgetPtr& child : children) {
            if(!child->isAnchored() && !child->isHidden())
                child->bindRectToParent();
        }
    }
    callLuaField("onGeometryChange", oldRect, newRect);
    g_ui.requestRepaint();
}

void UIWidget::onFocusChange(bool focused, Fw::FocusReason reason)
{
    callLuaField("onFocusChange", focused, reason);
}

void UIWidget::onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild,
                                  Fw::FocusReason reason)
{
    callLuaField("onChildFocusChange", focusedChild, unfocusedChild, reason);
}

void UIWidget::onVisibilityChange(bool visible)
{
    // onGeometryChange passes over hidden children, so a free-placed widget may have missed
    // changes of its parent; it is fitted again here, before the script hears of the change.
    if(!isAnchored())
        bindRectToParent();
    callLuaField("onVisibilityChange", visible);
}

void UIWidget::onLayoutUpdate()
{
    callLuaField("onLayoutUpdate");
}

void UIWidget::onHoverChange(bool hovered)
{
    callLuaField("onHoverChange", hovered);
}

bool UIWidget::onDragEnter(const Point& mousePos)
{
    return callLuaField<bool>("onDragEnter", mousePos);
}

bool UIWidget::onDragLeave(UIWidgetPtr droppedWidget, const Point& mousePos)
{
    return callLuaField<bool>("onDragLeave", droppedWidget, mousePos);
}

bool UIWidget::onDragMove(const Point& mousePos, const Point& mouseMoved)
{
    return callLuaField<bool>("onDragMove", mousePos, mouseMoved);
}

bool UIWidget::onDrop(UIWidgetPtr draggedWidget, const Point& mousePos)
{
    return callLuaField<bool>("onDrop", draggedWidget, mousePos);
}

bool UIWidget::onKeyText(const std::string& keyText)
{
    return callLuaField<bool>("onKeyText", keyText);
}

bool UIWidget::onKeyDown(uint8_t keyCode, int keyboardModifiers)
{
    // uint8_t is a character type in C++; the cast hands the script a plain number.
    return callLuaField<bool>("onKeyDown", static_cast<int>(keyCode), keyboardModifiers);
}

bool UIWidget::onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    return callLuaField<bool>("onKeyPress", static_cast<int>(keyCode), keyboardModifiers, autoRepeatTicks);
}

bool UIWidget::onKeyUp(uint8_t keyCode, int keyboardModifiers)
{
    return callLuaField<bool>("onKeyUp", static_cast<int>(keyCode), keyboardModifiers);
}

// Double clicks are found here, from the time between left presses. A press 150 ms after the first
// calls onDoubleClick; one after 300 ms restarts the timer and counts as a first press again.
// Exactly 200 ms still makes a double click.
bool UIWidget::onMousePress(const Point& mousePos, Fw::MouseButton button)
{
    if(button == Fw::MouseLeftButton) {
        if(m_clickTimer.isStopped() || m_clickTimer.elapsedMillis() > doubleClickMillis) {
            m_clickTimer.restart();
        } else {
            // A handled double click ends the press: the script's onMousePress is not called and
            // m_lastClickPosition keeps the earlier point.
            if(onDoubleClick(mousePos))
                return true;
            // Unhandled: a third quick press starts a new timing.
            m_clickTimer.stop();
        }
        m_lastClickPosition = mousePos;
    }
    return callLuaField<bool>("onMousePress", mousePos, static_cast<int>(button));
}

bool UIWidget::onMouseRelease(const Point& mousePos, Fw::MouseButton button)
{
    return callLuaField<bool>("onMouseRelease", mousePos, static_cast<int>(button));
}

bool UIWidget::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    return callLuaField<bool>("onMouseMove", mousePos, mouseMoved);
}

bool UIWidget::onMouseWheel(const Point& mousePos, Fw::MouseWheelDirection direction)
{
    return callLuaField<bool>("onMouseWheel", mousePos, static_cast<int>(direction));
}

bool UIWidget::onClick(const Point& mousePos)
{
    return callLuaField<bool>("onClick", mousePos);
}

bool UIWidget::onDoubleClick(const Point& mousePos)
{
    return callLuaField<bool>("onDoubleClick", mousePos);
}

// A destroyed widget is refused, so that the manager does not end up sending input to it.
void UIWidget::grabMouse()
{
    if(m_destroyed)
        return;
    g_ui.setMouseReceiver(self());
}

void UIWidget::ungrabMouse()
{
    // Another widget may have grabbed the mouse since; releasing it without this test would take
    // the grab away from that one.
    if(g_ui.getMouseReceiver().get() == this)
        g_ui.resetMouseReceiver();
}

void UIWidget::grabKeyboard()
{
    if(m_destroyed)
        return;
    g_ui.setKeyboardReceiver(self());
}

void UIWidget::ungrabKeyboard()
{
    // As with the mouse, a late release must not end a grab that now belongs to another widget.
    if(g_ui.getKeyboardReceiver().get() == this)
        g_ui.resetKeyboardReceiver();
}

// Gathers the focused children first, then offers them the key one by one until one reports it
// handled. False means that none did, or that there was none, and lets the caller try its own
// handler.
template<typename Deliver>
bool UIWidget::deliverToFocusedChildren(const Deliver& deliver)
{
    // Copies, so that handlers may change the tree; the vector stays empty (and unallocated) unless
    // the tree holds more than one focused child.
    UIWidgetPtr first;
    std::vector<UIWidgetPtr> others;
    for(const UIWidgetPtr& child : m_children) {
        // Only the child's own enabled and visible flags are asked, which is enough because the
        // walk comes down from the parents. The choice is made before the first handler runs.
        if(!child->isExplicitlyEnabled() || !child->isExplicitlyVisible() || !child->isFocused())
            continue;
        if(!first)
            first = child;
        else
            others.push_back(child);
    }
    if(first && deliver(first))
        return true;
    for(const UIWidgetPtr& child : others) {
        if(deliver(child))
            return true;
    }
    return false;
}

// Keys go down the focus chain first and bubble back up. With a window, a panel and a text field
// focused in turn, the field's handler is asked first, then the panel's, then the window's; the
// first true stops it.
bool UIWidget::deliverKeyText(const std::string& keyText)
{
    // A handler below may drop the last reference to this widget, which still has to run its own
    // handler afterwards.
    const UIWidgetPtr keep = self();
    if(deliverToFocusedChildren([&](const UIWidgetPtr& child) { return child->deliverKeyText(keyText); }))
        return true;
    return onKeyText(keyText);
}

bool UIWidget::deliverKeyDown(uint8_t keyCode, int keyboardModifiers)
{
    const UIWidgetPtr keep = self();
    if(deliverToFocusedChildren(
           [&](const UIWidgetPtr& child) { return child->deliverKeyDown(keyCode, keyboardModifiers); }))
        return true;
    return onKeyDown(keyCode, keyboardModifiers);
}

// The delay is tested after the children had their turn, so it holds back this widget's handler
// alone. At 300 ticks a widget with a delay of 500 returns false, and its parent with a delay of
// 200 can still take the repeat.
bool UIWidget::deliverKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    const UIWidgetPtr keep = self();
    if(deliverToFocusedChildren([&](const UIWidgetPtr& child) {
           return child->deliverKeyPress(keyCode, keyboardModifiers, autoRepeatTicks);
       }))
        return true;
    // Each widget waits its own delay before it sees repeats; the first press (0 ticks) always passes.
    if(autoRepeatTicks != 0 && autoRepeatTicks < m_autoRepeatDelay)
        return false;
    return onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks);
}

// A release follows the focus of the moment, not the path of the press: if the focus moved while
// the key was down, another widget gets the release.
bool UIWidget::deliverKeyUp(uint8_t keyCode, int keyboardModifiers)
{
    const UIWidgetPtr keep = self();
    if(deliverToFocusedChildren(
           [&](const UIWidgetPtr& child) { return child->deliverKeyUp(keyCode, keyboardModifiers); }))
        return true;
    return onKeyUp(keyCode, keyboardModifiers);
}
