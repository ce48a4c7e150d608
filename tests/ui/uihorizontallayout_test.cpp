// Rows and columns: placement, alignment, stretching, spacing, invisible children and fit-children.
#include "ui/uihorizontallayout.h"

#include <sstream>

#include "markup/qvmldocument.h"
#include "support/widgetfixture.h"
#include "ui/uiverticallayout.h"

namespace {

class BoxLayoutTest : public qvtest::WidgetTest {
protected:
    // A parent 200 x 30 with padding left 2 and three children of widths 10, 20 and 30.
    UIWidgetPtr row(const UILayoutPtr& layout)
    {
        const UIWidgetPtr parent = make("parent");
        parent->setRect(Rect(0, 0, 200, 30));
        parent->setPaddingLeft(2);
        parent->setLayout(layout);
        int width = 10;
        for(const char* name : {"a", "b", "c"}) {
            make(name, parent)->setRect(Rect(0, 0, width, 5));
            width += 10;
        }
        return parent;
    }

    // Joins the left edges in child order with a space after each one, the last included, so
    // expected strings end in a space too.
    static std::string lefts(const UIWidgetPtr& parent)
    {
        std::string text;
        for(const UIWidgetPtr& w : parent->getChildren())
            text += std::to_string(w->getRect().left()) + " ";
        return text;
    }

    // The parser returns a document node that holds the declarations, so the first child is the
    // node a style call expects.
    static QVMLNodePtr node(const std::string& text)
    {
        std::istringstream in(text);
        return QVMLDocument::parse(in, "layout.qvui")->atIndex(0);
    }
};

} // namespace

TEST_F(BoxLayoutTest, RowPlacesBySpacingAndAlignment)
{
    // The layout starts without a parent; setLayout inside row() ties the two together.
    const stdext::shared_object_ptr<UIHorizontalLayout> layout(new UIHorizontalLayout(nullptr));
    const UIWidgetPtr parent = row(layout);
    layout->setSpacing(5);
    // Each child starts after the previous width plus the spacing: 2, then 2 + 10 + 5 = 17, then
    // 17 + 20 + 5 = 42.
    EXPECT_EQ(lefts(parent), "2 17 42 ");
    EXPECT_EQ(m_named["c"]->getRect().height(), 30) << "stretched to the row";

    parent->setPaddingRight(99);
    layout->setAlignRight(true);
    // Placement runs backwards from x 100, the last pixel of the padding rect: c at 100 - 30 = 70,
    // b at 70 - 5 - 20 = 45, a at 45 - 5 - 10 = 30. The children keep their order.
    EXPECT_EQ(lefts(parent), "30 45 70 ") << "the padding rect ends at 100";

    layout->setAlignRight(false);
    m_named["b"]->hide();
    // The middle 17 is the rect b had before it was hidden, as the pass skips it. The last 17 is
    // c, which moved up into that place.
    EXPECT_EQ(lefts(parent), "2 17 17 ") << "a hidden child takes no room and no spacing";
}

TEST_F(BoxLayoutTest, RowStretchesOrAlignsVertically)
{
    const stdext::shared_object_ptr<UIHorizontalLayout> layout(new UIHorizontalLayout(nullptr));
    const UIWidgetPtr parent = row(layout);
    const UIWidgetPtr a = m_named["a"];
    a->setMarginTop(4);
    // The margin of 4 comes off the height, 30 - 4 = 26, and the child is then centred: (30 - 26)
    // / 2 = 2, not 4.
    EXPECT_EQ(a->getRect().top(), 2);
    EXPECT_EQ(a->getRect().height(), 26) << "margins are shared out, not honoured one by one";

    a->setMarginTop(0);
    // The stretched height is replaced before the fixed flag is set, so the pass finds a 10 x 10
    // child to centre: (30 - 10) / 2 = 10.
    a->setRect(Rect(0, 0, 10, 10));
    a->setFixedSize(true);
    EXPECT_EQ(a->getRect().top(), 10) << "centred";
    a->setTextAlign(Fw::AlignTopLeft);
    layout->update();
    EXPECT_EQ(a->getRect().top(), 0);
    a->setTextAlign(Fw::AlignBottom);
    layout->update();
    // Bottom alignment counts from the inclusive last pixel, 29 - 10 = 19, so one row of pixels
    // stays free below the child.
    EXPECT_EQ(a->getRect().top(), 19);
}

TEST_F(BoxLayoutTest, ColumnMirrorsTheRow)
{
    const stdext::shared_object_ptr<UIVerticalLayout> layout(new UIVerticalLayout(nullptr));
    const UIWidgetPtr parent = make("parent");
    parent->setRect(Rect(0, 0, 40, 200));
    parent->setPaddingTop(3);
    parent->setLayout(layout);
    const UIWidgetPtr a = make("a", parent);
    const UIWidgetPtr b = make("b", parent);
    a->setRect(Rect(0, 0, 10, 10));
    b->setRect(Rect(0, 0, 10, 20));
    layout->setSpacing(1);
    // Both children are stretched to the full 40 across and keep their own heights. The second
    // starts at 3 + 10 + 1 = 14.
    EXPECT_EQ(a->getRect(), Rect(0, 3, 40, 10));
    EXPECT_EQ(b->getRect(), Rect(0, 14, 40, 20));

    b->setFixedSize(true);
    b->setRect(Rect(0, 0, 10, 20));
    layout->update();
    // Centring uses the width of 10 that the child kept: (40 - 10) / 2 = 15.
    EXPECT_EQ(b->getRect().left(), 15) << "a fixed child is centred across";
    b->setTextAlign(Fw::AlignLeft);
    layout->update();
    EXPECT_EQ(b->getRect().left(), 0);

    // As in a right-aligned row, the last child starts its own height above the padding rect's bottom.
    layout->setAlignBottom(true);
    EXPECT_EQ(b->getRect().top(), 199 - 20);
    EXPECT_EQ(a->getRect().top(), 199 - 20 - 1 - 10);
}

TEST_F(BoxLayoutTest, FitChildrenResizesTheParentLater)
{
    const stdext::shared_object_ptr<UIHorizontalLayout> layout(new UIHorizontalLayout(nullptr));
    const UIWidgetPtr parent = row(layout);
    parent->setPaddingRight(3);
    layout->setSpacing(5);
    layout->setFitChildren(true);
    EXPECT_EQ(parent->getRect().width(), 200) << "never resized inside the pass";
    g_dispatcher.poll();
    // Three children have two gaps between them, so the row asks for 60 + 10 + 5 = 75. The width
    // is read after the poll because the resize is queued by the pass.
    EXPECT_EQ(parent->getRect().width(), 10 + 20 + 30 + 2 * 5 + 2 + 3);

    parent->destroyChildren();
    layout->update();
    g_dispatcher.poll();
    // Counting one gap fewer than children would go wrong at zero children: 5 - 5 = 0 instead of
    // the paddings' 2 + 3.
    EXPECT_EQ(parent->getRect().width(), 5) << "an empty row is its paddings, with no spacing taken back";
}

TEST_F(BoxLayoutTest, StyleKeys)
{
    const stdext::shared_object_ptr<UIHorizontalLayout> layout(new UIHorizontalLayout(nullptr));
    layout->applyStyle(node("layout\n  spacing: -3\n  align-right: true\n  fit-children: true\n"));
    EXPECT_EQ(layout->getSpacing(), -3);
    EXPECT_TRUE(layout->isAlignRight());
    EXPECT_TRUE(layout->isFitChildren());

    // A value has to parse as a whole: a minus inside or on its own, a unit after the digits, or a
    // word that is no boolean throws instead of being read in part.
    for(const char* bad : {"spacing: 1-2", "spacing: -", "spacing: 4px", "fit-children: yes"}) {
        layout->setSpacing(7);
        EXPECT_THROW(layout->applyStyle(node(std::string("layout\n  ") + bad + "\n")), QVMLException) << bad;
    }
    EXPECT_EQ(layout->getSpacing(), 7);
}

TEST_F(BoxLayoutTest, StylesMakeTheLayoutAndTheRectanglesFollowAfterOnePoll)
{
    const UIWidgetPtr parent = make("parent");
    parent->setStyleFromNode(node("Row < UIWidget\n  width: 200\n  height: 30\n  padding-left: 2\n"
                                  "  layout:\n    type: horizontalBox\n    spacing: 5\n"));
    int width = 10;
    for(const char* name : {"a", "b", "c"}) {
        make(name, parent)->setStyleFromNode(node("Cell < UIWidget\n  width: " + std::to_string(width) + "\n"));
        width += 10;
    }
    // Styles are applied one widget at a time and the rectangles settle in the dispatcher, so
    // positions are read after this poll.
    g_dispatcher.poll();
    ASSERT_TRUE(parent->getLayout()->isUIHorizontalLayout());
    EXPECT_EQ(lefts(parent), "2 17 42 ");

    const UIWidgetPtr grid = make("grid");
    grid->setStyleFromNode(node("Grid < UIWidget\n  width: 200\n  height: 200\n  padding: 1\n"
                                "  layout:\n    type: grid\n    cell-size: 32 32\n    cell-spacing: 2\n"
                                "    num-columns: 3\n"));
    for(int i = 1; i <= 7; ++i)
        make("g" + std::to_string(i), grid);
    g_dispatcher.poll();
    EXPECT_EQ(m_named["g7"]->getRect(), Rect(1, 1 + 68, 32, 32));
}
