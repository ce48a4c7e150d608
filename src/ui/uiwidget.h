// The widget: a rectangle in a tree of children, with focus, state bits and locked (modal) children.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/timer.h"
#include "graphics/stylekeywords.h"
#include "lua/luaobject.h"
#include "markup/qvmlnode.h"
#include "platform/inputevent.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "stdext/size.h"
#include "ui/declarations.h"

namespace Fw {
// Carried as an opaque integer: 0 for a mouse press, 2 for the widget's own focus moves.
using FocusReason = int;
constexpr FocusReason MouseFocusReason = 0;
constexpr FocusReason ActiveFocusReason = 2;
} // namespace Fw

class UIWidget : public LuaObject {
public:
    UIWidget();
    ~UIWidget() override;

    // Tree
    void addChild(const UIWidgetPtr& child);
    void insertChild(int32_t index, const UIWidgetPtr& child);
    void removeChild(const UIWidgetPtr& child);
    void moveChildToIndex(const UIWidgetPtr& child, int32_t index);
    void raiseChild(const UIWidgetPtr& child);
    void lowerChild(const UIWidgetPtr& child);
    void raise();
    void lower();
    void setParent(const UIWidgetPtr& parent);
    void destroy();
    void destroyChildren();

    // Lookups
    UIWidgetPtr getParent() const { return m_parent; }
    UIWidgetPtr getRootParent();
    UIWidgetList getChildren() const { return m_children; }
    int getChildCount() const { return static_cast<int>(m_children.size()); }
    bool hasChildren() const { return !m_children.empty(); }
    UIWidgetPtr getFirstChild() const { return m_children.empty() ? nullptr : m_children.front(); }
    UIWidgetPtr getLastChild() const { return m_children.empty() ? nullptr : m_children.back(); }
    UIWidgetPtr getChildAfter(const UIWidgetPtr& relativeChild) const;
    UIWidgetPtr getChildBefore(const UIWidgetPtr& relativeChild) const;
    int getChildIndex(const UIWidgetPtr& child) const;
    bool hasChild(const UIWidgetPtr& child) const;
    UIWidgetPtr getChildByIndex(int32_t index) const;
    UIWidgetPtr getChildById(const std::string& childId) const;
    UIWidgetPtr recursiveGetChildById(const std::string& id) const;
    UIWidgetPtr backwardsGetWidgetById(const std::string& id) const;
    UIWidgetPtr getChildByPos(const Point& childPos) const;
    UIWidgetPtr recursiveGetChildByPos(const Point& childPos, bool wantsPhantom) const;
    UIWidgetList recursiveGetChildren() const;
    UIWidgetList recursiveGetChildrenByPos(const Point& childPos) const;
    UIWidgetList recursiveGetChildrenByMarginPos(const Point& childPos) const;
    // For the UI manager: the widgets a press or a move at the point reaches, deepest first.
    bool collectMouseTargets(const Point& mousePos, UIWidgetList& widgets);
    void collectMouseMoveTargets(UIWidgetList& widgets);

    // Geometry
    bool setRect(const Rect& rect);
    const Rect& getRect() const { return m_rect; }
    void setX(int x) { move(x, m_rect.y()); }
    void setY(int y) { move(m_rect.x(), y); }
    void setPosition(const Point& pos) { move(pos.x, pos.y); }
    void setWidth(int width) { resize(width, m_rect.height()); }
    void setHeight(int height) { resize(m_rect.width(), height); }
    void setSize(const Size& size) { resize(size.width(), size.height()); }
    void move(int x, int y);
    void resize(int width, int height);
    Rect getMarginRect() const;
    Rect getPaddingRect() const;
    Rect getChildrenRect() const;
    bool containsPoint(const Point& point) const { return m_rect.contains(point); }
    bool containsMarginPoint(const Point& point) const { return getMarginRect().contains(point); }
    bool containsPaddingPoint(const Point& point) const { return getPaddingRect().contains(point); }
    void bindRectToParent();
    void setVirtualOffset(const Point& offset);
    const Point& getVirtualOffset() const { return m_virtualOffset; }
    void setMargin(int margin) { setMargins(margin, margin, margin, margin); }
    void setMarginTop(int margin) { setMargins(margin, m_margin.right, m_margin.bottom, m_margin.left); }
    void setMarginRight(int margin) { setMargins(m_margin.top, margin, m_margin.bottom, m_margin.left); }
    void setMarginBottom(int margin) { setMargins(m_margin.top, m_margin.right, margin, m_margin.left); }
    void setMarginLeft(int margin) { setMargins(m_margin.top, m_margin.right, m_margin.bottom, margin); }
    void setMarginHorizontal(int margin) { setMargins(m_margin.top, margin, m_margin.bottom, margin); }
    void setMarginVertical(int margin) { setMargins(margin, m_margin.right, margin, m_margin.left); }
    int getMarginTop() const { return m_margin.top; }
    int getMarginRight() const { return m_margin.right; }
    int getMarginBottom() const { return m_margin.bottom; }
    int getMarginLeft() const { return m_margin.left; }
    void setPadding(int padding) { setPaddings(padding, padding, padding, padding); }
    void setPaddingTop(int padding) { setPaddings(padding, m_padding.right, m_padding.bottom, m_padding.left); }
    void setPaddingRight(int padding) { setPaddings(m_padding.top, padding, m_padding.bottom, m_padding.left); }
    void setPaddingBottom(int padding) { setPaddings(m_padding.top, m_padding.right, padding, m_padding.left); }
    void setPaddingLeft(int padding) { setPaddings(m_padding.top, m_padding.right, m_padding.bottom, padding); }
    void setPaddingHorizontal(int padding) { setPaddings(m_padding.top, padding, m_padding.bottom, padding); }
    void setPaddingVertical(int padding) { setPaddings(padding, m_padding.right, padding, m_padding.left); }
    int getPaddingTop() const { return m_padding.top; }
    int getPaddingRight() const { return m_padding.right; }
    int getPaddingBottom() const { return m_padding.bottom; }
    int getPaddingLeft() const { return m_padding.left; }
    void setOpacity(float opacity);
    float getOpacity() const { return m_opacity; }
    void setRotation(float degrees) { m_rotation = degrees; }
    float getRotation() const { return m_rotation; }

    // Read by the layouts to place fixed-size children; the text drawing uses it too.
    void setTextAlign(Fw::AlignmentFlag align) { m_textAlign = align; }
    Fw::AlignmentFlag getTextAlign() const { return m_textAlign; }

    void setId(const std::string& id);
    const std::string& getId() const { return m_id; }

    // States and focus
    bool hasState(Fw::WidgetState state) const;
    bool isActive() const { return hasState(Fw::ActiveState); }
    bool isFocused() const { return hasState(Fw::FocusState); }
    bool isHovered() const { return hasState(Fw::HoverState); }
    bool isPressed() const { return hasState(Fw::PressedState); }
    bool isDisabled() const { return hasState(Fw::DisabledState); }
    bool isChecked() const { return hasState(Fw::CheckedState); }
    bool isOn() const { return hasState(Fw::OnState); }
    bool isFirst() const { return hasState(Fw::FirstState); }
    bool isMiddle() const { return hasState(Fw::MiddleState); }
    bool isLast() const { return hasState(Fw::LastState); }
    bool isAlternate() const { return hasState(Fw::AlternateState); }
    bool isDragging() const { return hasState(Fw::DraggingState); }
    bool isHidden() const { return hasState(Fw::HiddenState); }
    bool isEnabled() const { return !isDisabled(); }
    bool isVisible() const { return !isHidden(); }
    bool isExplicitlyEnabled() const { return m_enabled; }
    bool isExplicitlyVisible() const { return m_visible; }
    bool isFocusable() const { return m_focusable; }
    bool isPhantom() const { return m_phantom; }
    bool isDraggable() const { return m_draggable; }
    bool isFixedSize() const { return m_fixedSize; }
    bool isClipping() const { return m_clipping; }
    bool isDestroyed() const { return m_destroyed; }
    int32_t getStates() const { return m_states; }

    void setEnabled(bool enabled);
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    void setFocusable(bool focusable);
    void setChecked(bool checked);
    void setOn(bool on);
    void setPhantom(bool phantom) { m_phantom = phantom; }
    void setDraggable(bool draggable) { m_draggable = draggable; }
    void setFixedSize(bool fixed);
    void setClipping(bool clipping) { m_clipping = clipping; }
    void setAutoFocusPolicy(Fw::AutoFocusPolicy policy) { m_autoFocusPolicy = policy; }
    Fw::AutoFocusPolicy getAutoFocusPolicy() const { return m_autoFocusPolicy; }
    void setLastFocusReason(Fw::FocusReason reason) { m_lastFocusReason = reason; }
    Fw::FocusReason getLastFocusReason() const { return m_lastFocusReason; }

    void focus();
    void focusChild(const UIWidgetPtr& child, Fw::FocusReason reason);
    void focusNextChild(Fw::FocusReason reason, bool rotate);
    void focusPreviousChild(Fw::FocusReason reason, bool rotate);
    void recursiveFocus(Fw::FocusReason reason);
    UIWidgetPtr getFocusedChild() const { return m_focusedChild; }

    void lockChild(const UIWidgetPtr& child);
    void unlockChild(const UIWidgetPtr& child);
    void lock();
    void unlock();
    bool isChildLocked(const UIWidgetPtr& child) const;

    void updateState(Fw::WidgetState state);
    void updateStates();

    void grabMouse();
    void ungrabMouse();
    void grabKeyboard();
    void ungrabKeyboard();

    // Layouts and anchors
    void setLayout(const UILayoutPtr& layout);
    UILayoutPtr getLayout() const;
    void updateLayout();
    void updateParentLayout();
    void addAnchor(Fw::AnchorEdge anchoredEdge, const std::string& hookedWidgetId, Fw::AnchorEdge hookedEdge);
    void removeAnchor(Fw::AnchorEdge anchoredEdge);
    void centerIn(const std::string& hookedWidgetId);
    void fill(const std::string& hookedWidgetId);
    void breakAnchors();
    UIAnchorLayoutPtr getAnchoredLayout() const;
    bool isAnchored() const;

    // Styles: the node the widget was styled from and the state blocks ("$...") rebuilt over it.
    void applyStyle(const QVMLNodePtr& styleNode);
    void setStyle(const std::string& styleName);
    void setStyleFromNode(const QVMLNodePtr& styleNode);
    void mergeStyle(const QVMLNodePtr& styleNode);
    void updateStyle();
    std::string getStyleName() const;
    QVMLNodePtr getStyle() const { return m_style; }

    // Key events go down the chain of focused children; each returns true once some widget handled it.
    bool deliverKeyText(const std::string& keyText);
    bool deliverKeyDown(uint8_t keyCode, int keyboardModifiers);
    bool deliverKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks);
    bool deliverKeyUp(uint8_t keyCode, int keyboardModifiers);
    void setAutoRepeatDelay(int delay) { m_autoRepeatDelay = delay; }
    int getAutoRepeatDelay() const { return m_autoRepeatDelay; }
    const Point& getLastClickPosition() const { return m_lastClickPosition; }

protected:
    // Reads the properties of a style node; its script field is fired by applyStyle.
    virtual void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode);
    // The event slots: each calls the script field of its name; a true result means handled.
    virtual void onGeometryChange(const Rect& oldRect, const Rect& newRect);
    virtual void onLayoutUpdate();
    virtual void onFocusChange(bool focused, Fw::FocusReason reason);
    virtual void onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild,
                                    Fw::FocusReason reason);
    virtual void onHoverChange(bool hovered);
    virtual void onVisibilityChange(bool visible);
    virtual bool onDragEnter(const Point& mousePos);
    virtual bool onDragLeave(UIWidgetPtr droppedWidget, const Point& mousePos);
    virtual bool onDragMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onDrop(UIWidgetPtr draggedWidget, const Point& mousePos);
    virtual bool onKeyText(const std::string& keyText);
    virtual bool onKeyDown(uint8_t keyCode, int keyboardModifiers);
    virtual bool onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks);
    virtual bool onKeyUp(uint8_t keyCode, int keyboardModifiers);
    virtual bool onMousePress(const Point& mousePos, Fw::MouseButton button);
    virtual bool onMouseRelease(const Point& mousePos, Fw::MouseButton button);
    virtual bool onMouseMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onMouseWheel(const Point& mousePos, Fw::MouseWheelDirection direction);
    virtual bool onClick(const Point& mousePos);
    virtual bool onDoubleClick(const Point& mousePos);

    friend class UILayout;
    friend class UIManager;

private:
    using HitTest = bool (UIWidget::*)(const Point&) const;
    UIWidgetList recursiveGetChildrenAt(const Point& childPos, HitTest hits) const;
    UIWidgetPtr takeChildOut(const UIWidgetPtr& child, const char* location);
    struct Sides {
        int top = 0;
        int right = 0;
        int bottom = 0;
        int left = 0;
    };

    UIWidgetPtr self() { return UIWidgetPtr(this); }
    // The refusals shared by every way a child comes under a parent; true when it may.
    static bool mayAdopt(UIWidget* parent, const UIWidgetPtr& child, const char* verb, const char* location);
    bool isAncestorOf(const UIWidget* widget) const;
    void internalDestroy();
    void updatePositionStates();
    void setEnabledFlag(bool enabled);
    void setMargins(int top, int right, int bottom, int left);
    void setPaddings(int top, int right, int bottom, int left);
    bool computeState(Fw::WidgetState state) const;

    std::string m_id;
    Rect m_rect;
    Point m_virtualOffset;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_focusable = true;
    bool m_fixedSize = false;
    bool m_phantom = false;
    bool m_draggable = false;
    bool m_destroyed = false;
    bool m_clipping = false;
    UIWidgetPtr m_parent;
    UIWidgetList m_children;
    UILayoutPtr m_layout;
    UIWidgetList m_lockedChildren;
    UIWidgetPtr m_focusedChild;
    Fw::FocusReason m_lastFocusReason = Fw::ActiveFocusReason;
    Fw::AutoFocusPolicy m_autoFocusPolicy = Fw::AutoFocusLast;
    bool m_updateEventScheduled = false;
    int32_t m_states = 0;
    Sides m_margin;
    Sides m_padding;
    Fw::AlignmentFlag m_textAlign = Fw::AlignCenter;
    float m_opacity = 1.0f;
    float m_rotation = 0.0f;
    // The enabled flag from before the parent's first lock, given back when the last lock goes.
    std::optional<bool> m_enabledBeforeLock;

    // Style application, clicks and key delivery.
    // The property parsers, each reading its own properties of a style node.
    void parseBaseStyle(const QVMLNodePtr& styleNode);
    void parseImageStyle(const QVMLNodePtr& styleNode);
    void parseTextStyle(const QVMLNodePtr& styleNode);
    // Only the focused child carries the focus bit, so one target is kept apart from the rest.
    template<typename Deliver>
    bool deliverToFocusedChildren(const Deliver& deliver);

    QVMLNodePtr m_style;
    QVMLNodePtr m_stateStyle;
    bool m_firstOnStyle = true;
    bool m_loadingStyle = false;
    bool m_updateStyleScheduled = false;
    Timer m_clickTimer;
    Point m_lastClickPosition;
    int m_autoRepeatDelay = 500;

    // --- Script API: the rect's parts as scripts read them, and the count of live widgets ---
public:
    int getX() const { return m_rect.x(); }
    int getY() const { return m_rect.y(); }
    Point getPosition() const { return m_rect.topLeft(); }
    int getWidth() const { return m_rect.width(); }
    int getHeight() const { return m_rect.height(); }
    Size getSize() const { return m_rect.size(); }
    // Widgets constructed and not yet deleted, so that tests can see the tree let go of them all.
    static int getLiveCount() { return s_liveCount; }

private:
    struct LiveCounter {
        LiveCounter() { ++s_liveCount; }
        LiveCounter(const LiveCounter&) { ++s_liveCount; }
        LiveCounter& operator=(const LiveCounter&) = default;
        ~LiveCounter() { --s_liveCount; }
    };
    inline static int s_liveCount = 0;
    LiveCounter m_liveCounter;
    // --- end of the script API block ---
};
