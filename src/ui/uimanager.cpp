// The UI manager's tree state, its hover/press/drag tracking and the style registry.
#include "ui/uimanager.h"

#include "core/event.h"
#include "core/eventdispatcher.h"
#include "markup/qvmlexception.h"
#include "markup/qvmlnode.h"
#include "platform/platformwindow.h"
#include "stdext/string.h"
#include "ui/uiwidget.h"

void UIManager::init()
{
    m_rootWidget = UIWidgetPtr(new UIWidget);
    m_rootWidget->setId("root");
    m_mouseReceiver = m_rootWidget;
    m_keyboardReceiver = m_rootWidget;
}

void UIManager::terminate()
{
    if(m_rootWidget)
        m_rootWidget->destroy();
    m_mouseReceiver = nullptr;
    m_keyboardReceiver = nullptr;
    m_rootWidget = nullptr;
    m_draggingWidget = nullptr;
    m_hoveredWidget = nullptr;
    m_pressedWidget = nullptr;
    m_styles.clear();
}

void UIManager::resetMouseReceiver()
{
    m_mouseReceiver = m_rootWidget;
}

void UIManager::resetKeyboardReceiver()
{
    m_keyboardReceiver = m_rootWidget;
}

void UIManager::onWidgetAppear(const UIWidgetPtr& widget)
{
    if(widget->containsPoint(g_window.getMousePosition()))
        updateHoveredWidget();
}

void UIManager::onWidgetDisappear(const UIWidgetPtr& widget)
{
    if(widget->containsPoint(g_window.getMousePosition()))
        updateHoveredWidget();
}

void UIManager::onWidgetDestroy(const UIWidgetPtr& widget)
{
    if(m_keyboardReceiver == widget)
        resetKeyboardReceiver();
    if(m_mouseReceiver == widget)
        resetMouseReceiver();
    if(m_hoveredWidget == widget)
        updateHoveredWidget();
    // A widget destroyed while pressed is not clicked.
    if(m_pressedWidget == widget)
        updatePressedWidget(nullptr, Point(), false);
    if(m_draggingWidget == widget)
        updateDraggingWidget(nullptr, Point(), false);
}

void UIManager::updateHoveredWidget(bool now)
{
    if(!now) {
        if(m_hoverUpdateScheduled)
            return;
        m_hoverUpdateScheduled = true;
        g_dispatcher.addEvent([this] { updateHoveredWidget(true); });
        return;
    }
    // Cleared first: a request that ran before the root existed must not block every later one.
    m_hoverUpdateScheduled = false;
    if(!m_rootWidget)
        return;
    UIWidgetPtr hovered = m_rootWidget->recursiveGetChildByPos(g_window.getMousePosition(), false);
    if(hovered && !hovered->isEnabled())
        hovered = nullptr;
    if(hovered == m_hoveredWidget)
        return;
    const UIWidgetPtr old = m_hoveredWidget;
    m_hoveredWidget = hovered;
    if(old) {
        old->updateState(Fw::HoverState);
        old->onHoverChange(false);
    }
    if(hovered) {
        hovered->updateState(Fw::HoverState);
        hovered->onHoverChange(true);
    }
}

void UIManager::updatePressedWidget(const UIWidgetPtr& newWidget, const Point& clickedPos, bool fireClicks)
{
    const UIWidgetPtr old = m_pressedWidget;
    m_pressedWidget = newWidget;
    if(fireClicks && old && old->isEnabled() && old->containsPoint(clickedPos))
        old->onClick(clickedPos);
    if(newWidget)
        newWidget->updateState(Fw::PressedState);
    // The old widget loses its pressed bit on every release, not only when another takes its place.
    if(old && old != newWidget)
        old->updateState(Fw::PressedState);
}

bool UIManager::updateDraggingWidget(const UIWidgetPtr& newWidget, const Point& clickedPos, bool searchDrop)
{
    const UIWidgetPtr old = m_draggingWidget;
    m_draggingWidget = nullptr;
    bool accepted = false;
    if(old) {
        UIWidgetPtr droppedWidget;
        if(searchDrop) {
            for(const UIWidgetPtr& widget : m_rootWidget->recursiveGetChildrenByPos(clickedPos)) {
                if(widget->onDrop(old, clickedPos)) {
                    droppedWidget = widget;
                    break;
                }
            }
        }
        accepted = old->onDragLeave(droppedWidget, clickedPos);
        old->updateState(Fw::DraggingState);
    }
    if(newWidget && newWidget->onDragEnter(clickedPos)) {
        m_draggingWidget = newWidget;
        newWidget->updateState(Fw::DraggingState);
        accepted = true;
    }
    return accepted;
}

void UIManager::importStyleFromQVML(const QVMLNodePtr& styleNode)
{
    const std::vector<std::string> split = stdext::split<std::string>(styleNode->tag(), "<");
    if(split.size() != 2)
        throw QVMLException(styleNode.get(), "not a valid style declaration");

    std::string name = split[0];
    std::string base = split[1];
    stdext::trim(name);
    stdext::trim(base);
    bool unique = false;
    if(stdext::starts_with(name, "#")) {
        name = name.substr(1);
        unique = true;
        styleNode->setTag(name);
        styleNode->addChild(QVMLNode::create("__unique", "true"));
    }

    // A failed declaration must leave the registry as it was.
    const auto found = m_styles.find(name);
    const QVMLNodePtr oldStyle = found != m_styles.end() ? found->second : nullptr;
    if(oldStyle && !unique) {
        const QVMLNodePtr oldUnique = oldStyle->get("__unique");
        if(oldUnique && !oldUnique->isNull() && oldUnique->value<bool>())
            return;
    }

    const QVMLNodePtr originalStyle = getStyle(base);
    if(!originalStyle)
        throw stdext::exception(stdext::format("base style '%s', is not defined", base));
    const QVMLNodePtr style = originalStyle->clone();
    style->merge(styleNode);
    style->setTag(name);
    m_styles[name] = style;
}

QVMLNodePtr UIManager::getStyle(const std::string& styleName)
{
    const auto it = m_styles.find(styleName);
    if(it != m_styles.end())
        return it->second;

    // Every widget class is a style of its own without being declared.
    if(stdext::starts_with(styleName, "UI")) {
        const QVMLNodePtr node = QVMLNode::create(styleName);
        node->addChild(QVMLNode::create("__class", styleName));
        m_styles[styleName] = node;
        return node;
    }
    return nullptr;
}

std::string UIManager::getStyleClass(const std::string& styleName)
{
    const QVMLNodePtr style = getStyle(styleName);
    if(style && style->get("__class"))
        return style->valueAt<std::string>("__class");
    return std::string();
}
