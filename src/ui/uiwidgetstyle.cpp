// Widget style application and state styles, and the widget's entry points to layouts and anchors.
#include "ui/uiwidget.h"

#include <string_view>

#include "core/event.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "lua/luainterface.h"
#include "markup/qvmlnode.h"
#include "stdext/format.h"
#include "ui/uianchorlayout.h"
#include "ui/uimanager.h"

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
        g_logger.logWithLocation(Fw::LogWarning,
                                 stdext::format("attempt to set a layout that widget '%s' still uses", owner->getId()),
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
        g_logger.logWithLocation(
            Fw::LogError,
            stdext::format("cannot add anchors to widget '%s': the parent doesn't use anchors layout", m_id), location);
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
        g_logger.logWithLocation(Fw::LogError,
                                 stdext::format("failed to apply style to widget '%s': %s", m_id, message), location);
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
        g_logger.logWithLocation(Fw::LogError,
                                 stdext::format("unable to retrieve style '%s': not a defined style", styleName),
                                 __PRETTY_FUNCTION__);
        return;
    }
    setStyleFromNode(style->clone());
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
    // Nothing to put back and no block that holds: the common case, which needs no node of its own.
    const bool restores = m_stateStyle && m_stateStyle->size() > 0;
    if(!restores) {
        bool anyHolds = false;
        forEachChildOf(*m_style, [&](const QVMLNodePtr& block) {
            const std::string& tag = block->tag();
            anyHolds = anyHolds || (!tag.empty() && tag.front() == '$' &&
                                    stateBlockMatches(std::string_view(tag).substr(1), m_states));
        });
        if(!anyHolds) {
            m_stateStyle = nullptr;
            return;
        }
    }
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
