// The UI manager: the root of the widget tree, the mouse and keyboard receivers, hover/press/drag tracking, styles.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "markup/qvmlnode.h"
#include "platform/inputevent.h"
#include "stdext/point.h"
#include "stdext/size.h"
#include "ui/uiwidget.h"

class UIManager {
public:
    void init();
    void terminate();

    // The frame hands down how a widget asks for the next frame to be drawn.
    void setRepaintRequest(std::function<void()> request) { m_repaintRequest = std::move(request); }
    void requestRepaint() const
    {
        if(m_repaintRequest)
            m_repaintRequest();
    }

    // The frame's calls: the root follows the window, input is routed to widgets.
    void resize(const Size& size);
    void render(Fw::DrawPane drawPane);
    void inputEvent(const InputEvent& event);

    // Styles and UI files ("qvui"); failures are logged and answered with false or null.
    bool importStyle(const std::string& fileName);
    UIWidgetPtr loadUI(const std::string& fileName, const UIWidgetPtr& parent);
    UIWidgetPtr displayUI(const std::string& fileName) { return loadUI(fileName, m_rootWidget); }
    UIWidgetPtr createWidget(const std::string& styleName, const UIWidgetPtr& parent);
    // Errors go to the caller; nothing it made is left behind.
    UIWidgetPtr createWidgetFromQVML(const QVMLNodePtr& widgetNode, const UIWidgetPtr& parent);

    // Hooks the widgets call as the tree changes.
    void onWidgetAppear(const UIWidgetPtr& widget);
    void onWidgetDisappear(const UIWidgetPtr& widget);
    void onWidgetDestroy(const UIWidgetPtr& widget);

    // now = false queues one coalesced update on the dispatcher.
    void updateHoveredWidget(bool now = false);
    void updatePressedWidget(const UIWidgetPtr& newWidget, const Point& clickedPos = Point(), bool fireClicks = true);
    // Without searchDrop the dragged widget leaves with no drop target; a drop at (0, 0) is still a drop.
    bool updateDraggingWidget(const UIWidgetPtr& newWidget, const Point& clickedPos = Point(), bool searchDrop = true);

    void setMouseReceiver(const UIWidgetPtr& widget) { m_mouseReceiver = widget; }
    void setKeyboardReceiver(const UIWidgetPtr& widget) { m_keyboardReceiver = widget; }
    void resetMouseReceiver();
    void resetKeyboardReceiver();

    // Styles
    void importStyleFromQVML(const QVMLNodePtr& styleNode);
    QVMLNodePtr getStyle(const std::string& styleName);
    std::string getStyleClass(const std::string& styleName);
    void clearStyles() { m_styles.clear(); }

    const UIWidgetPtr& getRootWidget() const { return m_rootWidget; }
    const UIWidgetPtr& getMouseReceiver() const { return m_mouseReceiver; }
    const UIWidgetPtr& getKeyboardReceiver() const { return m_keyboardReceiver; }
    const UIWidgetPtr& getDraggingWidget() const { return m_draggingWidget; }
    const UIWidgetPtr& getHoveredWidget() const { return m_hoveredWidget; }
    const UIWidgetPtr& getPressedWidget() const { return m_pressedWidget; }
    bool isMouseGrabbed() const { return m_mouseReceiver != m_rootWidget; }
    bool isKeyboardGrabbed() const { return m_keyboardReceiver != m_rootWidget; }
    void setDebugBoxesDrawing(bool enabled) { m_drawDebugBoxes = enabled; }
    bool isDrawingDebugBoxes() const { return m_drawDebugBoxes; }

private:
    UIWidgetPtr createWidgetFromQVML(const QVMLNodePtr& widgetNode, const UIWidgetPtr& parent, int depth);
    void buildChildrenFromQVML(const UIWidgetPtr& widget, const QVMLNodePtr& styleNode, const QVMLNodeList& childNodes,
                               int depth);

    UIWidgetPtr m_rootWidget;
    UIWidgetPtr m_mouseReceiver;
    UIWidgetPtr m_keyboardReceiver;
    UIWidgetPtr m_draggingWidget;
    UIWidgetPtr m_hoveredWidget;
    UIWidgetPtr m_pressedWidget;
    bool m_hoverUpdateScheduled = false;
    bool m_drawDebugBoxes = false;
    std::unordered_map<std::string, QVMLNodePtr> m_styles;
    std::function<void()> m_repaintRequest;
};

extern UIManager g_ui;
