// Box layout settings read from a style, and the placement along one axis that rows and columns share.
#include "ui/uiboxlayout.h"

#include <algorithm>

#include "markup/qvmlnode.h"
#include "stdext/math.h"
#include "ui/uiwidget.h"

namespace {

// Spacing needs digits: a bare "-" or an empty value is not a number here.
int spacingValue(const QVMLNodePtr& node)
{
    const std::string& raw = node->rawValue();
    if(raw.empty() || raw == "-")
        throw QVMLException(node.get(), stdext::format("failed to cast node value '%s' to type '%s'", raw,
                                                       stdext::demangle_type<int>()));
    return node->value<int>();
}

} // namespace

// Tags not listed here are skipped. Each setter asks for an update by itself, so nothing has to
// follow the loop.
void UIBoxLayout::applyStyle(const QVMLNodePtr& styleNode)
{
    for(const QVMLNodePtr& node : styleNode->children()) {
        if(node->tag() == "spacing")
            setSpacing(spacingValue(node));
        else if(node->tag() == "fit-children")
            setFitChildren(node->value<bool>());
    }
}

namespace {

// A rect's extent along one axis, and a widget's margins and its parent's paddings on it.
struct Span {
    int64_t start, end, length;
};

// Both edges belong to the rect, hence the added one: left 10 and right 19 give a length of 10.
Span spanOf(const Rect& rect, bool vertical)
{
    // The length in 64 bits: a rect may span more than int holds.
    return vertical ? Span{rect.top(), rect.bottom(), int64_t(rect.bottom()) - rect.top() + 1}
                    : Span{rect.left(), rect.right(), int64_t(rect.right()) - rect.left() + 1};
}

int marginBefore(const UIWidgetPtr& w, bool vertical)
{
    return vertical ? w->getMarginTop() : w->getMarginLeft();
}
int marginAfter(const UIWidgetPtr& w, bool vertical)
{
    return vertical ? w->getMarginBottom() : w->getMarginRight();
}

} // namespace

// Walks the visible children once with two running sums: pos is where the next child goes, and
// preferred is the length the children need. They are kept apart because pos starts at an edge of
// the padding rect and preferred at zero. The result tells only whether a child's rect changed,
// not whether the parent was asked to resize.
bool UIBoxLayout::placeAlongAxis(bool vertical, bool alignEnd)
{
    const UIWidgetPtr parent = getParentWidget();
    if(!parent)
        return false;

    // A copy, so reversing it leaves the parent's own order alone, and a child list changed while
    // rects are being set does not disturb the loop.
    UIWidgetList widgets = parent->getChildren();
    if(alignEnd)
        std::reverse(widgets.begin(), widgets.end());

    const Rect padding = parent->getPaddingRect();
    const Span along = spanOf(padding, vertical);
    const Span across = spanOf(padding, !vertical);
    // A row aligns fixed children by top or bottom; a column only by left, or centres them.
    const int crossStartFlag = vertical ? Fw::AlignLeft : Fw::AlignTop;
    // Zero switches the end alignment off for a column, whose children then fall through to
    // centring.
    const int crossEndFlag = vertical ? 0 : Fw::AlignBottom;
    const Point offset = parent->getVirtualOffset();
    int64_t pos = alignEnd ? along.end : along.start;
    int64_t preferred = 0;
    bool placed = false;
    bool changed = false;
    for(const UIWidgetPtr& widget : widgets) {
        // A hidden child takes no room, no margins and no spacing, and does not count as placed.
        if(!widget->isExplicitlyVisible())
            continue;
        placed = true;
        // The child's present length along the axis is kept; only its position is decided here.
        const int64_t extent = spanOf(widget->getRect(), vertical).length;
        const int64_t crossExtent = spanOf(widget->getRect(), !vertical).length;
        // From the end, the child's far margin and its own length come off before its position is
        // known; from the start, only the near margin does. The rest of the step follows once the
        // rect is set.
        if(alignEnd) {
            pos -= marginAfter(widget, vertical) + extent;
            preferred += marginAfter(widget, vertical) + extent;
        } else {
            pos += marginBefore(widget, vertical);
            preferred += marginBefore(widget, vertical);
        }

        const int64_t before = marginBefore(widget, !vertical);
        const int64_t after = marginAfter(widget, !vertical);
        int64_t crossPos;
        int64_t newCrossExtent = crossExtent;
        if(widget->isFixedSize()) {
            const int align = widget->getTextAlign();
            // The start flag is tested first and wins if both are set. The other two cases are
            // held at the padding's start, so a child too large for the cross axis spills over at
            // the end only.
            if(align & crossStartFlag)
                crossPos = across.start + before;
            else if(crossEndFlag && (align & crossEndFlag))
                crossPos = std::max<int64_t>(across.end - after - crossExtent, across.start);
            else
                crossPos =
                    std::max<int64_t>(across.start + (across.length - before - after - crossExtent) / 2, across.start);
        } else {
            // A child without a fixed size is stretched: its cross length is replaced by the
            // padding rect's, less both margins.
            newCrossExtent = across.length - before - after;
            crossPos = across.start + (across.length - newCrossExtent) / 2;
        }

        // The virtual offset is taken off here only, so scrolling moves the children without
        // changing pos or preferred.
        const Rect rect = vertical
                              ? Rect(stdext::clamp_to_int(crossPos - offset.x), stdext::clamp_to_int(pos - offset.y),
                                     stdext::clamp_to_int(newCrossExtent), stdext::clamp_to_int(extent))
                              : Rect(stdext::clamp_to_int(pos - offset.x), stdext::clamp_to_int(crossPos - offset.y),
                                     stdext::clamp_to_int(extent), stdext::clamp_to_int(newCrossExtent));
        if(widget->setRect(rect))
            changed = true;

        if(alignEnd) {
            pos -= marginBefore(widget, vertical) + m_spacing;
            preferred += marginBefore(widget, vertical) + m_spacing;
        } else {
            // Spacing is added after each child, the last included. Two children of 20 with
            // spacing 2 and no margins start at 0 and 22 and leave preferred at 44; the final
            // subtraction makes it 42.
            pos += marginAfter(widget, vertical) + extent + m_spacing;
            preferred += marginAfter(widget, vertical) + extent + m_spacing;
        }
    }

    // With nothing placed there is no spacing to take back: the paddings alone.
    const int64_t paddings = vertical ? int64_t(parent->getPaddingTop()) + parent->getPaddingBottom()
                                      : int64_t(parent->getPaddingLeft()) + parent->getPaddingRight();
    preferred += paddings - (placed ? m_spacing : 0);
    // Measured on the whole rect, not the padding rect, since preferred has the paddings in it by
    // now. An equal length asks for nothing, so a parent that already fits is left alone.
    const int64_t current = spanOf(parent->getRect(), vertical).length;
    if(m_fitChildren && preferred != current) {
        if(vertical)
            requestParentHeight(preferred);
        else
            requestParentWidth(preferred);
    }
    return changed;
}
