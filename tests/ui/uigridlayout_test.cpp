// Grid layouts: cells, spacing, flow, line limits and fit-children.
#include "ui/uigridlayout.h"

#include "support/widgetfixture.h"

namespace {

class GridLayoutTest : public qvtest::WidgetTest {
protected:
    using GridPtr = stdext::shared_object_ptr<UIGridLayout>;

    // The rect is two pixels wider than asked because the padding of 1 takes one from each side,
    // so the padding rect starts at (1, 1). Updates are off while children are added, so they wait
    // at (-50, -50) for a later pass.
    UIWidgetPtr grid(const GridPtr& layout, int children, int paddingWidth)
    {
        const UIWidgetPtr parent = make("parent");
        parent->setRect(Rect(0, 0, paddingWidth + 2, 500));
        parent->setPadding(1);
        parent->setLayout(layout);
        layout->disableUpdates();
        for(int i = 1; i <= children; ++i)
            make("c" + std::to_string(i), parent)->setRect(Rect(-50, -50, 3, 3));
        layout->enableUpdates();
        return parent;
    }
};

} // namespace

TEST_F(GridLayoutTest, CellsFillLineByLine)
{
    const GridPtr layout(new UIGridLayout(nullptr));
    const UIWidgetPtr parent = grid(layout, 7, 200);
    layout->disableUpdates();
    layout->setCellSize(Size(32, 32));
    layout->setCellSpacing(2);
    layout->setNumColumns(3);
    layout->setFitChildren(true);
    m_named["c7"]->setMarginTop(1);
    m_named["c7"]->setMarginLeft(4);
    layout->enableUpdates();
    layout->update();
    // The seventh child in three columns opens the third line, at top 1 + 2 * (32 + 2) = 69. Its
    // margins move the left and top edges to 5 and 70, while the inclusive corner (32, 100) stays
    // put.
    EXPECT_EQ(m_named["c7"]->getRect(), Rect(Point(1 + 4, 1 + 68 + 1), Point(1 + 31, 1 + 68 + 31)));
    EXPECT_EQ(m_named["c2"]->getRect().left(), 1 + 34);
    g_dispatcher.poll();
    // Three lines need 3 * 32 + 2 * 2 = 100, plus the two paddings.
    EXPECT_EQ(parent->getRect().height(), 100 + 2);
}

TEST_F(GridLayoutTest, FlowAndLineLimits)
{
    const GridPtr layout(new UIGridLayout(nullptr));
    grid(layout, 10, 100);
    layout->setCellSize(Size(32, 32));
    layout->setCellSpacing(2);
    layout->setFlow(true);
    // The last column needs no spacing after it: (100 + 2) / (32 + 2) = 3 columns, so ten children
    // take 4 lines.
    EXPECT_EQ(layout->getNumColumns(), 3);
    EXPECT_EQ(layout->getNumLines(), 4);

    layout->setFlow(false);
    layout->setNumColumns(2);
    layout->setNumLines(2);
    m_named["c5"]->setRect(Rect(-50, -50, 3, 3));
    layout->update();
    EXPECT_EQ(m_named["c4"]->getRect().top(), 1 + 34);
    EXPECT_EQ(m_named["c5"]->getRect().left(), -50) << "beyond the last line a child keeps its rect";

    // A stored count below one: the pass uses one column and still places as many lines as allowed.
    m_named["c3"]->setRect(Rect(-50, -50, 3, 3));
    layout->setNumColumns(0);
    EXPECT_EQ(m_named["c2"]->getRect().top(), 1 + 34);
    EXPECT_EQ(m_named["c3"]->getRect().left(), -50);

    // No width to divide the row by: one column, no division by zero.
    layout->setNumLines(0);
    // Cell width 32 and spacing -32 make a column step of 0, the divisor in flow mode.
    layout->setCellSpacing(-32);
    layout->setFlow(true);
    EXPECT_EQ(m_named["c10"]->getRect().left(), 1);
}
