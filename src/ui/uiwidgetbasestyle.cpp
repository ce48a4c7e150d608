// Base style properties: colours, background, icon, border, geometry, layout and anchors from a style node.
#include "ui/uiwidget.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "lua/luainterface.h"
#include "markup/qvmlnode.h"
#include "stdext/string.h"
#include "ui/uianchorlayout.h"
#include "ui/uigridlayout.h"
#include "ui/uihorizontallayout.h"
#include "ui/uiverticallayout.h"

namespace {

// The chunk name of a script written in a style: where it came from and under which tag.
std::string scriptOrigin(const QVMLNodePtr& node)
{
    // A leading @ makes Lua treat the rest of a chunk name as a file name and show it as it stands
    // in error messages. With source "ui/a.style" and tag "@onClick" the result is "@ui/a.style:
    // [@onClick]", so a failing script can be traced to both its file and its tag.
    return "@" + node->source() + ": [" + node->tag() + "]";
}

} // namespace

// Loads the texture through the texture manager and keeps the pointer; an empty path clears it and
// leaves the clip rectangle untouched.
void UIWidget::setIcon(const std::string& iconFile)
{
    if(iconFile.empty()) {
        m_icon = nullptr;
        return;
    }
    m_icon = g_textures.getTexture(iconFile);
    // The clip defaults to the whole texture only when no valid clip exists: a 32x16 texture gives
    // Rect(0, 0, 32, 16), while a valid clip stays as it is. The texture is tested first because a
    // load that yields null has no size to read.
    if(m_icon && !m_iconClipRect.isValid())
        m_iconClipRect = Rect(0, 0, m_icon->getWidth(), m_icon->getHeight());
}

void UIWidget::setBorderWidth(int width)
{
    // Clamped once, before the assignment, so that no side ever holds the raw number.
    width = clampEdge(width);
    m_borderWidth = {width, width, width, width};
    // Runs after all four sides are stored, so the layout never works with a mix of old and new
    // widths.
    updateLayout();
}

void UIWidget::setBorderColor(const Color& color)
{
    // Iterates by reference; with a plain Color the loop would change copies and leave the member
    // as it was.
    for(Color& side : m_borderColor)
        side = color;
    updateLayout();
}

// Turns the script entries among the style's children into Lua fields of the widget. "@" entries
// are loaded as functions and stored without being called here; "&" entries are evaluated at once,
// on every style applied, and their result is stored. Other tags are left for parseBaseStyle.
void UIWidget::storeScriptFields(const QVMLNodePtr& styleNode)
{
    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if(tag.starts_with("@")) {
            // Handlers belong to the widget's first style; later styles would replace what scripts set.
            if(!m_firstOnStyle)
                continue;
            // Loading and storing form a pair: storeLuaField receives only a name and takes the
            // value that the call before it left on the Lua side, so nothing that touches the Lua
            // stack may come between them.
            g_lua.loadFunction(node->value(), scriptOrigin(node));
            // Drops the one-character prefix, so "@onClick" is stored as "onClick". The view
            // points into the node's own tag, which outlives the call.
            storeLuaField(std::string_view(tag).substr(1));
        } else if(tag.starts_with("&")) {
            g_lua.evaluateExpression(node->value(), scriptOrigin(node));
            storeLuaField(std::string_view(tag).substr(1));
        }
    }
}

// Expands a shorthand of one to four numbers into top, right, bottom and left, then passes each to
// its own setter, so a shorthand gets the same treatment as four separate properties. The margins
// flag picks which family of setters is used.
void UIWidget::parseSides(const QVMLNodePtr& node, bool margins)
{
    using SideSetter = void (UIWidget::*)(int);
    // The order top, right, bottom, left must match the indices of sides below, because the final
    // loop pairs setter i with sides[i].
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
    // Two numbers are vertical, then horizontal: "4 8" gives top and bottom 4, right and left 8.
    case 2:
        sides[0] = sides[2] = v[0];
        sides[1] = sides[3] = v[1];
        break;
    // Three numbers share the middle one between right and left: "1 2 3" gives top 1, right 2,
    // bottom 3, left 2.
    case 3:
        sides[0] = v[0];
        sides[1] = sides[3] = v[1];
        sides[2] = v[2];
        break;
    case 4:
        std::copy(v.begin(), v.end(), sides);
        break;
    // More than four numbers match no pattern, so the property is ignored and the sides keep their
    // values. Returning here also keeps the loop from reading an unfilled array.
    default:
        return;
    }
    const SideSetter* setters = margins ? marginSetters : paddingSetters;
    for(int i = 0; i < 4; ++i)
        (this->*setters[i])(sides[i]);
}

// Accepts the type either as the node's own value or as a "type" child, the own value winning. A
// node may create a layout, configure one, or do both in a single pass.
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
        // Installed before the settings are applied, so that the block below configures the new
        // layout and not the one it replaces. An unknown type throws earlier and leaves the
        // current layout in place.
        setLayout(layout);
    }
    // Settings without a type go to the layout the widget has; with none they have nowhere to go.
    if(node->hasChildren()) {
        // The local copy holds its own reference, so the layout stays alive through applyStyle
        // even if the member is reassigned meanwhile.
        if(const UILayoutPtr layout = m_layout)
            layout->applyStyle(node);
    }
}

// Handles one "anchors.*" property. The part after the dot is either a whole-widget form (fill,
// centerIn) or the edge of this widget to attach, whose value names a target and its edge, or is
// "none" to detach.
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

    // The caller has already matched the "anchors." prefix, so the cut is in range: "anchors.top"
    // leaves "top".
    const std::string what = node->tag().substr(std::string_view("anchors.").size());
    const std::string value = node->value();
    // For fill and centerIn the whole value is the target; it is not split at dots.
    if(what == "fill") {
        fill(value);
    } else if(what == "centerIn") {
        centerIn(value);
    } else {
        const Fw::AnchorEdge anchoredEdge = Fw::translateAnchorEdge(what);
        // Must be handled before the split, since "none" is a single piece and would be rejected
        // as an invalid description.
        if(value == "none") {
            removeAnchor(anchoredEdge);
            return;
        }
        // "parent.bottom" becomes "parent" and "bottom". A target id containing a dot yields three
        // pieces and is refused.
        const std::vector<std::string> pieces = stdext::split(value, ".");
        if(pieces.size() != 2)
            throw QVMLException(node.get(), "invalid anchor description");
        const Fw::AnchorEdge hookedEdge = Fw::translateAnchorEdge(pieces[1]);
        // Both edges are checked before addAnchor, so a bad name raises an error with the
        // property's node and adds no anchor.
        if(anchoredEdge == Fw::AnchorNone)
            throw QVMLException(node.get(), "invalid anchor edge");
        if(hookedEdge == Fw::AnchorNone)
            throw QVMLException(node.get(), "invalid anchor target edge");
        addAnchor(anchoredEdge, pieces[0], hookedEdge);
    }
}

// Applies a style node in two passes: scripts first, then plain properties in the order they are
// written. Each property takes effect at once, so a later one overrides an earlier one, and an
// exception leaves those before it applied. Tags that match nothing are passed over silently,
// including the script entries already handled. A null node does nothing.
void UIWidget::parseBaseStyle(const QVMLNodePtr& styleNode)
{
    if(!styleNode)
        return;
    // Holds a reference for the whole call, so the widget cannot be destroyed midway by a script
    // or setter that drops the last other one.
    const UIWidgetPtr keep = self();
    // Comes before the property loop so that the fields scripts define already exist when the
    // setters run.
    storeScriptFields(styleNode);

    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        // Position and size properties change one part of the rectangle and reread the rest from
        // m_rect, so they build on each other. Edges are inclusive: with left 10, a width of 100
        // puts right at 10 + 100 - 1 = 109. That sum is done in 64 bits so that a huge width
        // cannot overflow int before setRectCoords receives it.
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
            // Relative paths are resolved against the source of the node itself, so a style can
            // name images relative to its own location.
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
            // Exactly two pieces are required, as in "1 red", and the count is checked before
            // either is indexed; a colour written with spaces would be refused.
            const std::vector<std::string> pieces = stdext::split(node->value(), " ");
            if(pieces.size() != 2)
                throw QVMLException(node.get(), "border param must have its width followed by its color");
            // Both setters overwrite all four sides, so a property for a single side, such as
            // border-width-left, has to follow border in the style to have an effect.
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
