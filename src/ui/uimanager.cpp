// The UI manager's tree state, its hover/press/drag tracking and the style registry.
#include "ui/uimanager.h"

#include "core/event.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "core/resourcemanager.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "markup/qvmldocument.h"
#include "markup/qvmlexception.h"
#include "markup/qvmlnode.h"
#include "platform/platformwindow.h"
#include "stdext/string.h"
#include "ui/uilayout.h"
#include "ui/uiwidget.h"

// Keeps the widget tree and turns window input, tree changes and style files into calls on
// widgets. init() makes the root, which receives mouse and keyboard until another widget is set as
// receiver. Mouse events are offered to the collected widgets until one accepts, while the
// hovered, pressed and dragged widgets are tracked alongside. UI files take another path: style
// declarations go into m_styles, and the main widget is built recursively from a clone of its
// style merged with the node's own values.
void UIManager::init()
{
    m_rootWidget = UIWidgetPtr(new UIWidget);
    m_rootWidget->setId("root");
    m_mouseReceiver = m_rootWidget;
    m_keyboardReceiver = m_rootWidget;
}

void UIManager::terminate()
{
    // Destroyed before the members are cleared, so a widget that reports to onWidgetDestroy()
    // meanwhile still finds a root to fall back on.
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

void UIManager::resize(const Size&)
{
    // The argument is not used: the size is read from the window, and the root keeps its top left
    // corner.
    if(m_rootWidget)
        m_rootWidget->setRect(Rect(m_rootWidget->getRect().topLeft(), g_window.getSize()));
}

void UIManager::render(Fw::DrawPane drawPane)
{
    if(m_rootWidget)
        m_rootWidget->draw(m_rootWidget->getRect(), drawPane);
}

void UIManager::inputEvent(const InputEvent& event)
{
    if(!m_rootWidget)
        return;
    UIWidgetList widgets;
    switch(event.type) {
    case Fw::KeyTextInputEvent:
        m_keyboardReceiver->deliverKeyText(event.keyText);
        break;
    case Fw::KeyDownInputEvent:
        m_keyboardReceiver->deliverKeyDown(event.keyCode, event.keyboardModifiers);
        break;
    case Fw::KeyPressInputEvent:
        m_keyboardReceiver->deliverKeyPress(event.keyCode, event.keyboardModifiers, event.autoRepeatTicks);
        break;
    case Fw::KeyUpInputEvent:
        m_keyboardReceiver->deliverKeyUp(event.keyCode, event.keyboardModifiers);
        break;
    case Fw::MousePressInputEvent: {
        // A copy, because a handler called below may set another mouse receiver while this press
        // is still being delivered.
        const UIWidgetPtr receiver = m_mouseReceiver;
        if(event.mouseButton == Fw::MouseLeftButton && receiver->isVisible()) {
            UIWidgetPtr pressed = receiver->recursiveGetChildByPos(event.mousePos, false);
            // A disabled widget under the cursor makes the press land on nothing; no other widget
            // is looked for in its place.
            if(pressed && !pressed->isEnabled())
                pressed = nullptr;
            updatePressedWidget(pressed, event.mousePos);
        }
        receiver->collectMouseTargets(event.mousePos, widgets);
        for(const UIWidgetPtr& widget : widgets) {
            // Focus is offered before the press, so a widget that goes on to refuse the press has
            // still had its turn at focus.
            widget->recursiveFocus(Fw::MouseFocusReason);
            if(widget->onMousePress(event.mousePos, event.mouseButton))
                break;
        }
        break;
    }
    case Fw::MouseReleaseInputEvent: {
        bool accepted = false;
        // A drag whose onDragLeave() returns true consumes the release: no widget gets
        // onMouseRelease() and the pressed widget is not clicked.
        if(m_draggingWidget && event.mouseButton == Fw::MouseLeftButton)
            accepted = updateDraggingWidget(nullptr, event.mousePos);
        if(!accepted) {
            m_mouseReceiver->collectMouseTargets(event.mousePos, widgets);
            // The pressed widget hears the release first, even when the cursor has left it.
            if(const UIWidgetPtr pressed = m_pressedWidget) {
                // Taken out of its old place first, so it does not hear the release twice: with P
                // pressed, A, P, B becomes P, A, B.
                const auto it = std::find(widgets.begin(), widgets.end(), pressed);
                if(it != widgets.end())
                    widgets.erase(it);
                widgets.push_front(pressed);
            }
            for(const UIWidgetPtr& widget : widgets) {
                if(widget->onMouseRelease(event.mousePos, event.mouseButton))
                    break;
            }
        }
        // Comes after the release handlers, so onMouseRelease() precedes onClick(). Other buttons
        // leave the pressed widget alone.
        if(m_pressedWidget && event.mouseButton == Fw::MouseLeftButton)
            updatePressedWidget(nullptr, event.mousePos, !accepted);
        break;
    }
    case Fw::MouseMoveInputEvent: {
        if(const UIWidgetPtr pressed = m_pressedWidget) {
            if(pressed->isDraggable() && pressed != m_draggingWidget) {
                const Point delta = event.mousePos - pressed->getLastClickPosition();
                // A drag starts 4 pixels from the last click, compared as squares: (3, 2) gives 13
                // and is still a click, (0, 4) gives 16 and drags. The drag is entered at the
                // position before this move, since onDragMove() below reports the move itself.
                if(int64_t(delta.x) * delta.x + int64_t(delta.y) * delta.y >= 16)
                    updateDraggingWidget(pressed, event.mousePos - event.mouseMoved);
            }
        }
        // Done at once rather than queued, so the move handlers below already see the current
        // hovered widget.
        updateHoveredWidget(true);
        if(const UIWidgetPtr dragging = m_draggingWidget) {
            if(dragging->onDragMove(event.mousePos, event.mouseMoved))
                break;
        }
        m_mouseReceiver->collectMouseMoveTargets(widgets);
        for(const UIWidgetPtr& widget : widgets) {
            if(widget->onMouseMove(event.mousePos, event.mouseMoved))
                break;
        }
        break;
    }
    case Fw::MouseWheelInputEvent:
        // The wheel reaches what lies under the cursor even while the mouse is grabbed.
        m_rootWidget->collectMouseTargets(event.mousePos, widgets);
        for(const UIWidgetPtr& widget : widgets) {
            if(widget->onMouseWheel(event.mousePos, event.wheelDirection))
                break;
        }
        break;
    default:
        break;
    }
}

void UIManager::resetMouseReceiver()
{
    m_mouseReceiver = m_rootWidget;
}

void UIManager::resetKeyboardReceiver()
{
    m_keyboardReceiver = m_rootWidget;
}

// A widget that comes or goes under the mouse may change what is hovered.
void UIManager::onWidgetAppear(const UIWidgetPtr& widget)
{
    // Only a widget under the cursor can matter here. The update is queued, so a whole group of
    // widgets appearing together costs one search of the tree.
    if(widget->containsPoint(g_window.getMousePosition()))
        updateHoveredWidget();
}

void UIManager::onWidgetDisappear(const UIWidgetPtr& widget)
{
    onWidgetAppear(widget);
}

void UIManager::onWidgetDestroy(const UIWidgetPtr& widget)
{
    // Each role the widget still holds is given up here, otherwise later input would be delivered
    // to a destroyed widget. Hover is the exception in timing: it is recomputed by a queued event,
    // and the old pointer stays until that runs.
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
        // Further requests return early until the event runs and clears the flag.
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
    // Stored before the callbacks, so code they run sees the new widget from getHoveredWidget().
    // The local copy keeps the old one alive until it has been told.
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
    // Replaced before onClick(), so a click handler that destroys the old widget does not come
    // back here through onWidgetDestroy().
    m_pressedWidget = newWidget;
    // A click needs the release inside the widget that was pressed: pressing one button and
    // letting go over another clicks neither.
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
    // Cleared first, so a drop handler that destroys the dragged widget does not end the same drag
    // a second time.
    m_draggingWidget = nullptr;
    bool accepted = false;
    if(old) {
        UIWidgetPtr droppedWidget;
        if(searchDrop) {
            // The first widget whose onDrop() returns true becomes the target. If none does, or no
            // search was asked for, onDragLeave() receives null.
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
    // A widget that refuses onDragEnter() is not stored, so nothing is being dragged afterwards.
    if(newWidget && newWidget->onDragEnter(clickedPos)) {
        m_draggingWidget = newWidget;
        newWidget->updateState(Fw::DraggingState);
        accepted = true;
    }
    return accepted;
}

void UIManager::importStyleFromQVML(const QVMLNodePtr& styleNode)
{
    // The tag carries the whole declaration: "Panel < UIWidget" gives the name "Panel" and the
    // base "UIWidget" once trimmed.
    const std::vector<std::string> split = stdext::split<std::string>(styleNode->tag(), "<");
    if(split.size() != 2)
        throw QVMLException(styleNode.get(), "not a valid style declaration");

    std::string name = split[0];
    std::string base = split[1];
    stdext::trim(name);
    stdext::trim(base);
    bool unique = false;
    // A leading # marks the style unique. The mark is stored as a child node, so it travels with
    // the style and can be read back at the next declaration of that name.
    if(stdext::starts_with(name, "#")) {
        name = name.substr(1);
        unique = true;
        styleNode->setTag(name);
        styleNode->addChild(QVMLNode::create("__unique", "true"));
    }

    // A failed declaration must leave the registry as it was.
    const auto found = m_styles.find(name);
    const QVMLNodePtr oldStyle = found != m_styles.end() ? found->second : nullptr;
    // A plain declaration never replaces a unique style and is dropped without an error, even if
    // its base is undefined. Another declaration with # does replace it.
    if(oldStyle && !unique) {
        const QVMLNodePtr oldUnique = oldStyle->get("__unique");
        if(oldUnique && !oldUnique->isNull() && oldUnique->value<bool>())
            return;
    }

    const QVMLNodePtr originalStyle = getStyle(base);
    if(!originalStyle)
        throw stdext::exception(stdext::format("base style '%s', is not defined", base));
    // Merging into a clone leaves the base untouched. It also makes the new style a snapshot:
    // declaring the base again later does not change styles already derived from it.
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
        // Built on first request and kept, so "UIButton" yields a node whose __class is
        // "UIButton". Whether such a class exists is not checked here; a wrong name fails when the
        // widget is created.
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

bool UIManager::importStyle(const std::string& fileName)
{
    const std::string file = g_resources.guessFilePath(fileName, "qvui");
    try {
        const QVMLDocumentPtr doc = QVMLDocument::parse(file);
        // Declarations are registered one by one: if the third fails, the first two stay and the
        // result is still false.
        for(const QVMLNodePtr& styleNode : doc->children())
            importStyleFromQVML(styleNode);
        return true;
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to import UI styles from '%s': %s", file, e.what()));
        return false;
    }
}

UIWidgetPtr UIManager::loadUI(const std::string& fileName, const UIWidgetPtr& parent)
{
    const std::string file = g_resources.guessFilePath(fileName, "qvui");
    UIWidgetPtr widget;
    try {
        const QVMLDocumentPtr doc = QVMLDocument::parse(file);
        for(const QVMLNodePtr& node : doc->children()) {
            // A "<" in the tag tells a style declaration from the main widget. Nodes are handled
            // in file order, so a style has to stand before the widget that uses it.
            if(node->tag().find('<') != std::string::npos) {
                importStyleFromQVML(node);
                continue;
            }
            if(widget)
                throw stdext::exception("cannot have multiple main widgets in qvui files");
            widget = createWidgetFromQVML(node, parent);
        }
    } catch(const stdext::exception& e) {
        // A file that fails half way leaves nothing of its widgets behind.
        if(widget)
            widget->destroy();
        g_logger.error(stdext::format("failed to load UI from '%s': %s", file, e.what()));
        return nullptr;
    }
    return widget;
}

UIWidgetPtr UIManager::createWidget(const std::string& styleName, const UIWidgetPtr& parent)
{
    try {
        // A bare node with the style's name as its tag adds no values, so the widget gets the
        // style as registered.
        return createWidgetFromQVML(QVMLNode::create(styleName), parent);
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("failed to create widget from style '%s': %s", styleName, e.what()));
        return nullptr;
    }
}

UIWidgetPtr UIManager::createWidgetFromQVML(const QVMLNodePtr& widgetNode, const UIWidgetPtr& parent)
{
    return createWidgetFromQVML(widgetNode, parent, 0);
}

namespace {

// Deeper nesting is a malformed file, and each level costs native stack.
constexpr int maxWidgetDepth = 1024;

} // namespace

UIWidgetPtr UIManager::createWidgetFromQVML(const QVMLNodePtr& widgetNode, const UIWidgetPtr& parent, int depth)
{
    // Depth counts from 0, so 1024 levels pass. The limit also stops a style that contains itself
    // as a child, which would otherwise recurse without end.
    if(depth >= maxWidgetDepth)
        throw stdext::exception(stdext::format("widgets nested deeper than %d levels", maxWidgetDepth));

    const QVMLNodePtr originalStyle = getStyle(widgetNode->tag());
    if(!originalStyle)
        throw stdext::exception(stdext::format("'%s' is not a defined style", widgetNode->tag()));

    // The node's own values are merged into the copy; its child widget nodes are built from the node
    // itself, so a file's subtree is never copied into the style only to be taken out again.
    const QVMLNodePtr styleNode = originalStyle->clone();
    const QVMLNodePtr values = QVMLNode::create(widgetNode->tag());
    values->setSource(widgetNode->source());
    QVMLNodeList childNodes;
    for(const QVMLNodePtr& childNode : widgetNode->children()) {
        // Unique nodes are treated as values of this widget, the rest as child widgets to build.
        if(childNode->isUnique())
            values->addChild(childNode);
        else
            childNodes.push_back(childNode);
    }
    styleNode->merge(values);
    const std::string widgetType = styleNode->at("__class")->value<std::string>();

    // The widget comes from the class's script constructor.
    UIWidgetPtr widget;
    g_lua.getGlobalField(widgetType, "create");
    // Without a create field the widget stays null and the exception below reports it; the nil is
    // popped to keep the Lua stack level.
    if(g_lua.isNil()) {
        g_lua.pop();
    } else {
        const int results = g_lua.protectedCall(0, 1);
        castLuaValue(-1, widget);
        g_lua.pop(results);
    }

    if(parent)
        parent->addChild(widget);
    if(!widget)
        throw stdext::exception(stdext::format("unable to create widget of type '%s'", widgetType));

    try {
        // The order is visible to scripts: onCreate runs before style and children, onSetup after
        // both. A child is finished before its parent, so its onSetup comes first.
        widget->callLuaField("onCreate");
        widget->setStyleFromNode(styleNode);
        buildChildrenFromQVML(widget, styleNode, childNodes, depth);
        widget->callLuaField("onSetup");
    } catch(const stdext::exception&) {
        // Nothing half built stays: the children made so far go with it.
        widget->destroy();
        throw;
    }
    return widget;
}

void UIManager::buildChildrenFromQVML(const UIWidgetPtr& widget, const QVMLNodePtr& styleNode,
                                      const QVMLNodeList& childNodes, int depth)
{
    // The layout's passes wait until every child is in and anchored: one pass then, not one per child
    // and per anchor. The first child brings the layout when the style gave none.
    struct HeldLayout {
        UILayoutPtr layout;
        ~HeldLayout()
        {
            // Does its work when building a child throws; without it the layout would stay
            // disabled. The normal path clears the pointer after enabling, so the count is lowered
            // once.
            if(layout)
                layout->enableUpdates();
        }
    } held;
    const auto build = [&](const QVMLNodePtr& childNode) {
        // Asked again before each child until a layout turns up, then held just once however many
        // children follow.
        if(!held.layout && (held.layout = widget->getLayout()))
            held.layout->disableUpdates();
        createWidgetFromQVML(childNode, widget, depth + 1);
    };
    // The style's own child widgets come first, then the node's; the style node keeps only values.
    bool styleChildren = false;
    for(const QVMLNodePtr& childNode : styleNode->children()) {
        if(!childNode->isUnique()) {
            build(childNode);
            styleChildren = true;
        }
    }
    if(styleChildren) {
        for(const QVMLNodePtr& childNode : styleNode->children()) {
            if(!childNode->isUnique())
                styleNode->removeChild(childNode);
        }
    }
    for(const QVMLNodePtr& childNode : childNodes)
        build(childNode);
    if(!held.layout)
        return;
    // Requests made while disabled were dropped, not remembered, so the pass has to be asked for
    // explicitly. The layout is read again because building the children may have given the widget
    // a different one.
    held.layout->enableUpdates();
    held.layout = nullptr;
    if(const UILayoutPtr layout = widget->getLayout())
        layout->update();
}
