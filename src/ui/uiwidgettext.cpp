// Widget tree, geometry, state bits, focus among siblings and locking; nothing here touches the GPU.
#include "ui/uiwidget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/event.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "graphics/bitmapfont.h"
#include "graphics/fontmanager.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "markup/qvmlnode.h"
#include "platform/platformwindow.h"
#include "stdext/format.h"
#include "stdext/string.h"
#include "ui/uianchorlayout.h"
#include "ui/uigridlayout.h"
#include "ui/uihorizontallayout.h"
#include "ui/uimanager.h"
#include "ui/uiverticallayout.h"

namespace {

int widgetCounter = 1;

// The longest wait between two left presses that still makes a double click.
constexpr int64_t doubleClickMillis = 200;

constexpr Fw::WidgetState allStates[] = {Fw::ActiveState,   Fw::FocusState,   Fw::HoverState,     Fw::PressedState,
                                         Fw::DisabledState, Fw::CheckedState, Fw::OnState,        Fw::FirstState,
                                         Fw::MiddleState,   Fw::LastState,    Fw::AlternateState, Fw::DraggingState,
                                         Fw::HiddenState};

void warnAt(const std::string& text, const char* location)
{
    g_logger.logWithLocation(Fw::LogWarning, text, location);
}

void errorAt(const std::string& text, const char* location)
{
    g_logger.logWithLocation(Fw::LogError, text, location);
}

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

bool UIWidget::isAncestorOf(const UIWidget* widget) const
{
    for(const UIWidget* w = widget; w; w = w->m_parent.get()) {
        if(w == this)
            return true;
    }
    return false;
}

bool UIWidget::mayAdopt(UIWidget* parent, const UIWidgetPtr& child, const char* verb, const char* location)
{
    if(!child) {
        warnAt(stdext::format("attempt to %s a null child into a UIWidget", verb), location);
        return false;
    }
    if(child->isDestroyed()) {
        // The add form keeps its established text.
        warnAt(std::string(verb) == "add" ? "attemp to add a destroyed child into a UIWidget"
                                          : stdext::format("attempt to %s a destroyed child into a UIWidget", verb),
               location);
        return false;
    }
    if(parent->m_destroyed) {
        warnAt(stdext::format("attempt to %s a child into a destroyed UIWidget", verb), location);
        return false;
    }
    // Under itself or its own descendant the tree would become a loop.
    if(child->isAncestorOf(parent)) {
        warnAt(stdext::format("attempt to %s a UIWidget under itself or its own descendant", verb), location);
        return false;
    }
    return true;
}

void UIWidget::addChild(const UIWidgetPtr& child)
{
    if(!mayAdopt(this, child, "add", __PRETTY_FUNCTION__))
        return;
    if(hasChild(child)) {
        warnAt("attempt to add a child again into a UIWidget", __PRETTY_FUNCTION__);
        return;
    }
    const UIWidgetPtr keep = self();
    const UIWidgetPtr oldLastChild = getLastChild();
    m_children.push_back(child);
    child->setParent(keep);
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
        warnAt("attempt to insert a child again into a UIWidget", __PRETTY_FUNCTION__);
        return;
    }
    const UIWidgetPtr keep = self();
    const int count = getChildCount();
    int pos = index > 0 ? index - 1 : count + index;
    pos = std::clamp(pos, 0, count);
    m_children.insert(m_children.begin() + pos, child);
    child->setParent(keep);
    addToLayout(child);
    child->updateStates();
    updatePositionStates();
    g_ui.onWidgetAppear(child);
}

void UIWidget::removeChild(const UIWidgetPtr& child)
{
    if(!child || !hasChild(child)) {
        errorAt("attempt to remove an unknown child from a UIWidget", __PRETTY_FUNCTION__);
        return;
    }
    const UIWidgetPtr keep = self();
    const UIWidgetPtr removed = child;
    bool focusTaken = false;
    if(m_focusedChild == removed) {
        focusChild(nullptr, Fw::ActiveFocusReason);
        focusTaken = true;
    }
    if(isChildLocked(removed))
        unlockChild(removed);

    auto it = std::find(m_children.begin(), m_children.end(), removed);
    if(it != m_children.end())
        m_children.erase(it);
    // Leaving a locked parent gives the child back the flag it had before the lock.
    if(removed->m_enabledBeforeLock) {
        removed->m_enabled = *removed->m_enabledBeforeLock;
        removed->m_enabledBeforeLock.reset();
    }
    removed->setParent(nullptr);
    if(const UILayoutPtr layout = m_layout)
        layout->removeWidget(removed);
    removed->updateStates();
    updatePositionStates();

    if(m_autoFocusPolicy != Fw::AutoFocusNone && focusTaken && !m_focusedChild)
        focusPreviousChild(Fw::ActiveFocusReason, true);
    g_ui.onWidgetDisappear(removed);
}

// The child leaves the list for a move; null (and logged at the caller's location) when it is not a child.
UIWidgetPtr UIWidget::takeChildOut(const UIWidgetPtr& child, const char* location)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if(it == m_children.end()) {
        errorAt("cannot find child", location);
        return nullptr;
    }
    // child may be the list's own entry: hold it before erasing.
    UIWidgetPtr kept = child;
    m_children.erase(it);
    return kept;
}

void UIWidget::moveChildToIndex(const UIWidgetPtr& child, int32_t index)
{
    if(m_destroyed || !child)
        return;
    if(index < 1 || index > getChildCount()) {
        errorAt(stdext::format("moving %s to index %d on %s", child->getId(), index, m_id), __PRETTY_FUNCTION__);
        return;
    }
    const UIWidgetPtr keep = takeChildOut(child, __PRETTY_FUNCTION__);
    if(!keep)
        return;
    m_children.insert(m_children.begin() + (index - 1), keep);
    updatePositionStates();
    updateLayout();
}

void UIWidget::raiseChild(const UIWidgetPtr& child)
{
    if(m_destroyed || !child)
        return;
    const UIWidgetPtr keep = takeChildOut(child, __PRETTY_FUNCTION__);
    if(!keep)
        return;
    m_children.push_back(keep);
    updatePositionStates();
}

void UIWidget::lowerChild(const UIWidgetPtr& child)
{
    if(m_destroyed || !child)
        return;
    const UIWidgetPtr keep = takeChildOut(child, __PRETTY_FUNCTION__);
    if(!keep)
        return;
    m_children.push_front(keep);
    updatePositionStates();
}

void UIWidget::forwardToParent(void (UIWidget::*operation)(const UIWidgetPtr&))
{
    if(m_destroyed || !m_parent)
        return;
    const UIWidgetPtr parent = m_parent;
    (parent.get()->*operation)(self());
}

// The first child brings an anchor layout when the widget has none.
void UIWidget::addToLayout(const UIWidgetPtr& child)
{
    if(!m_layout)
        m_layout = UIAnchorLayoutPtr(new UIAnchorLayout(self()));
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
    const UIWidgetPtr oldParent = m_parent;
    if(oldParent && oldParent->hasChild(keep))
        oldParent->removeChild(keep);
    m_parent = nullptr;
    if(parent) {
        m_parent = parent;
        if(!parent->hasChild(keep))
            parent->addChild(keep);
    }
}

void UIWidget::destroy()
{
    if(m_destroyed)
        g_logger.warning(stdext::format("attempt to destroy widget '%s' two times", m_id));
    m_destroyed = true;
    const UIWidgetPtr keep = self();
    if(m_parent) {
        const UIWidgetPtr parent = m_parent;
        if(parent->hasChild(keep))
            parent->removeChild(keep);
        m_parent = nullptr;
    }
    internalDestroy();
}

void UIWidget::internalDestroy()
{
    const UIWidgetPtr keep = self();
    m_destroyed = true;
    m_enabled = false;
    m_visible = false;
    m_focusedChild = nullptr;
    if(m_layout) {
        m_layout->setParent(nullptr);
        m_layout = nullptr;
    }
    m_parent = nullptr;
    m_lockedChildren.clear();
    // Taken out first: an "onDestroy" below may edit this list.
    UIWidgetList children;
    children.swap(m_children);
    for(const UIWidgetPtr& child : children)
        child->internalDestroy();
    children.clear();
    callLuaField("onDestroy");
    onDestroyed();
    releaseLuaFieldsTable();
    g_ui.onWidgetDestroy(keep);
}

void UIWidget::destroyChildren()
{
    const UIWidgetPtr keep = self();
    const UILayoutPtr layout = m_layout;
    if(layout)
        layout->disableUpdates();
    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    while(!m_children.empty()) {
        const UIWidgetPtr child = m_children.front();
        m_children.pop_front();
        child->m_enabledBeforeLock.reset();
        child->setParent(nullptr);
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
    auto it = std::find(m_children.begin(), m_children.end(), relativeChild);
    if(it == m_children.end() || ++it == m_children.end())
        return nullptr;
    return *it;
}

UIWidgetPtr UIWidget::getChildBefore(const UIWidgetPtr& relativeChild) const
{
    auto it = std::find(m_children.begin(), m_children.end(), relativeChild);
    if(it == m_children.end() || it == m_children.begin())
        return nullptr;
    return *(it - 1);
}

int UIWidget::getChildIndex(const UIWidgetPtr& child) const
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    return it == m_children.end() ? -1 : static_cast<int>(it - m_children.begin()) + 1;
}

bool UIWidget::hasChild(const UIWidgetPtr& child) const
{
    return std::find(m_children.begin(), m_children.end(), child) != m_children.end();
}

UIWidgetPtr UIWidget::getChildByIndex(int32_t index) const
{
    const int64_t pos = index > 0 ? int64_t(index) - 1 : int64_t(getChildCount()) + index;
    if(index == 0 || pos < 0 || pos >= getChildCount())
        return nullptr;
    return m_children[pos];
}

UIWidgetPtr UIWidget::getChildById(const std::string& childId) const
{
    for(const UIWidgetPtr& child : m_children) {
        if(child->getId() == childId)
            return child;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::recursiveGetChildById(const std::string& id) const
{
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
    if(UIWidgetPtr widget = getChildById(id))
        return widget;
    return m_parent ? m_parent->backwardsGetWidgetById(id) : nullptr;
}

UIWidgetPtr UIWidget::getChildByPos(const Point& childPos) const
{
    if(!containsPaddingPoint(childPos))
        return nullptr;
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
            if(child->isExplicitlyEnabled() && child->isExplicitlyVisible() && child->containsPoint(mousePos) &&
               child->collectMouseTargets(mousePos, widgets)) {
                caught = true;
                break;
            }
        }
    }
    widgets.push_back(self());
    return caught || !m_phantom;
}

void UIWidget::collectMouseMoveTargets(UIWidgetList& widgets)
{
    for(const UIWidgetPtr& child : m_children) {
        if(child->isExplicitlyVisible() && child->isExplicitlyEnabled())
            child->collectMouseMoveTargets(widgets);
    }
    widgets.push_back(self());
}

bool UIWidget::setRect(const Rect& rect)
{
    if(rect == m_rect)
        return false;
    const UIWidgetPtr keep = self();
    const Rect oldRect = m_rect;
    m_rect = rect;
    updateLayout();
    // Many changes in one dispatcher cycle make one event, from the rect before the first of them.
    if(!m_updateEventScheduled) {
        g_dispatcher.addEvent([keep, oldRect] {
            keep->m_updateEventScheduled = false;
            if(oldRect != keep->getRect())
                keep->onGeometryChange(oldRect, keep->getRect());
        });
        m_updateEventScheduled = true;
    }
    // The old rect may have held the hovered widget too.
    if(rect.contains(g_window.getMousePosition()) || oldRect.contains(g_window.getMousePosition()))
        g_ui.updateHoveredWidget();
    return true;
}

// ---- Drawing

namespace {

// Below this a child is not worth drawing, and a background not worth filling.
constexpr float minimumVisibleOpacity = 0.003f;

} // namespace

void UIWidget::draw(const Rect& visibleRect, Fw::DrawPane drawPane)
{
    Rect oldClipRect;
    if(m_clipping) {
        oldClipRect = g_painter->getClipRect();
        g_painter->setClipRect(visibleRect);
    }
    if(m_rotation != 0.0f) {
        g_painter->pushTransformMatrix();
        g_painter->rotateAround(static_cast<float>((m_rect.left() + m_rect.right()) / 2),
                                static_cast<float>((m_rect.top() + m_rect.bottom()) / 2), m_rotation * 0.017453293f);
    }

    drawSelf(drawPane);

    if(!m_children.empty()) {
        // Paddings as large as the widget leave nothing to draw children in: an empty clip would mean none at all.
        bool drawChildrenNow = true;
        if(m_clipping) {
            const Rect childrenClip = visibleRect.intersection(getPaddingRect());
            drawChildrenNow = childrenClip.isValid();
            if(drawChildrenNow)
                g_painter->setClipRect(childrenClip);
        }
        if(drawChildrenNow)
            drawChildren(visibleRect, drawPane);
    }

    if(m_rotation != 0.0f)
        g_painter->popTransformMatrix();
    if(m_clipping)
        g_painter->setClipRect(oldClipRect);
}

void UIWidget::drawChildren(const Rect& visibleRect, Fw::DrawPane drawPane)
{
    for(const UIWidgetPtr& child : m_children) {
        if(!child->isExplicitlyVisible() || !child->getRect().isValid() || child->getOpacity() < minimumVisibleOpacity)
            continue;
        const Rect childVisibleRect = visibleRect.intersection(child->getRect());
        if(!childVisibleRect.isValid())
            continue;

        // The lowest opacity on the way down wins; opacities never multiply.
        const float oldOpacity = g_painter->getOpacity();
        if(child->getOpacity() < oldOpacity)
            g_painter->setOpacity(child->getOpacity());
        child->draw(childVisibleRect, drawPane);
        if(g_ui.isDrawingDebugBoxes() && (drawPane & Fw::ForegroundPane)) {
            g_painter->setColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
            g_painter->drawRectOutline(child->getRect(), 1);
        }
        g_painter->setOpacity(oldOpacity);
    }
}

void UIWidget::drawSelf(Fw::DrawPane drawPane)
{
    if(!(drawPane & Fw::ForegroundPane))
        return;
    if(m_backgroundColor.a() > minimumVisibleOpacity)
        drawBackground(m_rect);
    drawImage(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
    drawBorder(m_rect);
}

void UIWidget::drawBackground(const Rect& screenCoords)
{
    if(m_backgroundColor.a() <= 0.0f)
        return;
    Rect drawRect = screenCoords;
    drawRect.translate(m_backgroundRect.left(), m_backgroundRect.top());
    if(m_backgroundRect.isValid())
        drawRect.setSize(m_backgroundRect.size());
    g_painter->setColor(m_backgroundColor);
    g_painter->fillRect(drawRect);
}

void UIWidget::drawBorder(const Rect& screenCoords)
{
    const int left = screenCoords.left();
    const int top = screenCoords.top();
    const int right = screenCoords.right();
    const int bottom = screenCoords.bottom();
    if(m_borderWidth.top > 0) {
        g_painter->setColor(m_borderColor[0]);
        g_painter->fillRect(Rect(Point(left, top), Point(right, top + m_borderWidth.top - 1)));
    }
    if(m_borderWidth.right > 0) {
        g_painter->setColor(m_borderColor[1]);
        g_painter->fillRect(Rect(Point(right - m_borderWidth.right + 1, top), Point(right, bottom)));
    }
    if(m_borderWidth.bottom > 0) {
        g_painter->setColor(m_borderColor[2]);
        g_painter->fillRect(Rect(Point(left, bottom - m_borderWidth.bottom + 1), Point(right, bottom)));
    }
    if(m_borderWidth.left > 0) {
        g_painter->setColor(m_borderColor[3]);
        g_painter->fillRect(Rect(Point(left, top), Point(left + m_borderWidth.left - 1, bottom)));
    }
}

void UIWidget::drawIcon(const Rect& screenCoords)
{
    if(!m_icon)
        return;
    Rect drawRect;
    if(m_iconRect.isValid()) {
        drawRect = m_iconRect;
        drawRect.translate(screenCoords.left(), screenCoords.top());
    } else {
        drawRect.setSize(m_iconClipRect.size());
        if(m_iconAlign != Fw::AlignNone)
            drawRect.alignIn(screenCoords, m_iconAlign);
        else
            drawRect.moveCenter(screenCoords.center());
    }
    drawRect.translate(m_iconOffset.x, m_iconOffset.y);
    g_painter->setColor(m_iconColor);
    g_painter->drawTexturedRect(drawRect, m_icon, m_iconClipRect);
}

// ---- Image

void UIWidget::parseImageStyle(const QVMLNodePtr& styleNode)
{
    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if(tag == "image-source")
            setImageSource(stdext::resolve_path(node->value<std::string>(), node->source()));
        else if(tag == "image-offset-x")
            setImageOffsetX(node->value<int>());
        else if(tag == "image-offset-y")
            setImageOffsetY(node->value<int>());
        else if(tag == "image-offset")
            setImageOffset(node->value<Point>());
        else if(tag == "image-width")
            setImageWidth(node->value<int>());
        else if(tag == "image-height")
            setImageHeight(node->value<int>());
        else if(tag == "image-size")
            setImageSize(node->value<Size>());
        else if(tag == "image-rect")
            setImageRect(node->value<Rect>());
        else if(tag == "image-clip")
            setImageClip(node->value<Rect>());
        else if(tag == "image-fixed-ratio")
            setImageFixedRatio(node->value<bool>());
        else if(tag == "image-repeated")
            setImageRepeated(node->value<bool>());
        else if(tag == "image-smooth")
            setImageSmooth(node->value<bool>());
        else if(tag == "image-color")
            setImageColor(node->value<Color>());
        else if(tag == "image-border-top")
            setImageBorderTop(node->value<int>());
        else if(tag == "image-border-right")
            setImageBorderRight(node->value<int>());
        else if(tag == "image-border-bottom")
            setImageBorderBottom(node->value<int>());
        else if(tag == "image-border-left")
            setImageBorderLeft(node->value<int>());
        else if(tag == "image-border")
            setImageBorder(node->value<int>());
        else if(tag == "image-auto-resize")
            setImageAutoResize(node->value<bool>());
    }
}

void UIWidget::setImageSource(const std::string& source)
{
    m_imageTexture = source.empty() ? nullptr : g_textures.getTexture(source);
    // A texture that failed to load has no size to take: the rect stays as it is.
    if(m_imageTexture && m_imageTexture->getWidth() > 0 && m_imageTexture->getHeight() > 0 &&
       (!m_rect.isValid() || m_imageAutoResize)) {
        Size size = m_rect.size();
        if(m_imageAutoResize || m_rect.width() <= 0)
            size.setWidth(m_imageTexture->getWidth());
        if(m_imageAutoResize || m_rect.height() <= 0)
            size.setHeight(m_imageTexture->getHeight());
        setRect(Rect(m_rect.topLeft(), size));
    }
    m_imageMustUpdate = true;
}

int UIWidget::getImageTextureWidth() const
{
    return m_imageTexture ? m_imageTexture->getWidth() : 0;
}

int UIWidget::getImageTextureHeight() const
{
    return m_imageTexture ? m_imageTexture->getHeight() : 0;
}

void UIWidget::drawImage(const Rect& screenCoords)
{
    if(!m_imageTexture || !screenCoords.isValid())
        return;
    // A texture reloaded at another size needs new texture coordinates too.
    if(m_imageMustUpdate || screenCoords != m_imageCachedScreenCoords ||
       m_imageTexture->getSize() != m_imageCachedTextureSize)
        buildImageCoordinates(screenCoords);
    g_painter->setColor(m_imageColor);
    g_painter->drawTexturedCoordinates(m_imageCoordsBuffer, m_imageTexture.get());
}

void UIWidget::buildImageCoordinates(const Rect& screenCoords)
{
    m_imageCoordsBuffer.clear();
    m_imageCachedScreenCoords = screenCoords;
    m_imageCachedTextureSize = m_imageTexture->getSize();
    m_imageMustUpdate = false;

    Rect drawRect = screenCoords;
    drawRect.translate(m_imageRect.left(), m_imageRect.top());
    if(m_imageRect.isValid())
        drawRect.setSize(m_imageRect.size());
    const Size textureSize = m_imageTexture->getSize();
    const Rect clipRect = m_imageClipRect.isValid() ? m_imageClipRect : Rect(Point(0, 0), textureSize);

    if(m_imageBordered) {
        const int top = std::max(m_imageBorder.top, 0);
        const int right = std::max(m_imageBorder.right, 0);
        const int bottom = std::max(m_imageBorder.bottom, 0);
        const int left = std::max(m_imageBorder.left, 0);
        const int cx1 = clipRect.left(), cy1 = clipRect.top(), cx2 = clipRect.right(), cy2 = clipRect.bottom();
        const int dx1 = drawRect.left(), dy1 = drawRect.top();
        const int centerWidth = drawRect.width() - left - right;
        const int centerHeight = drawRect.height() - top - bottom;
        const auto piece = [this](const Point& srcTopLeft, const Point& srcBottomRight, const Point& dest, int width,
                                  int height) {
            if(width <= 0 || height <= 0)
                return;
            m_imageCoordsBuffer.addRepeatedRects(Rect(dest, Size(width, height)), Rect(srcTopLeft, srcBottomRight));
        };
        if(centerWidth > 0 && centerHeight > 0)
            piece({cx1 + left, cy1 + top}, {cx2 - right, cy2 - bottom}, {dx1 + left, dy1 + top}, centerWidth,
                  centerHeight);
        piece({cx1, cy1}, {cx1 + left - 1, cy1 + top - 1}, {dx1, dy1}, left, top);
        piece({cx1 + left, cy1}, {cx2 - right, cy1 + top - 1}, {dx1 + left, dy1}, centerWidth, top);
        piece({cx2 - right + 1, cy1}, {cx2, cy1 + top - 1}, {dx1 + left + centerWidth, dy1}, right, top);
        piece({cx1, cy1 + top}, {cx1 + left - 1, cy2 - bottom}, {dx1, dy1 + top}, left, centerHeight);
        piece({cx2 - right + 1, cy1 + top}, {cx2, cy2 - bottom}, {dx1 + left + centerWidth, dy1 + top}, right,
              centerHeight);
        piece({cx1, cy2 - bottom + 1}, {cx1 + left - 1, cy2}, {dx1, dy1 + top + centerHeight}, left, bottom);
        piece({cx1 + left, cy2 - bottom + 1}, {cx2 - right, cy2}, {dx1 + left, dy1 + top + centerHeight}, centerWidth,
              bottom);
        piece({cx2 - right + 1, cy2 - bottom + 1}, {cx2, cy2}, {dx1 + left + centerWidth, dy1 + top + centerHeight},
              right, bottom);
    } else if(m_imageFixedRatio) {
        const int64_t width = drawRect.width(), height = drawRect.height();
        const int64_t textureWidth = textureSize.width(), textureHeight = textureSize.height();
        Rect source(Point(0, 0), textureSize);
        if(width > 0 && height > 0) {
            const int64_t croppedWidth = width * textureHeight / height;
            if(croppedWidth > textureWidth) {
                const int64_t croppedHeight = height * textureWidth / width;
                const int64_t y = (textureHeight - croppedHeight) / 2;
                source = Rect(Point(0, int(y)), Point(int(textureWidth - 1), int(y + croppedHeight - 1)));
            } else {
                const int64_t x = (textureWidth - croppedWidth) / 2;
                source = Rect(Point(int(x), 0), Point(int(x + croppedWidth - 1), int(textureHeight - 1)));
            }
        }
        m_imageCoordsBuffer.addRect(drawRect, source);
    } else if(m_imageRepeated) {
        m_imageCoordsBuffer.addRepeatedRects(drawRect, clipRect);
    } else {
        m_imageCoordsBuffer.addRect(drawRect, clipRect);
    }
}

void UIWidget::move(int x, int y)
{
    setRectCoords(x, y, x + (int64_t(m_rect.right()) - m_rect.left()), y + (int64_t(m_rect.bottom()) - m_rect.top()));
}

void UIWidget::resize(int width, int height)
{
    setRectCoords(m_rect.left(), m_rect.top(), m_rect.left() + int64_t(width) - 1, m_rect.top() + int64_t(height) - 1);
}

Rect UIWidget::getMarginRect() const
{
    Rect rect = m_rect;
    rect.setCoords(m_rect.left() - m_margin.left, m_rect.top() - m_margin.top, m_rect.right() + m_margin.right,
                   m_rect.bottom() + m_margin.bottom);
    return rect;
}

Rect UIWidget::getPaddingRect() const
{
    Rect rect = m_rect;
    rect.setCoords(m_rect.left() + m_padding.left, m_rect.top() + m_padding.top, m_rect.right() - m_padding.right,
                   m_rect.bottom() - m_padding.bottom);
    return rect;
}

Rect UIWidget::getChildrenRect() const
{
    const Rect padding = getPaddingRect();
    Rect united;
    bool any = false;
    for(const UIWidgetPtr& child : m_children) {
        if(!child->isExplicitlyVisible() || !child->getRect().isValid())
            continue;
        united = any ? united.united(child->getMarginRect()) : child->getMarginRect();
        any = true;
    }
    if(!any)
        return padding;
    if(united.isValid()) {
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
    m_id = id;
    callLuaField("onIdChange", id);
}

bool UIWidget::hasState(Fw::WidgetState state) const
{
    if(state == Fw::InvalidState)
        return false;
    return (m_states & state) != 0;
}

bool UIWidget::computeState(Fw::WidgetState state) const
{
    switch(state) {
    case Fw::ActiveState: {
        for(const UIWidget* w = this; w; w = w->m_parent.get()) {
            if(!w->m_enabled || (w->m_parent && w->m_parent->m_focusedChild.get() != w))
                return false;
        }
        return true;
    }
    case Fw::FocusState:
        return m_parent && m_parent->m_focusedChild.get() == this;
    case Fw::DisabledState:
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
        return m_parent && m_parent->getFirstChild().get() != this && m_parent->getLastChild().get() != this;
    case Fw::AlternateState:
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

void UIWidget::updateState(Fw::WidgetState state)
{
    if(m_destroyed || state == Fw::InvalidState || state == Fw::CheckedState || state == Fw::OnState)
        return;
    if(std::find(std::begin(allStates), std::end(allStates), state) == std::end(allStates))
        return;
    const UIWidgetPtr keep = self();
    const bool newValue = computeState(state);
    const bool oldValue = (m_states & state) != 0;
    if(newValue != oldValue && (state == Fw::ActiveState || state == Fw::DisabledState || state == Fw::HiddenState)) {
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

void UIWidget::updatePositionStates()
{
    if(m_destroyed)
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
    m_enabled = enabled;
    updateState(Fw::DisabledState);
    updateState(Fw::ActiveState);
}

void UIWidget::setEnabled(bool enabled)
{
    // While the parent holds a lock the flag it had before is what the script changes; a sibling of
    // the lock stays disabled until the lock goes.
    if(m_enabledBeforeLock) {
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
        parent->focusPreviousChild(Fw::ActiveFocusReason, true);
    }
    updateParentLayout();
    updateState(Fw::ActiveState);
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
    if(focusable && !parent->getFocusedChild() && parent->getAutoFocusPolicy() != Fw::AutoFocusNone)
        focus();
    else if(!focusable && isFocused())
        parent->focusPreviousChild(Fw::ActiveFocusReason, true);
}

void UIWidget::setChecked(bool checked)
{
    const int32_t old = m_states;
    m_states = checked ? (m_states | Fw::CheckedState) : (m_states & ~Fw::CheckedState);
    if(old == m_states)
        return;
    const UIWidgetPtr keep = self();
    updateStyle();
    callLuaField("onCheckChange", checked);
}

void UIWidget::setOn(bool on)
{
    const int32_t old = m_states;
    m_states = on ? (m_states | Fw::OnState) : (m_states & ~Fw::OnState);
    if(old != m_states)
        updateStyle();
}

void UIWidget::focus()
{
    if(m_destroyed || !m_focusable || !m_parent)
        return;
    const UIWidgetPtr parent = m_parent;
    parent->focusChild(self(), Fw::ActiveFocusReason);
}

void UIWidget::focusChild(const UIWidgetPtr& child, Fw::FocusReason reason)
{
    if(m_destroyed || child == m_focusedChild)
        return;
    if(child && !hasChild(child)) {
        g_logger.error("attempt to focus an unknown child in a UIWidget");
        return;
    }
    const UIWidgetPtr keep = self();
    const UIWidgetPtr focused = child;
    const UIWidgetPtr old = m_focusedChild;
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
    const UIWidgetList children = m_children;
    UIWidgetList candidates;
    auto focused = std::find(children.begin(), children.end(), m_focusedChild);
    if(focused == children.end() || !m_focusedChild) {
        candidates = children;
    } else {
        candidates.insert(candidates.end(), focused + 1, children.end());
        if(rotate)
            candidates.insert(candidates.end(), children.begin(), focused);
    }
    for(const UIWidgetPtr& child : candidates) {
        if(child->isFocusable() && child->isExplicitlyEnabled() && !child->isHidden()) {
            if(child != m_focusedChild)
                focusChild(child, reason);
            return;
        }
    }
}

void UIWidget::focusPreviousChild(Fw::FocusReason reason, bool rotate)
{
    if(m_destroyed)
        return;
    const UIWidgetList children(m_children.rbegin(), m_children.rend());
    UIWidgetList candidates;
    auto focused = std::find(children.begin(), children.end(), m_focusedChild);
    if(focused == children.end() || !m_focusedChild) {
        candidates = children;
    } else {
        candidates.insert(candidates.end(), focused + 1, children.end());
        if(rotate)
            candidates.insert(candidates.end(), children.begin(), focused);
    }
    for(const UIWidgetPtr& child : candidates) {
        if(child->isFocusable() && child->isExplicitlyEnabled() && !child->isHidden()) {
            if(child != m_focusedChild)
                focusChild(child, reason);
            return;
        }
    }
}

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

void UIWidget::lockChild(const UIWidgetPtr& child)
{
    if(m_destroyed || !child)
        return;
    if(!hasChild(child)) {
        errorAt("cannot find child", __PRETTY_FUNCTION__);
        return;
    }
    const UIWidgetPtr keep = self();
    const UIWidgetPtr locked = child;
    if(isChildLocked(locked))
        unlockChild(locked);
    const UIWidgetList children = m_children;
    // The first lock keeps each child's own flag for the moment the last lock goes.
    if(m_lockedChildren.empty()) {
        for(const UIWidgetPtr& c : children)
            c->m_enabledBeforeLock = c->m_enabled;
    }
    m_lockedChildren.push_front(locked);
    for(const UIWidgetPtr& c : children) {
        if(hasChild(c))
            c->setEnabledFlag(c == locked);
    }
    if(locked->isFocusable())
        focusChild(locked, Fw::ActiveFocusReason);
}

void UIWidget::unlockChild(const UIWidgetPtr& child)
{
    if(m_destroyed || !child)
        return;
    if(!hasChild(child)) {
        errorAt("cannot find child", __PRETTY_FUNCTION__);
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
            c->m_enabledBeforeLock.reset();
            c->setEnabledFlag(enabled);
        }
    }
    if(newLock && newLock->isFocusable())
        focusChild(newLock, Fw::ActiveFocusReason);
}

void UIWidget::lock()
{
    forwardToParent(&UIWidget::lockChild);
}

void UIWidget::unlock()
{
    forwardToParent(&UIWidget::unlockChild);
}

void UIWidget::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    if(m_textWrap && oldRect.size() != newRect.size())
        updateText();
    // Free-placed children stay inside the new padding rect; anchored ones are the layout's.
    const UIWidgetList children = m_children;
    for(const UIWidgetPtr& child : children) {
        if(!child->isAnchored() && !child->isHidden())
            child->bindRectToParent();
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

bool UIWidget::onMousePress(const Point& mousePos, Fw::MouseButton button)
{
    if(button == Fw::MouseLeftButton) {
        if(m_clickTimer.isStopped() || m_clickTimer.elapsedMillis() > doubleClickMillis) {
            m_clickTimer.restart();
        } else {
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

void UIWidget::grabMouse()
{
    if(m_destroyed)
        return;
    g_ui.setMouseReceiver(self());
}

void UIWidget::ungrabMouse()
{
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
    if(g_ui.getKeyboardReceiver().get() == this)
        g_ui.resetKeyboardReceiver();
}

void UIWidget::setVirtualOffset(const Point& offset)
{
    m_virtualOffset = offset;
    if(const UILayoutPtr layout = m_layout)
        layout->update();
}

void UIWidget::setMargins(int top, int right, int bottom, int left)
{
    m_margin = {top, right, bottom, left};
    updateParentLayout();
}

void UIWidget::setPaddings(int top, int right, int bottom, int left)
{
    m_padding = {top, right, bottom, left};
    updateLayout();
}

void UIWidget::setFixedSize(bool fixed)
{
    m_fixedSize = fixed;
    updateParentLayout();
}

void UIWidget::setLayout(const UILayoutPtr& layout)
{
    if(!layout)
        throw stdext::exception("attempt to set a nil layout to a widget");
    // Setting the layout it has must not take the layout's parent away.
    if(layout == m_layout)
        return;
    // A layout placing another widget's children cannot serve two parents.
    const UIWidgetPtr owner = layout->getParentWidget();
    if(owner && owner.get() != this && owner->m_layout == layout) {
        warnAt(stdext::format("attempt to set a layout that widget '%s' still uses", owner->getId()),
               __PRETTY_FUNCTION__);
        return;
    }
    const UIWidgetPtr keep = self();
    const UILayoutPtr oldLayout = m_layout;
    if(oldLayout)
        oldLayout->disableUpdates();
    layout->setParent(keep);
    layout->disableUpdates();
    const UIWidgetList children = m_children;
    for(const UIWidgetPtr& child : children) {
        if(oldLayout)
            oldLayout->removeWidget(child);
        layout->addWidget(child);
    }
    if(oldLayout) {
        oldLayout->enableUpdates();
        oldLayout->setParent(nullptr);
        oldLayout->update();
    }
    layout->enableUpdates();
    m_layout = layout;
}

UILayoutPtr UIWidget::getLayout() const
{
    return m_layout;
}

void UIWidget::updateLayout()
{
    if(m_destroyed)
        return;
    const UIWidgetPtr keep = self();
    if(const UILayoutPtr layout = m_layout)
        layout->update();
    // The parent's pass waits for the next dispatcher cycle so that a pass in progress is not re-entered.
    if(m_parent) {
        if(const UILayoutPtr parentLayout = m_parent->m_layout)
            parentLayout->updateLater();
    }
}

void UIWidget::updateParentLayout()
{
    if(m_destroyed)
        return;
    if(m_parent) {
        const UIWidgetPtr parent = m_parent;
        parent->updateLayout();
    } else {
        updateLayout();
    }
}

UIAnchorLayoutPtr UIWidget::getAnchoredLayout() const
{
    if(!m_parent || !m_parent->m_layout || !m_parent->m_layout->isUIAnchorLayout())
        return nullptr;
    return UIAnchorLayoutPtr(static_cast<UIAnchorLayout*>(m_parent->m_layout.get()));
}

bool UIWidget::isAnchored() const
{
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    return layout && layout->hasAnchorGroup(UIWidgetPtr(const_cast<UIWidget*>(this)));
}

void UIWidget::addAnchor(Fw::AnchorEdge anchoredEdge, const std::string& hookedWidgetId, Fw::AnchorEdge hookedEdge)
{
    if(m_destroyed)
        return;
    if(const UIAnchorLayoutPtr layout = anchorLayoutFor(__PRETTY_FUNCTION__))
        layout->addAnchor(self(), anchoredEdge, hookedWidgetId, hookedEdge);
}

UIAnchorLayoutPtr UIWidget::anchorLayoutFor(const char* location) const
{
    UIAnchorLayoutPtr layout = getAnchoredLayout();
    if(!layout)
        errorAt(stdext::format("cannot add anchors to widget '%s': the parent doesn't use anchors layout", m_id),
                location);
    return layout;
}

void UIWidget::removeAnchor(Fw::AnchorEdge anchoredEdge)
{
    addAnchor(anchoredEdge, "none", Fw::AnchorNone);
}

void UIWidget::centerIn(const std::string& hookedWidgetId)
{
    if(m_destroyed)
        return;
    if(const UIAnchorLayoutPtr layout = anchorLayoutFor(__PRETTY_FUNCTION__))
        layout->centerIn(self(), hookedWidgetId);
}

void UIWidget::fill(const std::string& hookedWidgetId)
{
    if(m_destroyed)
        return;
    if(const UIAnchorLayoutPtr layout = anchorLayoutFor(__PRETTY_FUNCTION__))
        layout->fill(self(), hookedWidgetId);
}

void UIWidget::breakAnchors()
{
    if(m_destroyed)
        return;
    if(const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->removeWidget(self());
}

// ---- Style application and state styles

namespace {

// Restores the loading flag on every way out of a style application, unwinding included.
class LoadingStyleGuard {
public:
    explicit LoadingStyleGuard(bool& loading) : m_loading(loading), m_before(loading) { m_loading = true; }
    ~LoadingStyleGuard() { m_loading = m_before; }
    LoadingStyleGuard(const LoadingStyleGuard&) = delete;
    LoadingStyleGuard& operator=(const LoadingStyleGuard&) = delete;

private:
    bool& m_loading;
    bool m_before;
};

// Visits the children that are not null without copying the list: f must not add or remove children.
template<typename F>
void forEachChildOf(const QVMLNode& node, const F& f)
{
    for(int i = 0, count = node.size(); i < count; ++i) {
        const QVMLNodePtr child = node.atIndex(i);
        if(!child->isNull())
            f(child);
    }
}

} // namespace

void UIWidget::applyStyle(const QVMLNodePtr& styleNode)
{
    if(m_destroyed || !styleNode || !styleNode->hasChildren())
        return;
    const UIWidgetPtr keep = self();
    const QVMLNodePtr node = styleNode;
    LoadingStyleGuard loading(m_loadingStyle);
    const char* const location = __PRETTY_FUNCTION__;
    const auto fail = [&](const char* message) {
        errorAt(stdext::format("failed to apply style to widget '%s': %s", m_id, message), location);
    };
    try {
        // "!" values are script expressions, evaluated once: the node keeps the result.
        forEachChildOf(*node, [](const QVMLNodePtr& child) {
            const std::string& tag = child->tag();
            if(tag.empty() || tag.front() != '!')
                return;
            g_lua.evaluateExpression(stdext::format("tostring(%s)", child->value<std::string>()),
                                     "@" + child->source() + ": [" + tag + "]");
            child->setValue(g_lua.popString());
            child->setTag(tag.substr(1));
        });

        onStyleApply(node->tag(), node);
        callLuaField("onStyleApply", node->tag(), node);

        if(m_firstOnStyle) {
            const UIWidgetPtr parent = m_parent;
            if(parent && m_focusable && m_visible && m_enabled) {
                const Fw::AutoFocusPolicy policy = parent->getAutoFocusPolicy();
                const bool takesFocus = parent->getFocusedChild()
                                            ? policy == Fw::AutoFocusLast
                                            : policy == Fw::AutoFocusFirst || policy == Fw::AutoFocusLast;
                // The handlers above may have destroyed the widget or made it unfocusable.
                if(takesFocus && !m_destroyed && m_focusable)
                    parent->focusChild(keep, Fw::ActiveFocusReason);
            }
            m_firstOnStyle = false;
        }
    } catch(const stdext::exception& e) {
        fail(e.what());
    } catch(const std::exception& e) {
        fail(e.what());
    }
}

void UIWidget::setStyle(const std::string& styleName)
{
    const QVMLNodePtr style = g_ui.getStyle(styleName);
    if(!style) {
        errorAt(stdext::format("unable to retrieve style '%s': not a defined style", styleName), __PRETTY_FUNCTION__);
        return;
    }
    const UIWidgetPtr keep = self();
    const QVMLNodePtr copy = style->clone();
    applyStyle(copy);
    m_style = copy;
    updateStyle();
}

void UIWidget::setStyleFromNode(const QVMLNodePtr& styleNode)
{
    const UIWidgetPtr keep = self();
    const QVMLNodePtr node = styleNode;
    applyStyle(node);
    m_style = node;
    updateStyle();
}

void UIWidget::mergeStyle(const QVMLNodePtr& styleNode)
{
    const UIWidgetPtr keep = self();
    const QVMLNodePtr node = styleNode;
    applyStyle(node);
    if(!m_style)
        m_style = QVMLNode::create();
    // The merge would rename the style after the merged node.
    const std::string tag = m_style->tag();
    const std::string source = m_style->source();
    m_style->merge(node);
    m_style->setTag(tag);
    m_style->setSource(source);
    updateStyle();
}

std::string UIWidget::getStyleName() const
{
    return m_style ? m_style->tag() : std::string();
}

namespace {

// A "$" tag names states that must all hold: "hover", "!disabled focus"; "$" alone always holds.
bool stateBlockMatches(std::string_view words, int32_t states)
{
    while(!words.empty()) {
        const size_t blank = words.find(' ');
        std::string_view word = words.substr(0, blank);
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
        if(word.empty())
            continue;
        const bool negated = word.front() == '!';
        if(negated)
            word.remove_prefix(1);
        const Fw::WidgetState state = Fw::translateState(std::string(word));
        // An unknown word is never set, so it fails plain and holds after "!".
        const bool set = state != Fw::InvalidState && (states & state) != 0;
        if(set == negated)
            return false;
    }
    return true;
}

} // namespace

void UIWidget::updateStyle()
{
    if(m_destroyed)
        return;
    // Never nested inside an application: a state block that changes a state would apply itself
    // inside itself without end. One queued request serves every change made meanwhile.
    if(m_loadingStyle) {
        if(!m_updateStyleScheduled) {
            const UIWidgetPtr keep = self();
            g_dispatcher.addEvent([keep] {
                keep->m_updateStyleScheduled = false;
                keep->updateStyle();
            });
            m_updateStyleScheduled = true;
        }
        return;
    }
    if(!m_style)
        return;
    const UIWidgetPtr keep = self();
    const QVMLNodePtr style = m_style;
    const QVMLNodePtr stateStyle = QVMLNode::create();
    // The base values of what the previous state style changed; a property without one keeps its state value.
    if(m_stateStyle) {
        forEachChildOf(*m_stateStyle, [&](const QVMLNodePtr& changed) {
            if(const QVMLNodePtr base = style->get(changed->tag()))
                stateStyle->addChild(base->clone());
        });
    }
    forEachChildOf(*style, [&](const QVMLNodePtr& block) {
        const std::string& tag = block->tag();
        if(!tag.empty() && tag.front() == '$' && stateBlockMatches(std::string_view(tag).substr(1), m_states))
            stateStyle->merge(block);
    });
    applyStyle(stateStyle);
    m_stateStyle = stateStyle;
}

void UIWidget::onStyleApply(const std::string&, const QVMLNodePtr& styleNode)
{
    if(m_destroyed)
        return;
    if(const QVMLNodePtr idNode = styleNode->get("id"))
        setId(idNode->value<std::string>());
    parseBaseStyle(styleNode);
    parseImageStyle(styleNode);
    parseTextStyle(styleNode);
    g_ui.requestRepaint();
}

// ---- Key delivery

template<typename Deliver>
bool UIWidget::deliverToFocusedChildren(const Deliver& deliver)
{
    // Copies, so that handlers may change the tree; the vector stays empty (and unallocated) unless
    // the tree holds more than one focused child.
    UIWidgetPtr first;
    std::vector<UIWidgetPtr> others;
    for(const UIWidgetPtr& child : m_children) {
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

bool UIWidget::deliverKeyText(const std::string& keyText)
{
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

bool UIWidget::deliverKeyUp(uint8_t keyCode, int keyboardModifiers)
{
    const UIWidgetPtr keep = self();
    if(deliverToFocusedChildren(
           [&](const UIWidgetPtr& child) { return child->deliverKeyUp(keyCode, keyboardModifiers); }))
        return true;
    return onKeyUp(keyCode, keyboardModifiers);
}

// ---- Base style properties ----

namespace {

int clampToInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The chunk name of a script written in a style: where it came from and under which tag.
std::string scriptOrigin(const QVMLNodePtr& node)
{
    return "@" + node->source() + ": [" + node->tag() + "]";
}

} // namespace

void UIWidget::setRectCoords(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    setRect(Rect(Point(clampToInt(left), clampToInt(top)), Point(clampToInt(right), clampToInt(bottom))));
}

void UIWidget::moveRectTo(Rect& rect, const Point& topLeft)
{
    const int64_t right = int64_t(topLeft.x) + (int64_t(rect.right()) - rect.left());
    const int64_t bottom = int64_t(topLeft.y) + (int64_t(rect.bottom()) - rect.top());
    rect = Rect(topLeft, Point(clampToInt(right), clampToInt(bottom)));
}

void UIWidget::setRectWidth(Rect& rect, int64_t width)
{
    rect.setRight(clampToInt(rect.left() + width - 1));
}

void UIWidget::setRectHeight(Rect& rect, int64_t height)
{
    rect.setBottom(clampToInt(rect.top() + height - 1));
}

void UIWidget::setRectSize(Rect& rect, const Size& size)
{
    setRectWidth(rect, size.width());
    setRectHeight(rect, size.height());
}

void UIWidget::setIcon(const std::string& iconFile)
{
    if(iconFile.empty()) {
        m_icon = nullptr;
        return;
    }
    m_icon = g_textures.getTexture(iconFile);
    if(m_icon && !m_iconClipRect.isValid())
        m_iconClipRect = Rect(0, 0, m_icon->getWidth(), m_icon->getHeight());
}

void UIWidget::setBorderWidth(int width)
{
    m_borderWidth = {width, width, width, width};
    updateLayout();
}

void UIWidget::setBorderColor(const Color& color)
{
    for(Color& side : m_borderColor)
        side = color;
    updateLayout();
}

void UIWidget::storeScriptFields(const QVMLNodePtr& styleNode)
{
    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if(tag.starts_with("@")) {
            // Handlers belong to the widget's first style; later styles would replace what scripts set.
            if(!m_firstOnStyle)
                continue;
            g_lua.loadFunction(node->value(), scriptOrigin(node));
            storeLuaField(std::string_view(tag).substr(1));
        } else if(tag.starts_with("&")) {
            g_lua.evaluateExpression(node->value(), scriptOrigin(node));
            storeLuaField(std::string_view(tag).substr(1));
        }
    }
}

void UIWidget::parseSides(const QVMLNodePtr& node, bool margins)
{
    using SideSetter = void (UIWidget::*)(int);
    static constexpr SideSetter marginSetters[4] = {&UIWidget::setMarginTop, &UIWidget::setMarginRight,
                                                    &UIWidget::setMarginBottom, &UIWidget::setMarginLeft};
    static constexpr SideSetter paddingSetters[4] = {&UIWidget::setPaddingTop, &UIWidget::setPaddingRight,
                                                     &UIWidget::setPaddingBottom, &UIWidget::setPaddingLeft};
    const std::string value = node->value();
    // An empty value has no pieces at all (splitting it would give one empty piece, read as 0).
    if(value.empty())
        return;
    const std::vector<int> v = stdext::split<int>(value, " ");
    int sides[4];
    switch(v.size()) {
    case 1:
        sides[0] = sides[1] = sides[2] = sides[3] = v[0];
        break;
    case 2:
        sides[0] = sides[2] = v[0];
        sides[1] = sides[3] = v[1];
        break;
    case 3:
        sides[0] = v[0];
        sides[1] = sides[3] = v[1];
        sides[2] = v[2];
        break;
    case 4:
        std::copy(v.begin(), v.end(), sides);
        break;
    default:
        return;
    }
    const SideSetter* setters = margins ? marginSetters : paddingSetters;
    for(int i = 0; i < 4; ++i)
        (this->*setters[i])(sides[i]);
}

void UIWidget::parseLayoutProperty(const QVMLNodePtr& node)
{
    std::string type = node->value();
    if(type.empty())
        type = node->valueAt<std::string>("type", std::string());
    if(!type.empty()) {
        const UIWidgetPtr keep = self();
        UILayoutPtr layout;
        if(type == "horizontalBox")
            layout = UILayoutPtr(new UIHorizontalLayout(keep));
        else if(type == "verticalBox")
            layout = UILayoutPtr(new UIVerticalLayout(keep));
        else if(type == "grid")
            layout = UILayoutPtr(new UIGridLayout(keep));
        else if(type == "anchor")
            layout = UILayoutPtr(new UIAnchorLayout(keep));
        else
            throw QVMLException(node.get(), "cannot determine layout type");
        setLayout(layout);
    }
    // Settings without a type go to the layout the widget has; with none they have nowhere to go.
    if(node->hasChildren()) {
        if(const UILayoutPtr layout = m_layout)
            layout->applyStyle(node);
    }
}

void UIWidget::parseAnchorProperty(const QVMLNodePtr& node)
{
    if(!m_parent) {
        // A later style (a state block) may carry the anchors of the first; without a parent it has no use.
        if(m_firstOnStyle)
            throw QVMLException(node.get(), "cannot create anchor, there is no parent widget!");
        return;
    }
    if(!getAnchoredLayout())
        throw QVMLException(node.get(), "cannot create anchor, the parent widget doesn't use anchor layout!");

    const std::string what = node->tag().substr(std::string_view("anchors.").size());
    const std::string value = node->value();
    if(what == "fill") {
        fill(value);
    } else if(what == "centerIn") {
        centerIn(value);
    } else {
        const Fw::AnchorEdge anchoredEdge = Fw::translateAnchorEdge(what);
        if(value == "none") {
            removeAnchor(anchoredEdge);
            return;
        }
        const std::vector<std::string> pieces = stdext::split(value, ".");
        if(pieces.size() != 2)
            throw QVMLException(node.get(), "invalid anchor description");
        const Fw::AnchorEdge hookedEdge = Fw::translateAnchorEdge(pieces[1]);
        if(anchoredEdge == Fw::AnchorNone)
            throw QVMLException(node.get(), "invalid anchor edge");
        if(hookedEdge == Fw::AnchorNone)
            throw QVMLException(node.get(), "invalid anchor target edge");
        addAnchor(anchoredEdge, pieces[0], hookedEdge);
    }
}

void UIWidget::parseBaseStyle(const QVMLNodePtr& styleNode)
{
    if(!styleNode)
        return;
    const UIWidgetPtr keep = self();
    storeScriptFields(styleNode);

    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if(tag == "color")
            setColor(node->value<Color>());
        else if(tag == "x")
            move(node->value<int>(), m_rect.top());
        else if(tag == "y")
            move(m_rect.left(), node->value<int>());
        else if(tag == "pos") {
            const Point pos = node->value<Point>();
            move(pos.x, pos.y);
        } else if(tag == "width")
            setRectCoords(m_rect.left(), m_rect.top(), m_rect.left() + int64_t(node->value<int>()) - 1,
                          m_rect.bottom());
        else if(tag == "height")
            setRectCoords(m_rect.left(), m_rect.top(), m_rect.right(), m_rect.top() + int64_t(node->value<int>()) - 1);
        else if(tag == "rect")
            setRect(node->value<Rect>());
        else if(tag == "background" || tag == "background-color")
            setBackgroundColor(node->value<Color>());
        else if(tag == "background-offset-x")
            setBackgroundOffsetX(node->value<int>());
        else if(tag == "background-offset-y")
            setBackgroundOffsetY(node->value<int>());
        else if(tag == "background-offset")
            setBackgroundOffset(node->value<Point>());
        else if(tag == "background-width")
            setBackgroundWidth(node->value<int>());
        else if(tag == "background-height")
            setBackgroundHeight(node->value<int>());
        else if(tag == "background-size")
            setBackgroundSize(node->value<Size>());
        else if(tag == "background-rect")
            setBackgroundRect(node->value<Rect>());
        else if(tag == "icon" || tag == "icon-source") {
            // An empty path drops the icon rather than naming the style file's directory.
            const std::string path = node->value();
            setIcon(path.empty() ? path : stdext::resolve_path(path, node->source()));
        } else if(tag == "icon-color")
            setIconColor(node->value<Color>());
        else if(tag == "icon-offset-x")
            setIconOffsetX(node->value<int>());
        else if(tag == "icon-offset-y")
            setIconOffsetY(node->value<int>());
        else if(tag == "icon-offset")
            setIconOffset(node->value<Point>());
        else if(tag == "icon-width")
            setIconWidth(node->value<int>());
        else if(tag == "icon-height")
            setIconHeight(node->value<int>());
        else if(tag == "icon-size")
            setIconSize(node->value<Size>());
        else if(tag == "icon-rect")
            setIconRect(node->value<Rect>());
        else if(tag == "icon-clip")
            setIconClip(node->value<Rect>());
        else if(tag == "icon-align")
            setIconAlign(Fw::translateAlignment(node->value()));
        else if(tag == "opacity")
            setOpacity(node->value<float>());
        else if(tag == "rotation")
            setRotation(node->value<float>());
        else if(tag == "enabled")
            setEnabled(node->value<bool>());
        else if(tag == "visible")
            setVisible(node->value<bool>());
        else if(tag == "checked")
            setChecked(node->value<bool>());
        else if(tag == "draggable")
            setDraggable(node->value<bool>());
        else if(tag == "on")
            setOn(node->value<bool>());
        else if(tag == "focusable")
            setFocusable(node->value<bool>());
        else if(tag == "auto-focus")
            setAutoFocusPolicy(Fw::translateAutoFocusPolicy(node->value()));
        else if(tag == "phantom")
            setPhantom(node->value<bool>());
        else if(tag == "size")
            setSize(node->value<Size>());
        else if(tag == "fixed-size")
            setFixedSize(node->value<bool>());
        else if(tag == "clipping")
            setClipping(node->value<bool>());
        else if(tag == "border") {
            const std::vector<std::string> pieces = stdext::split(node->value(), " ");
            if(pieces.size() != 2)
                throw QVMLException(node.get(), "border param must have its width followed by its color");
            setBorderWidth(stdext::cast<int>(pieces[0]));
            setBorderColor(stdext::cast<Color>(pieces[1]));
        } else if(tag == "border-width")
            setBorderWidth(node->value<int>());
        else if(tag == "border-width-top")
            setBorderWidthTop(node->value<int>());
        else if(tag == "border-width-right")
            setBorderWidthRight(node->value<int>());
        else if(tag == "border-width-bottom")
            setBorderWidthBottom(node->value<int>());
        else if(tag == "border-width-left")
            setBorderWidthLeft(node->value<int>());
        else if(tag == "border-color")
            setBorderColor(node->value<Color>());
        else if(tag == "border-color-top")
            setBorderColorTop(node->value<Color>());
        else if(tag == "border-color-right")
            setBorderColorRight(node->value<Color>());
        else if(tag == "border-color-bottom")
            setBorderColorBottom(node->value<Color>());
        else if(tag == "border-color-left")
            setBorderColorLeft(node->value<Color>());
        else if(tag == "margin-top")
            setMarginTop(node->value<int>());
        else if(tag == "margin-right")
            setMarginRight(node->value<int>());
        else if(tag == "margin-bottom")
            setMarginBottom(node->value<int>());
        else if(tag == "margin-left")
            setMarginLeft(node->value<int>());
        else if(tag == "margin")
            parseSides(node, true);
        else if(tag == "padding-top")
            setPaddingTop(node->value<int>());
        else if(tag == "padding-right")
            setPaddingRight(node->value<int>());
        else if(tag == "padding-bottom")
            setPaddingBottom(node->value<int>());
        else if(tag == "padding-left")
            setPaddingLeft(node->value<int>());
        else if(tag == "padding")
            parseSides(node, false);
        else if(tag == "layout")
            parseLayoutProperty(node);
        else if(tag.starts_with("anchors."))
            parseAnchorProperty(node);
    }
}

// ---- end of base style properties ----

// ---- Text: layout, auto-resize, drawing and the text properties of the style ----

BitmapFontPtr UIWidget::defaultFont()
{
    return g_fonts.getDefaultFont();
}

void UIWidget::setText(std::string text, bool dontFireLuaCall)
{
    if(m_textOnlyUpperCase)
        stdext::toupper(text);
    if(text == m_text)
        return;
    const UIWidgetPtr keep = self();
    std::string oldText = std::move(m_text);
    m_text = std::move(text);
    updateText();
    if(!dontFireLuaCall) {
        const std::string newText = m_text;
        onTextChange(newText, oldText);
    }
}

void UIWidget::setFont(const std::string& fontName)
{
    m_font = g_fonts.getFont(fontName);
    updateText();
    onFontChange(fontName);
}

void UIWidget::setTextOffset(const Point& offset)
{
    m_textOffset = offset;
    updateText();
}

void UIWidget::setTextWrap(bool wrap)
{
    m_textWrap = wrap;
    updateText();
}

void UIWidget::setTextAutoResize(bool autoResize)
{
    m_textHorizontalAutoResize = autoResize;
    m_textVerticalAutoResize = autoResize;
    updateText();
}

void UIWidget::setTextHorizontalAutoResize(bool autoResize)
{
    m_textHorizontalAutoResize = autoResize;
    updateText();
}

void UIWidget::setTextVerticalAutoResize(bool autoResize)
{
    m_textVerticalAutoResize = autoResize;
    updateText();
}

std::string UIWidget::getFont() const
{
    return m_font ? m_font->getName() : std::string();
}

Size UIWidget::getTextSize() const
{
    return m_font ? m_font->measureText(m_drawText) : Size(0, 0);
}

void UIWidget::resizeToText()
{
    const Size size = getTextSize();
    setRect(Rect(m_rect.topLeft(), size));
}

void UIWidget::updateText()
{
    if(m_textWrap && m_rect.isValid() && m_font)
        m_drawText = m_font->wrapText(m_text, getWidth() - m_textOffset.x);
    else
        m_drawText = m_text;

    if(m_rect.isValid() && !m_textHorizontalAutoResize && !m_textVerticalAutoResize) {
        m_textMustRecache = true;
        return;
    }

    Size textBox = m_font ? m_font->measureText(m_drawText) : Size(0, 0);
    textBox.setWidth(textBox.width() + m_padding.left + m_padding.right + m_textOffset.x);
    textBox.setHeight(textBox.height() + m_padding.top + m_padding.bottom + m_textOffset.y);

    Size size = getSize();
    if(size.width() <= 0 || (m_textHorizontalAutoResize && !m_textWrap))
        size.setWidth(textBox.width());
    if(size.height() <= 0 || m_textVerticalAutoResize)
        size.setHeight(textBox.height());
    setRect(Rect(m_rect.topLeft(), size));
    m_textMustRecache = true;
}

void UIWidget::drawText(const Rect& screenCoords)
{
    if(m_drawText.empty() || m_color.a() == 0.0f || !m_font)
        return;
    if(screenCoords != m_textCachedScreenCoords || m_textMustRecache) {
        CoordinateBuffer& buffer = m_textCoordsBuffer;
        buffer.clear();
        m_textMustRecache = false;
        Rect textRect = screenCoords;
        textRect.setTopLeft(screenCoords.topLeft() + m_textOffset);
        m_font->layoutTextInRect(buffer, m_drawText, textRect, m_textAlign);
        m_textCachedScreenCoords = screenCoords;
    }
    g_painter->setColor(m_color);
    if(const TexturePtr& texture = m_font->getTexture())
        g_painter->drawTexturedCoordinates(m_textCoordsBuffer, texture.get());
}

void UIWidget::onTextChange(const std::string& text, const std::string& oldText)
{
    g_ui.requestRepaint();
    callLuaField("onTextChange", text, oldText);
}

void UIWidget::onFontChange(const std::string& font)
{
    callLuaField("onFontChange", font);
}

void UIWidget::parseTextStyle(const QVMLNodePtr& styleNode)
{
    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if(tag == "text")
            setText(node->value<std::string>());
        else if(tag == "text-align")
            setTextAlign(Fw::translateAlignment(node->value<std::string>()));
        else if(tag == "text-offset")
            setTextOffset(node->value<Point>());
        else if(tag == "text-wrap")
            setTextWrap(node->value<bool>());
        else if(tag == "text-auto-resize")
            setTextAutoResize(node->value<bool>());
        else if(tag == "text-horizontal-auto-resize")
            setTextHorizontalAutoResize(node->value<bool>());
        else if(tag == "text-vertical-auto-resize")
            setTextVerticalAutoResize(node->value<bool>());
        else if(tag == "text-only-upper-case") {
            setTextOnlyUpperCase(node->value<bool>());
            setText(m_text);
        } else if(tag == "font")
            setFont(node->value<std::string>());
    }
}
// ---- end of text ----
