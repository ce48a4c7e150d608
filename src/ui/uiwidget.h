// The widget: a rectangle in a tree of children, with states and focus, events, drawing, styles, an image and a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/timer.h"
#include "graphics/bitmapfont.h"
#include "graphics/coordinatebuffer.h"
#include "graphics/declarations.h"
#include "graphics/stylekeywords.h"
#include "lua/luaobject.h"
#include "markup/declarations.h"
#include "markup/qvmlnode.h"
#include "platform/inputevent.h"
#include "stdext/color.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "stdext/size.h"
#include "ui/declarations.h"
#include "ui/uichildindex.h"
#include "ui/uichildlist.h"

namespace Fw {
// Carried as an opaque integer: 0 for a mouse press, 2 for the widget's own focus moves.
using FocusReason = int;
constexpr FocusReason MouseFocusReason = 0;
constexpr FocusReason ActiveFocusReason = 2;
} // namespace Fw

class UIWidget : public LuaObject {
    friend class UILayout;
    friend class UIManager;

    // ---- Tree and geometry (uiwidget.cpp) ----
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
    // The same answer, taken from kept while the id index is as it was when kept was filled.
    UIWidgetPtr getKeptChildById(const std::string& childId, UIChildIndex::KeptAnswer& kept) const;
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

    void setId(const std::string& id);
    const std::string& getId() const { return m_id; }

    // The rect's parts as scripts read them.
    int getX() const { return m_rect.x(); }
    int getY() const { return m_rect.y(); }
    Point getPosition() const { return m_rect.topLeft(); }
    int getWidth() const { return m_rect.width(); }
    int getHeight() const { return m_rect.height(); }
    Size getSize() const { return m_rect.size(); }
    // Widgets constructed and not yet deleted, so that tests can see the tree let go of them all.
    static int getLiveCount() { return s_liveCount; }

protected:
    // For derived widgets that hold what must go with the widget, not with its last reference.
    virtual void onDestroyed() {}

private:
    struct Sides {
        int top = 0;
        int right = 0;
        int bottom = 0;
        int left = 0;
    };

public:
    // Margins, paddings, borders and clip coordinates are kept within this many pixels either way, so that
    // sums of a few of them, and with a rect's extent, stay far inside int.
    static constexpr int maxEdge = 1 << 24;
    static int clampEdge(int value) { return value < -maxEdge ? -maxEdge : value > maxEdge ? maxEdge : value; }
    // What is drawn keeps its coordinates within this, so the painter's and the tiles' sums cannot wrap;
    // the screen lies far inside it.
    static constexpr int maxDrawCoord = 1 << 29;
    static Rect drawableRect(int64_t left, int64_t top, int64_t right, int64_t bottom);
    static Rect clampClip(const Rect& rect)
    {
        return Rect(Point(clampEdge(rect.left()), clampEdge(rect.top())),
                    Point(clampEdge(rect.right()), clampEdge(rect.bottom())));
    }

private:
    UIWidgetPtr self() { return UIWidgetPtr(this); }
    // The refusals shared by every way a child comes under a parent; true when it may.
    static bool mayAdopt(UIWidget* parent, const UIWidgetPtr& child, const char* verb, const char* location);
    bool isAncestorOf(const UIWidget* widget) const;
    // raise, lower, lock and unlock: the parent's operation on this widget.
    void forwardToParent(void (UIWidget::*operation)(const UIWidgetPtr&));
    void addToLayout(const UIWidgetPtr& child);
    void adoptChild(const UIWidgetPtr& child);
    void internalDestroy();
    using HitTest = bool (UIWidget::*)(const Point&) const;
    UIWidgetList recursiveGetChildrenAt(const Point& childPos, HitTest hits) const;
    UIWidgetPtr takeChildOut(const UIWidgetPtr& child, const char* location);
    // The id index of the children: keys view each child's own id, so a child leaves it before its id changes.
    void indexChild(UIWidget* child);
    void unindexChild(UIWidget* child);
    // Drawn last (on top) or first (below its siblings).
    void restackChild(const UIWidgetPtr& child, bool onTop, const char* location);
    void setMargins(int top, int right, int bottom, int left);
    void setPaddings(int top, int right, int bottom, int left);
    // Edges are worked out in 64 bits and clamped to int when stored, so no size or position overflows.
    void setRectCoords(int64_t left, int64_t top, int64_t right, int64_t bottom);
    static Rect clampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom);
    static void moveRectTo(Rect& rect, const Point& topLeft);
    static void setRectWidth(Rect& rect, int64_t width);
    static void setRectHeight(Rect& rect, int64_t height);
    static void setRectSize(Rect& rect, const Size& size);
    // The queued event that reports a changed rect once per dispatcher cycle.
    struct GeometryEvent;

    // What a layout pass reads and writes of each widget sits together at the start of the object: the
    // rect, parent, layout and margins, the queued geometry event's flag and rect, then the id a sibling is
    // found by when its finder's kept answer is stale.
    Rect m_rect;
    UIWidgetPtr m_parent;
    UILayoutPtr m_layout;
    Sides m_margin;
    bool m_destroyed = false;
    bool m_updateEventScheduled = false;
    bool m_fixedSize = false;
    bool m_phantom = false;
    bool m_draggable = false;
    bool m_clipping = false;
    // The rect before the first change the queued geometry event reports, kept here so that the
    // event's callback holds only the widget.
    Rect m_rectBeforeEvent;
    std::string m_id;
    Point m_virtualOffset;
    Sides m_padding;
    UIChildList m_children;
    UIChildIndex m_childrenById;
    float m_opacity = 1.0f;
    float m_rotation = 0.0f;
    struct LiveCounter {
        LiveCounter() { ++s_liveCount; }
        LiveCounter(const LiveCounter&) { ++s_liveCount; }
        LiveCounter& operator=(const LiveCounter&) = default;
        ~LiveCounter() { --s_liveCount; }
    };
    inline static int s_liveCount = 0;
    LiveCounter m_liveCounter;

    // ---- Focus, states and locking (uiwidgetfocus.cpp) ----
public:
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

private:
    void focusNextIn(const UIWidgetList& order, Fw::FocusReason reason, bool rotate);
    void updatePositionStates();
    void setEnabledFlag(bool enabled);
    bool computeState(Fw::WidgetState state) const;

    bool m_enabled = true;
    bool m_visible = true;
    bool m_focusable = true;
    // Newest lock first; a few at most, so a plain vector rather than a list type.
    std::vector<UIWidgetPtr> m_lockedChildren;
    UIWidgetPtr m_focusedChild;
    Fw::FocusReason m_lastFocusReason = Fw::ActiveFocusReason;
    Fw::AutoFocusPolicy m_autoFocusPolicy = Fw::AutoFocusLast;
    int32_t m_states = 0;
    // The enabled flag from before the parent's first lock, given back when the last lock goes.
    std::optional<bool> m_enabledBeforeLock;

    // ---- Events, input and key delivery (uiwidgetevents.cpp) ----
public:
    void grabMouse();
    void ungrabMouse();
    void grabKeyboard();
    void ungrabKeyboard();

    // Key events go down the chain of focused children; each returns true once some widget handled it.
    bool deliverKeyText(const std::string& keyText);
    bool deliverKeyDown(uint8_t keyCode, int keyboardModifiers);
    bool deliverKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks);
    bool deliverKeyUp(uint8_t keyCode, int keyboardModifiers);
    void setAutoRepeatDelay(int delay) { m_autoRepeatDelay = delay; }
    int getAutoRepeatDelay() const { return m_autoRepeatDelay; }
    const Point& getLastClickPosition() const { return m_lastClickPosition; }

protected:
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

private:
    // Only the focused child carries the focus bit, so one target is kept apart from the rest.
    template<typename Deliver>
    bool deliverToFocusedChildren(const Deliver& deliver);

    Timer m_clickTimer;
    Point m_lastClickPosition;
    int m_autoRepeatDelay = 500;

    // ---- Drawing (uiwidgetdraw.cpp) ----
public:
    // Drawing: the widget sets up its clip and rotation, draws itself, then its children in list order.
    virtual void draw(const Rect& visibleRect, Fw::DrawPane drawPane);
    virtual void drawSelf(Fw::DrawPane drawPane);
    virtual void drawChildren(const Rect& visibleRect, Fw::DrawPane drawPane);
    void drawBackground(const Rect& screenCoords);
    void drawBorder(const Rect& screenCoords);
    void drawIcon(const Rect& screenCoords);
    virtual void drawText(const Rect& screenCoords);
    void drawImage(const Rect& screenCoords);

    // ---- Style application, state styles, layouts and anchors (uiwidgetstyle.cpp) ----
public:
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

protected:
    // Reads the properties of a style node; its script field is fired by applyStyle.
    virtual void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode);

private:
    // The parent's anchor layout, or null after logging that it has none.
    UIAnchorLayoutPtr anchorLayoutFor(const char* location) const;

    QVMLNodePtr m_style;
    QVMLNodePtr m_stateStyle;
    bool m_firstOnStyle = true;
    bool m_loadingStyle = false;
    bool m_updateStyleScheduled = false;

    // ---- Base style properties: colours, background, icon, border (uiwidgetbasestyle.cpp) ----
public:
    // Two passes over the node's children: script fields ("@" handlers on the first style only, "&" values
    // every time), then the properties; an error ends the parse at the failing property.
    void parseBaseStyle(const QVMLNodePtr& styleNode);
    bool isFirstOnStyle() const { return m_firstOnStyle; }
    void setFirstOnStyle(bool first) { m_firstOnStyle = first; }

    void setColor(const Color& color) { m_color = color; }
    const Color& getColor() const { return m_color; }

    void setBackgroundColor(const Color& color) { m_backgroundColor = color; }
    void setBackgroundOffsetX(int x) { m_backgroundRect.setLeft(x); }
    void setBackgroundOffsetY(int y) { m_backgroundRect.setTop(y); }
    void setBackgroundOffset(const Point& offset) { moveRectTo(m_backgroundRect, offset); }
    void setBackgroundWidth(int width) { setRectWidth(m_backgroundRect, width); }
    void setBackgroundHeight(int height) { setRectHeight(m_backgroundRect, height); }
    void setBackgroundSize(const Size& size) { setRectSize(m_backgroundRect, size); }
    void setBackgroundRect(const Rect& rect) { m_backgroundRect = rect; }
    const Color& getBackgroundColor() const { return m_backgroundColor; }
    int getBackgroundOffsetX() const { return m_backgroundRect.left(); }
    int getBackgroundOffsetY() const { return m_backgroundRect.top(); }
    Point getBackgroundOffset() const { return m_backgroundRect.topLeft(); }
    int getBackgroundWidth() const { return m_backgroundRect.width(); }
    int getBackgroundHeight() const { return m_backgroundRect.height(); }
    Size getBackgroundSize() const { return m_backgroundRect.size(); }
    const Rect& getBackgroundRect() const { return m_backgroundRect; }

    void setIcon(const std::string& iconFile);
    const TexturePtr& getIcon() const { return m_icon; }
    void setIconColor(const Color& color) { m_iconColor = color; }
    void setIconOffsetX(int x) { m_iconOffset.x = x; }
    void setIconOffsetY(int y) { m_iconOffset.y = y; }
    void setIconOffset(const Point& offset) { m_iconOffset = offset; }
    void setIconWidth(int width) { setRectWidth(m_iconRect, width); }
    void setIconHeight(int height) { setRectHeight(m_iconRect, height); }
    void setIconSize(const Size& size) { setRectSize(m_iconRect, size); }
    void setIconRect(const Rect& rect) { m_iconRect = rect; }
    void setIconClip(const Rect& rect) { m_iconClipRect = clampClip(rect); }
    void setIconAlign(Fw::AlignmentFlag align) { m_iconAlign = align; }
    const Color& getIconColor() const { return m_iconColor; }
    // These read the icon rect's corner; the offset added when drawing is getIconDrawOffset.
    int getIconOffsetX() const { return m_iconRect.left(); }
    int getIconOffsetY() const { return m_iconRect.top(); }
    Point getIconOffset() const { return m_iconRect.topLeft(); }
    const Point& getIconDrawOffset() const { return m_iconOffset; }
    int getIconWidth() const { return m_iconRect.width(); }
    int getIconHeight() const { return m_iconRect.height(); }
    Size getIconSize() const { return m_iconRect.size(); }
    const Rect& getIconRect() const { return m_iconRect; }
    const Rect& getIconClip() const { return m_iconClipRect; }
    Fw::AlignmentFlag getIconAlign() const { return m_iconAlign; }

    void setBorderWidth(int width);
    void setBorderWidthTop(int width) { m_borderWidth.top = clampEdge(width); }
    void setBorderWidthRight(int width) { m_borderWidth.right = clampEdge(width); }
    void setBorderWidthBottom(int width) { m_borderWidth.bottom = clampEdge(width); }
    void setBorderWidthLeft(int width) { m_borderWidth.left = clampEdge(width); }
    void setBorderColor(const Color& color);
    void setBorderColorTop(const Color& color) { m_borderColor[0] = color; }
    void setBorderColorRight(const Color& color) { m_borderColor[1] = color; }
    void setBorderColorBottom(const Color& color) { m_borderColor[2] = color; }
    void setBorderColorLeft(const Color& color) { m_borderColor[3] = color; }
    const Color& getBorderTopColor() const { return m_borderColor[0]; }
    const Color& getBorderRightColor() const { return m_borderColor[1]; }
    const Color& getBorderBottomColor() const { return m_borderColor[2]; }
    const Color& getBorderLeftColor() const { return m_borderColor[3]; }
    int getBorderTopWidth() const { return m_borderWidth.top; }
    int getBorderRightWidth() const { return m_borderWidth.right; }
    int getBorderBottomWidth() const { return m_borderWidth.bottom; }
    int getBorderLeftWidth() const { return m_borderWidth.left; }

private:
    void storeScriptFields(const QVMLNodePtr& styleNode);
    void parseLayoutProperty(const QVMLNodePtr& node);
    void parseAnchorProperty(const QVMLNodePtr& node);
    // "margin" and "padding": one to four pieces, top, right, bottom, left.
    void parseSides(const QVMLNodePtr& node, bool margins);

    Color m_color;
    Color m_backgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
    Rect m_backgroundRect;
    TexturePtr m_icon;
    Color m_iconColor;
    Rect m_iconRect;
    Rect m_iconClipRect;
    Fw::AlignmentFlag m_iconAlign = Fw::AlignNone;
    Point m_iconOffset;
    // Top, right, bottom, left.
    Color m_borderColor[4] = {Color(0.0f, 0.0f, 0.0f), Color(0.0f, 0.0f, 0.0f), Color(0.0f, 0.0f, 0.0f),
                              Color(0.0f, 0.0f, 0.0f)};
    Sides m_borderWidth;

    // ---- Image: a texture clipped, tinted, cropped to its ratio, tiled or nine-sliced (uiwidgetimage.cpp) ----
public:
    void setImageSource(const std::string& source);
    void setImageClip(const Rect& clipRect) { m_imageClipRect = clampClip(clipRect), m_imageMustUpdate = true; }
    void setImageOffsetX(int x) { m_imageRect.setLeft(x), m_imageMustUpdate = true; }
    void setImageOffsetY(int y) { m_imageRect.setTop(y), m_imageMustUpdate = true; }
    void setImageOffset(const Point& offset) { m_imageRect.moveTopLeft(offset), m_imageMustUpdate = true; }
    void setImageWidth(int width) { m_imageRect.setWidth(width), m_imageMustUpdate = true; }
    void setImageHeight(int height) { m_imageRect.setHeight(height), m_imageMustUpdate = true; }
    void setImageSize(const Size& size) { m_imageRect.setSize(size), m_imageMustUpdate = true; }
    void setImageRect(const Rect& rect) { m_imageRect = rect, m_imageMustUpdate = true; }
    void setImageColor(const Color& color) { m_imageColor = color, m_imageMustUpdate = true; }
    void setImageFixedRatio(bool fixedRatio) { m_imageFixedRatio = fixedRatio, m_imageMustUpdate = true; }
    void setImageRepeated(bool repeated) { m_imageRepeated = repeated, m_imageMustUpdate = true; }
    void setImageSmooth(bool smooth) { m_imageSmooth = smooth; }
    void setImageAutoResize(bool autoResize) { m_imageAutoResize = autoResize; }
    void setImageBorderTop(int border) { m_imageBorder.top = clampEdge(border), markImageBordered(); }
    void setImageBorderRight(int border) { m_imageBorder.right = clampEdge(border), markImageBordered(); }
    void setImageBorderBottom(int border) { m_imageBorder.bottom = clampEdge(border), markImageBordered(); }
    void setImageBorderLeft(int border) { m_imageBorder.left = clampEdge(border), markImageBordered(); }
    void setImageBorder(int border)
    {
        border = clampEdge(border);
        m_imageBorder = {border, border, border, border}, markImageBordered();
    }
    const TexturePtr& getImageTexture() const { return m_imageTexture; }
    const Rect& getImageClip() const { return m_imageClipRect; }
    const Rect& getImageRect() const { return m_imageRect; }
    int getImageOffsetX() const { return m_imageRect.left(); }
    int getImageOffsetY() const { return m_imageRect.top(); }
    Point getImageOffset() const { return m_imageRect.topLeft(); }
    int getImageWidth() const { return m_imageRect.width(); }
    int getImageHeight() const { return m_imageRect.height(); }
    Size getImageSize() const { return m_imageRect.size(); }
    int getImageTextureWidth() const;
    int getImageTextureHeight() const;
    const Color& getImageColor() const { return m_imageColor; }
    bool isImageFixedRatio() const { return m_imageFixedRatio; }
    bool isImageRepeated() const { return m_imageRepeated; }
    bool isImageSmooth() const { return m_imageSmooth; }
    bool isImageAutoResize() const { return m_imageAutoResize; }
    bool isImageBordered() const { return m_imageBordered; }
    int getImageBorderTop() const { return m_imageBorder.top; }
    int getImageBorderRight() const { return m_imageBorder.right; }
    int getImageBorderBottom() const { return m_imageBorder.bottom; }
    int getImageBorderLeft() const { return m_imageBorder.left; }
    const CoordinateBuffer& getImageCoordinates() const { return m_imageCoordsBuffer; }

private:
    void parseImageStyle(const QVMLNodePtr& styleNode);
    void markImageBordered()
    {
        m_imageBordered = true;
        m_imageMustUpdate = true;
    }
    void buildImageCoordinates(const Rect& screenCoords);

    CoordinateBuffer m_imageCoordsBuffer;
    Rect m_imageCachedScreenCoords;
    Size m_imageCachedTextureSize;
    bool m_imageMustUpdate = true;
    bool m_imageBordered = false;
    TexturePtr m_imageTexture;
    Rect m_imageClipRect;
    Rect m_imageRect;
    Color m_imageColor = Color::white;
    bool m_imageFixedRatio = false;
    bool m_imageRepeated = false;
    bool m_imageSmooth = false;
    bool m_imageAutoResize = false;
    Sides m_imageBorder;

    // ---- Text: one text in its font and colour, aligned, wrapped, auto-resizing (uiwidgettext.cpp) ----
public:
    void setText(std::string text, bool dontFireLuaCall = false);
    void clearText() { setText(""); }
    void setFont(const std::string& fontName);
    void setTextOffset(const Point& offset);
    void setTextWrap(bool wrap);
    void setTextAutoResize(bool autoResize);
    void setTextHorizontalAutoResize(bool autoResize);
    void setTextVerticalAutoResize(bool autoResize);
    void setTextOnlyUpperCase(bool onlyUpperCase) { m_textOnlyUpperCase = onlyUpperCase; }
    void resizeToText();

    const std::string& getText() const { return m_text; }
    const std::string& getDrawText() const { return m_drawText; }
    const Point& getTextOffset() const { return m_textOffset; }
    bool getTextWrap() const { return m_textWrap; }
    bool isTextHorizontalAutoResize() const { return m_textHorizontalAutoResize; }
    bool isTextVerticalAutoResize() const { return m_textVerticalAutoResize; }
    bool isTextOnlyUpperCase() const { return m_textOnlyUpperCase; }
    const BitmapFontPtr& getFontPtr() const { return m_font; }
    // A widget without a font has no name to give and no size.
    std::string getFont() const;
    Size getTextSize() const;

    // Lays the text out again and applies auto-resize; the text edit lays out its own way.
    virtual void updateText();

    // Read by the layouts to place fixed-size children; the text drawing uses it too.
    void setTextAlign(Fw::AlignmentFlag align)
    {
        m_textAlign = align;
        updateText();
    }
    Fw::AlignmentFlag getTextAlign() const { return m_textAlign; }

protected:
    virtual void onTextChange(const std::string& text, const std::string& oldText);
    virtual void onFontChange(const std::string& font);

    // For the text edit, which keeps the stored text and shows something else.
    void setDrawText(const std::string& drawText) { m_drawText = drawText; }

private:
    void parseTextStyle(const QVMLNodePtr& styleNode);
    Fw::AlignmentFlag m_textAlign = Fw::AlignCenter;
    CoordinateBuffer m_textCoordsBuffer;
    bool m_textMustRecache = true;
    Rect m_textCachedScreenCoords;
    std::string m_text;
    std::string m_drawText;
    Point m_textOffset;
    bool m_textWrap = false;
    bool m_textVerticalAutoResize = false;
    bool m_textHorizontalAutoResize = false;
    bool m_textOnlyUpperCase = false;
    static BitmapFontPtr defaultFont();
    BitmapFontPtr m_font = defaultFont();
};
