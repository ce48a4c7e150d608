// Grid placement: each visible child fills one cell, line by line, until the lines run out.
#include "ui/uigridlayout.h"

#include <cmath>

#include "markup/qvmlnode.h"
#include "stdext/math.h"
#include "ui/uiwidget.h"

void UIGridLayout::applyStyle(const QVMLNodePtr& styleNode)
{
    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if(tag == "cell-size")
            setCellSize(node->value<Size>());
        else if(tag == "cell-width")
            setCellWidth(node->value<int>());
        else if(tag == "cell-height")
            setCellHeight(node->value<int>());
        else if(tag == "cell-spacing")
            setCellSpacing(node->value<int>());
        else if(tag == "num-columns")
            setNumColumns(node->value<int>());
        else if(tag == "num-lines")
            setNumLines(node->value<int>());
        else if(tag == "fit-children")
            setFitChildren(node->value<bool>());
        else if(tag == "auto-spacing")
            setAutoSpacing(node->value<bool>());
        else if(tag == "flow")
            setFlow(node->value<bool>());
    }
}

// Settles the column count, then the spacing, then gives each visible child the cell at its
// running index. The order matters: automatic spacing depends on the columns, and the placing on
// both.
bool UIGridLayout::internalUpdate()
{
    const UIWidgetPtr parent = getParentWidget();
    if(!parent)
        return false;

    const UIWidgetList widgets = parent->getChildren();
    const Rect padding = parent->getPaddingRect();
    const Point offset = parent->getVirtualOffset();
    const int64_t paddingWidth = int64_t(padding.right()) - padding.left() + 1;
    const int64_t cellWidth = m_cellSize.width();
    const int64_t cellHeight = m_cellSize.height();

    int64_t columns = m_numColumns;
    // A cell plus its spacing of no width cannot divide the row: one column then.
    if(m_flow && cellWidth > 0) {
        // The last cell needs no spacing after it, so one spacing is added to the width first: 100
        // wide with cells of 30 and spacing 5 gives 105 / 35 = 3 columns.
        columns = cellWidth + m_cellSpacing == 0 ? 1 : (paddingWidth + m_cellSpacing) / (cellWidth + m_cellSpacing);
        // A cell wider than the row gives zero columns; the stored counts then stay as they were
        // and this pass uses one column.
        if(columns >= 1) {
            m_numColumns = stdext::clamp_to_int(columns);
            // Hidden children are counted too, so this may exceed the lines really filled, which
            // only makes the limit below looser. Seven children in three columns give 3 lines.
            m_numLines = static_cast<int>(std::ceil(static_cast<float>(widgets.size()) / static_cast<float>(columns)));
        }
    }
    if(columns < 1)
        columns = 1;

    int64_t spacing = m_cellSpacing;
    // Spreads what the cells leave over the gaps: 100 wide with three cells of 20 gives 40 / 2 =
    // 20. A single column has no gap to divide by. The same spacing then also separates the lines.
    if(m_autoSpacing && columns > 1)
        spacing = (paddingWidth - columns * cellWidth) / (columns - 1);

    int64_t index = 0;
    int64_t preferredHeight = 0;
    bool changed = false;
    for(const UIWidgetPtr& widget : widgets) {
        if(!widget->isExplicitlyVisible())
            continue;
        const int64_t line = index / columns;
        const int64_t column = index % columns;
        const int64_t x0 = padding.left() + column * (cellWidth + spacing);
        const int64_t y0 = padding.top() + line * (cellHeight + spacing);
        const Point topLeft(stdext::clamp_to_int(x0 + widget->getMarginLeft() - offset.x),
                            stdext::clamp_to_int(y0 + widget->getMarginTop() - offset.y));
        // The corner is the last point inside the cell, hence the minus one. Margins shrink the
        // child within its cell and never move the neighbours.
        const Point bottomRight(stdext::clamp_to_int(x0 + cellWidth - widget->getMarginRight() - 1 - offset.x),
                                stdext::clamp_to_int(y0 + cellHeight - widget->getMarginBottom() - 1 - offset.y));
        if(widget->setRect(Rect(topLeft, bottomRight)))
            changed = true;
        // Overwritten rather than summed, as the line never decreases: two lines of 30 with
        // spacing 5 end at 65. With no visible child it stays 0 and only the paddings count.
        preferredHeight = line * (cellHeight + spacing) + cellHeight;
        ++index;
        // The pass's own column count: a stored count below one must not stop the placing at once.
        if(m_numLines > 0 && index >= columns * m_numLines)
            break;
    }

    preferredHeight += int64_t(parent->getPaddingTop()) + parent->getPaddingBottom();
    if(m_fitChildren && preferredHeight != int64_t(parent->getRect().bottom()) - parent->getRect().top() + 1)
        requestParentHeight(preferredHeight);
    return changed;
}
