// The base style properties: fields from style text, script fields, layouts and anchors, and the parser's errors.
#include <functional>
#include <limits>
#include <sstream>

#include "markup/qvmldocument.h"
#include "markup/qvmlnode.h"
#include "support/widgetfixture.h"
#include "ui/uiboxlayout.h"
#include "ui/uiverticallayout.h"

namespace {

// Prints the edges, not the size. Right and bottom are inclusive, so a widget of 50 x 20 at 0 0
// reads "0 0 49 19", and an empty rect at 0 0 reads "0 0 -1 -1".
std::string str(const Rect& r)
{
    return stdext::format("%d %d %d %d", r.left(), r.top(), r.right(), r.bottom());
}

std::string str(const Point& p)
{
    return stdext::format("%d %d", p.x, p.y);
}

// Goes through the stream operator, which writes the alpha as well: a style's #00ff00 comes back
// as #00ff00ff.
std::string str(const Color& c)
{
    std::ostringstream out;
    out << c;
    return out.str();
}

// Feeds short style texts straight into parseBaseStyle and looks at the widget afterwards. Calling
// the parser directly lets its exceptions reach the test; applyStyle, used in the last test, logs
// them instead.
class BaseStyleTest : public qvtest::WidgetTest {
protected:
    // The style text's lines become the children of one style node from the file "/style.qvui".
    static QVMLNodePtr style(const std::string& lines)
    {
        std::string text = "Style\n";
        std::istringstream in(lines);
        for(std::string line; std::getline(in, line);)
            text += "  " + line + "\n";
        std::istringstream doc(text);
        return QVMLDocument::parse(doc, "/style.qvui")->atIndex(0);
    }

    // The message of the exception that the parse ends with; empty when it ends normally.
    static std::string parseError(const UIWidgetPtr& w, const std::string& lines)
    {
        // Only the library's own exception type is turned into text; another kind would escape and
        // fail the test. Nothing is undone on a failure, so the caller can look at how far the
        // parse got.
        try {
            w->parseBaseStyle(style(lines));
        } catch(const stdext::exception& e) {
            return e.what();
        }
        return {};
    }
};

} // namespace

// Each row applies a style to a fresh widget and compares one printed view of it. The readers
// shared by several rows are named first; the others stand in their rows.
TEST_F(BaseStyleTest, PropertiesSetTheirFields)
{
    using Read = std::function<std::string(UIWidget&)>;
    const Read rect = [](UIWidget& w) { return str(w.getRect()); };
    // The background rect starts empty, as 0 0 -1 -1. Setting a single offset moves only the left
    // or top edge, giving "5 0 -1 -1", whereas background-offset shifts the whole rect to "5 5 4
    // 4".
    const Read background = [](UIWidget& w) { return str(w.getBackgroundRect()); };
    const Read iconRect = [](UIWidget& w) { return str(w.getIconRect()); };
    // Prints top, right, bottom, left, the order in which the shorthand takes its pieces. With two
    // pieces they repeat as 1 2 1 2, and with three the left side copies the right: 1 2 3 2.
    const Read margins = [](UIWidget& w) {
        return stdext::format("%d %d %d %d", w.getMarginTop(), w.getMarginRight(), w.getMarginBottom(),
                              w.getMarginLeft());
    };
    const Read paddings = [](UIWidget& w) {
        return stdext::format("%d %d %d %d", w.getPaddingTop(), w.getPaddingRight(), w.getPaddingBottom(),
                              w.getPaddingLeft());
    };
    const Read borderWidths = [](UIWidget& w) {
        return stdext::format("%d %d %d %d", w.getBorderTopWidth(), w.getBorderRightWidth(), w.getBorderBottomWidth(),
                              w.getBorderLeftWidth());
    };
    const Read borderColors = [](UIWidget& w) {
        return str(w.getBorderTopColor()) + " " + str(w.getBorderRightColor()) + " " + str(w.getBorderBottomColor()) +
               " " + str(w.getBorderLeftColor());
    };
    // Gives one digit per flag in the order of the list. An untouched widget would read 110001000:
    // enabled, visible and focusable are on. A row therefore also shows that the flags it does not
    // name kept their defaults.
    const Read flags = [](UIWidget& w) {
        std::string text;
        for(bool flag : {w.isExplicitlyEnabled(), w.isExplicitlyVisible(), w.isChecked(), w.isDraggable(), w.isOn(),
                         w.isFocusable(), w.isPhantom(), w.isFixedSize(), w.isClipping()})
            text += flag ? "1" : "0";
        return text;
    };

    // Every widget starts at 0 0 with the size 50 x 20.
    const struct {
        // Some rows expect no effect instead of an error: a property with a capital letter or an
        // unknown name is passed over, and an unknown auto-focus word gives policy 0. Opacity is
        // limited to the range 0 to 1. In rect rows the style gives position and size but the
        // result gives edges, so "1 2 3 4" reads back as "1 2 3 5".
        const char* style;
        Read read;
        const char* expected;
    } cases[] = {
        {"color: #ff000080", [](UIWidget& w) { return str(w.getColor()); }, "#ff000080"},
        {"Color: #ff000080", [](UIWidget& w) { return str(w.getColor()); }, "#ffffffff"},
        {"bogus: 1", rect, "0 0 49 19"},
        {"x: 10\nwidth: 20", rect, "10 0 29 19"},
        {"y: 5\nheight: 7", rect, "0 5 49 11"},
        {"pos: 3 4", rect, "3 4 52 23"},
        {"rect: 1 2 3 4", rect, "1 2 3 5"},
        {"x: 10\nsize: 8 9", rect, "10 0 17 8"},
        {"background: #00ff00", [](UIWidget& w) { return str(w.getBackgroundColor()); }, "#00ff00ff"},
        {"background-color: #0000ff80", [](UIWidget& w) { return str(w.getBackgroundColor()); }, "#0000ff80"},
        {"background-offset-x: 5", background, "5 0 -1 -1"},
        {"background-offset-y: 5", background, "0 5 -1 -1"},
        {"background-offset: 5 5", background, "5 5 4 4"},
        {"background-offset: 2 3\nbackground-width: 10\nbackground-height: 6", background, "2 3 11 8"},
        {"background-size: 10 6", background, "0 0 9 5"},
        {"background-rect: 1 1 10 10", background, "1 1 10 10"},
        {"icon-color: #00ffff", [](UIWidget& w) { return str(w.getIconColor()); }, "#00ffffff"},
        {"icon-offset-x: 3\nicon-offset-y: 4", [](UIWidget& w) { return str(w.getIconDrawOffset()); }, "3 4"},
        {"icon-offset: 3 4", [](UIWidget& w) { return str(w.getIconDrawOffset()) + " / " + str(w.getIconOffset()); },
         "3 4 / 0 0"},
        {"icon-width: 12\nicon-height: 10", iconRect, "0 0 11 9"},
        {"icon-size: 12 10", iconRect, "0 0 11 9"},
        {"icon-rect: 2 3 12 10",
         [](UIWidget& w) {
             // icon-rect also sets the icon offset to the rect's corner, here 2 3. icon-offset in
             // the row above is different: it changes the draw offset and leaves this one at 0 0.
             // Width 12 and height 10 from that corner end at 13 and 12.
             return str(w.getIconRect()) + " / " + str(w.getIconOffset()) + " " + std::to_string(w.getIconOffsetX()) +
                    " " + std::to_string(w.getIconOffsetY());
         },
         "2 3 13 12 / 2 3 2 3"},
        {"icon-clip: 0 0 4 4", [](UIWidget& w) { return str(w.getIconClip()); }, "0 0 3 3"},
        {"icon-align: Top Left", [](UIWidget& w) { return std::to_string(w.getIconAlign()); }, "5"},
        {"opacity: 0.25", [](UIWidget& w) { return stdext::format("%.2f", w.getOpacity()); }, "0.25"},
        {"opacity: 1.5", [](UIWidget& w) { return stdext::format("%.2f", w.getOpacity()); }, "1.00"},
        {"opacity: -0.2", [](UIWidget& w) { return stdext::format("%.2f", w.getOpacity()); }, "0.00"},
        {"rotation: 90.5", [](UIWidget& w) { return stdext::format("%.1f", w.getRotation()); }, "90.5"},
        {"enabled: false\nvisible: false", flags, "000001000"},
        {"checked: true\ndraggable: true\non: true", flags, "111111000"},
        {"focusable: false\nphantom: true\nfixed-size: true\nclipping: true", flags, "110000111"},
        {"auto-focus: first", [](UIWidget& w) { return std::to_string(w.getAutoFocusPolicy()); }, "1"},
        {"auto-focus: sideways", [](UIWidget& w) { return std::to_string(w.getAutoFocusPolicy()); }, "0"},
        {"border: 2 #ff0000", [&](UIWidget& w) { return borderWidths(w) + " " + borderColors(w); },
         "2 2 2 2 #ff0000ff #ff0000ff #ff0000ff #ff0000ff"},
        {"border-width: 3\nborder-width-left: 1", borderWidths, "3 3 3 1"},
        {"border-width-top: 1\nborder-width-right: 2\nborder-width-bottom: 3\nborder-width-left: 4", borderWidths,
         "1 2 3 4"},
        {"border-color: #00ff00\nborder-color-top: #ff0000\nborder-color-left: #0000ff", borderColors,
         "#ff0000ff #00ff00ff #00ff00ff #0000ffff"},
        {"border-color-right: #ff0000\nborder-color-bottom: #0000ff", borderColors,
         "#000000ff #ff0000ff #0000ffff #000000ff"},
        {"margin-top: 1\nmargin-right: 2\nmargin-bottom: 3\nmargin-left: 4", margins, "1 2 3 4"},
        {"margin: 5", margins, "5 5 5 5"},
        {"margin: 1 2", margins, "1 2 1 2"},
        {"margin: 1 2 3", margins, "1 2 3 2"},
        {"margin: 1 2 3 4", margins, "1 2 3 4"},
        {"padding-top: 1\npadding-right: 2\npadding-bottom: 3\npadding-left: 4", paddings, "1 2 3 4"},
        {"padding: 1 2 3", paddings, "1 2 3 2"},
    };
    int n = 0;
    for(const auto& c : cases) {
        // A new widget for each row keeps one style's values from leaking into the next, and the
        // counter keeps the names distinct.
        const UIWidgetPtr w = make("w" + std::to_string(n++));
        w->setRect(Rect(0, 0, 50, 20));
        EXPECT_EQ(parseError(w, c.style), "") << c.style;
        EXPECT_EQ(c.read(*w), c.expected) << c.style;
    }
    EXPECT_EQ(logged(), std::vector<std::string>()) << "no property logs anything";

    // Five pieces, or none, change nothing.
    const UIWidgetPtr w = make("sides");
    // The two values differ from each other and from the pieces in the styles, so a partly applied
    // list or a mix-up of margin and padding would show.
    w->setMargin(9);
    w->setPadding(7);
    for(const char* text :
        {"margin: 1 2 3 4 5\npadding: 1 2 3 4 5", "margin:\npadding:", "margin: \"\"\npadding: \"\""}) {
        EXPECT_EQ(parseError(w, text), "") << text;
        EXPECT_EQ(margins(*w) + " / " + paddings(*w), "9 9 9 9 / 7 7 7 7") << text;
    }
}

// Fixes the contract of a failing style: properties apply in order, the first bad one throws, what
// came before stays and what follows is never reached.
TEST_F(BaseStyleTest, AnErrorEndsTheParseAtTheFailingProperty)
{
    // Named to be destroyed after their children.
    const UIWidgetPtr parent = make("wparent");
    parent->setRect(Rect(0, 0, 100, 100));
    const UIWidgetPtr boxParent = make("wvbox");
    // A box layout already in place is what makes the anchor row fail. The other parent has no
    // layout of its own choosing, so its rows get as far as the anchor description itself.
    boxParent->setLayout(UILayoutPtr(new UIVerticalLayout(nullptr)));

    // Each style sets the width, fails on its second line and would set the height on its third.
    const struct {
        UIWidgetPtr parent;
        const char* failing;
        const char* message;
    } cases[] = {
        {nullptr, "border: 2", "QVML error in '/style.qvui:3': border param must have its width followed by its color"},
        {nullptr, "border: 2 #ff0000 3", "border param must have its width followed by its color"},
        {nullptr, "border: two #ff0000", "to type 'int'"},
        {nullptr, "border: 2 nocolour", "to type 'class Color'"},
        {nullptr, "margin: 1 x", "to type 'int'"},
        {nullptr, "padding: 1.5", "to type 'int'"},
        {nullptr, "x: ten", "failed to cast node value 'ten' to type 'int'"},
        {nullptr, "layout: spiral", "QVML error in '/style.qvui:3': cannot determine layout type"},
        {nullptr, "layout:\n  type: spiral", "cannot determine layout type"},
        {nullptr, "anchors.top: parent.top", "cannot create anchor, there is no parent widget!"},
        {boxParent, "anchors.top: parent.top", "cannot create anchor, the parent widget doesn't use anchor layout!"},
        {parent, "anchors.top: parent", "invalid anchor description"},
        {parent, "anchors.top: parent.top.x", "invalid anchor description"},
        {parent, "anchors.middle: parent.top", "invalid anchor edge"},
        {parent, "anchors.top: parent.middle", "invalid anchor target edge"},
        {parent, "anchors.top: parent.", "invalid anchor target edge"},
    };
    int n = 0;
    for(const auto& c : cases) {
        // The widget has never been styled, and that matters for the row without a parent: a
        // missing parent is an error only during the first style. The anchor test shows the later
        // case, where it is skipped.
        const UIWidgetPtr w = make("w" + std::to_string(n++), c.parent);
        w->setRect(Rect(0, 0, 50, 20));
        const std::string error = parseError(w, std::string("width: 30\n") + c.failing + "\nheight: 9");
        EXPECT_NE(error.find(c.message), std::string::npos) << c.failing << ": " << error;
        EXPECT_EQ(w->getRect().width(), 30) << c.failing << ": the property before stays";
        // 20 is the height from setRect above. Had the parse gone on after the error, it would be
        // 9.
        EXPECT_EQ(w->getRect().height(), 20) << c.failing << ": the property after is not applied";
    }
}

TEST_F(BaseStyleTest, AnchorPropertiesTieEdgesInTheParentsAnchorLayout)
{
    const UIWidgetPtr parent = make("parent");
    // The odd sizes give whole pixels when centred: the middle of 101 is pixel 50, and a width of
    // 11 reaches 5 to each side, so a spans 45 to 55.
    parent->setRect(Rect(0, 0, 101, 101));
    const UIWidgetPtr a = make("a", parent);
    const UIWidgetPtr b = make("b", parent);
    a->setRect(Rect(0, 0, 11, 11));
    b->setRect(Rect(0, 0, 10, 10));

    EXPECT_EQ(parseError(a, "anchors.centerIn: parent"), "");
    // The top takes a's bottom edge itself, 55, not the pixel after it. With the left at 45 and an
    // unchanged size of 10 x 10, b ends at 54 64.
    EXPECT_EQ(parseError(b, "anchors.top: a.bottom\nanchors.left: prev.left"), "");
    // Anchors are not resolved while the style is parsed; the layout pass waits in the dispatcher.
    // Reading the rects before this poll would give the old positions.
    g_dispatcher.poll();
    EXPECT_EQ(str(a->getRect()), "45 45 55 55");
    EXPECT_EQ(str(b->getRect()), "45 55 54 64") << "top at a's bottom, left at the previous sibling's left";

    // Dropping the left anchor lets the plain x hold through the next layout pass. The top anchor
    // has to survive this, which is why the top is checked too.
    EXPECT_EQ(parseError(b, "anchors.left: none\nx: 3"), "");
    g_dispatcher.poll();
    EXPECT_EQ(b->getRect().left(), 3) << "the left edge is free again, the top still tied";
    EXPECT_EQ(b->getRect().top(), 55);

    // Filling replaces the top anchor left from before and overrides the size of 10 x 10: b gets
    // all 101 pixels of the parent both ways.
    EXPECT_EQ(parseError(b, "anchors.fill: parent"), "");
    g_dispatcher.poll();
    EXPECT_EQ(str(b->getRect()), "0 0 100 100");
    EXPECT_EQ(logged(), std::vector<std::string>());

    // Once styled, a widget without a parent skips anchors and goes on.
    const UIWidgetPtr lonely = make("lonely");
    // Puts the widget in the state it has after a successful first style, when a missing parent no
    // longer stops the parse and the width after the anchor is still applied.
    lonely->setFirstOnStyle(false);
    EXPECT_EQ(parseError(lonely, "anchors.top: parent.top\nwidth: 7"), "");
    EXPECT_EQ(lonely->getRect().width(), 7);
}

// Properties starting with @ set handlers and count only in the first style, so later styles do
// not overwrite them. Those starting with & are script expressions, evaluated each time a style
// that names them is applied.
TEST_F(BaseStyleTest, HandlersComeWithTheFirstStyleAndValuesWithEveryStyle)
{
    const UIWidgetPtr w = make("w");
    // The value expressions read this script global, so changing it between two styles shows when
    // they are evaluated.
    run("n = 1");
    const QVMLNodePtr first = style("@onClick: self.clicks = (self.clicks or 0) + 1\n"
                                    "@onHoverChange: function(self, hovered) self.hovered = hovered end\n"
                                    "@onDrop: error('dropped')\n"
                                    "&level: n * 10\n"
                                    "&label: 'n' .. n");
    w->parseBaseStyle(first);
    run(R"(
        local w = widget('w')
        w.onClick(w)
        w.onClick(w)
        eq(w.clicks, 2, 'the handler body runs with self')
        w.onHoverChange(w, true)
        eq(w.hovered, true, 'a whole function expression is taken as it is')
        eq(w.level, 10, 'a script value')
        eq(w.label, 'n1')
        local ok, err = pcall(w.onDrop, w)
        check(not ok and err:find('/style.qvui:4: [@onDrop]', 1, true), 'the chunk names the file, line and tag: ' .. err)
    )");

    // applyStyle clears this flag once a style has gone through. The test calls parseBaseStyle
    // directly, so it clears the flag by hand to make the next style a later one.
    w->setFirstOnStyle(false);
    run("n = 2");
    // With n now 2 the level becomes 20. The label would be 'n2' if it were evaluated again, but
    // this style does not name it. The click count goes from 2 to 3, so the first handler is still
    // in place.
    w->parseBaseStyle(style("@onClick: self.clicks = 100\n&level: n * 10"));
    run(R"(
        local w = widget('w')
        w.onClick(w)
        eq(w.clicks, 3, 'a later style leaves the handler alone')
        eq(w.level, 20, 'values are evaluated at every application')
        eq(w.label, 'n1', 'a value the style does not name stays')
    )");

    EXPECT_NE(parseError(w, "&level: n +\nwidth: 5"), "") << "a script error ends the parse";
    // The widget was never given a rect, so 0 means that the width after the broken expression was
    // not applied.
    EXPECT_EQ(w->getRect().width(), 0);
}

// Naming a type replaces the layout even when the kind stays the same, while a block without a
// type changes the settings of the layout already there. Each step builds on the layout the step
// before left.
TEST_F(BaseStyleTest, LayoutPropertyMakesANewLayoutAndHandsItTheSettings)
{
    const UIWidgetPtr parent = make("parent");
    parent->setRect(Rect(0, 0, 100, 100));
    for(const char* name : {"a", "b"})
        make(name, parent)->setRect(Rect(0, 0, 10, 10));
    run("passes = 0 widget('parent').onLayoutUpdate = function() passes = passes + 1 end");

    ASSERT_EQ(parseError(parent, "layout: verticalBox"), "");
    // Holding this reference keeps the replaced layout alive, so it can still be asked below
    // whether it let go of the widget.
    const UILayoutPtr first = parent->getLayout();
    ASSERT_TRUE(first && first->isUIVerticalLayout());
    // setLayout leaves the first pass of the new layout to whoever comes next.
    parent->updateLayout();
    EXPECT_EQ(m_named["b"]->getRect().top(), 10) << "the children moved into the new layout";

    // The block form chooses the kind and passes on the settings in one go. b lands at 10 + 4 = 14
    // with no explicit update or poll, so applying the spacing runs the layout pass by itself.
    ASSERT_EQ(parseError(parent, "layout:\n  type: verticalBox\n  spacing: 4"), "");
    const UILayoutPtr second = parent->getLayout();
    ASSERT_TRUE(second && second->isUIVerticalLayout());
    EXPECT_NE(second, first) << "the same kind is made anew";
    EXPECT_FALSE(first->getParentWidget()) << "the old layout lets the widget go";
    EXPECT_EQ(static_cast<UIBoxLayout*>(second.get())->getSpacing(), 4);
    EXPECT_EQ(m_named["b"]->getRect().top(), 14);

    ASSERT_EQ(parseError(parent, "layout:\n  spacing: 6"), "");
    EXPECT_EQ(parent->getLayout(), second) << "settings without a type go to the layout in place";
    // The height of a plus the new spacing, 10 + 6, again without an explicit pass.
    EXPECT_EQ(m_named["b"]->getRect().top(), 16);

    // The member pointers pair each type name with the query that recognises its layout, so one
    // loop covers the kinds that differ in nothing else here.
    for(const auto& [type, isKind] : std::vector<std::pair<std::string, bool (UILayout::*)() const>>{
            {"horizontalBox", &UILayout::isUIHorizontalLayout},
            {"grid", &UILayout::isUIGridLayout},
            {"anchor", &UILayout::isUIAnchorLayout}}) {
        ASSERT_EQ(parseError(parent, "layout: " + type), "") << type;
        EXPECT_TRUE((*parent->getLayout().get().*isKind)()) << type;
    }

    // A widget with no children has no layout for settings to reach.
    const UIWidgetPtr empty = make("empty");
    // The settings are dropped without an error and without creating a layout, and the parse
    // carries on to the width.
    EXPECT_EQ(parseError(empty, "layout:\n  spacing: 6\nwidth: 5"), "");
    EXPECT_FALSE(empty->getLayout());
    EXPECT_EQ(empty->getRect().width(), 5);
    EXPECT_EQ(logged(), std::vector<std::string>());
}

// Tells apart which property lays out what, and when: a margin concerns the parent's layout, a
// padding or border the widget's own children. The pass counter shows how often, not just the end
// result.
TEST_F(BaseStyleTest, SidesAndBordersUpdateTheLayoutsTheyTouch)
{
    const UIWidgetPtr parent = make("parent");
    parent->setRect(Rect(0, 0, 100, 100));
    parent->setLayout(UILayoutPtr(new UIVerticalLayout(nullptr)));
    const UIWidgetPtr a = make("a", parent);
    const UIWidgetPtr b = make("b", parent);
    a->setRect(Rect(0, 0, 10, 10));
    b->setRect(Rect(0, 0, 10, 10));
    // onLayoutUpdate runs on each pass of the parent's layout, which makes the passes countable
    // from the script.
    run("passes = 0 widget('parent').onLayoutUpdate = function() passes = passes + 1 end");

    ASSERT_EQ(parseError(b, "margin: 3 0 0 0"), "");
    // The parent's pass is deferred, so b moves only after the poll: below a's 10 pixels plus its
    // own top margin of 3, at 13. The padding check that follows needs no poll.
    g_dispatcher.poll();
    EXPECT_EQ(b->getRect().top(), 13) << "a margin lays out the parent";
    ASSERT_EQ(parseError(parent, "padding: 5 0 0 0"), "");
    EXPECT_EQ(a->getRect().top(), 5) << "a padding lays out the widget's own children at once";

    // Forgets the passes caused by the margin and padding. From here the counter is not reset
    // again, so the numbers below are running totals.
    run("passes = 0");
    ASSERT_EQ(parseError(parent, "border-width-top: 1\nborder-color-top: #ff0000"), "");
    run("eq(passes, 0, 'single sides only store')");
    ASSERT_EQ(parseError(parent, "border-width: 1"), "");
    run("eq(passes, 1, 'the border width lays out the children')");
    ASSERT_EQ(parseError(parent, "border-color: #ff0000"), "");
    run("eq(passes, 2, 'so does the border colour')");
    // Sets the width and the colour through two updates, each laying out the children once, which
    // takes the total from 2 to 4.
    ASSERT_EQ(parseError(parent, "border: 2 #00ff00"), "");
    run("eq(passes, 4, 'a border is a width and a colour')");
}

// Right and bottom are position plus size minus one, which huge values push past the range of int.
// Signed overflow is undefined in C++, so the expected results are edges held at the limits.
TEST_F(BaseStyleTest, HugeSizesAndPositionsAreClampedWhenStored)
{
    constexpr int maxInt = std::numeric_limits<int>::max();
    constexpr int minInt = std::numeric_limits<int>::min();
    const UIWidgetPtr w = make("w");
    w->setRect(Rect(10, 10, 50, 20));

    ASSERT_EQ(parseError(w, "width: 2147483647\nheight: -2147483648"), "");
    // From x 10 the right edge would pass the largest int and stops there. The bottom fits: 10
    // plus the smallest int minus 1 is minInt + 9, so it is stored as it is.
    EXPECT_EQ(str(w->getRect()), stdext::format("10 10 %d %d", maxInt, minInt + 9));
    ASSERT_EQ(parseError(w, "rect: 0 0 50 20\nx: 2147483647\ny: -2147483648"), "");
    // Moving by x keeps the width until an edge hits the limit: left is exactly the maximum and
    // right, 49 further, is clamped to it. At the other end nothing overflows, and a height of 20
    // gives minInt + 19.
    EXPECT_EQ(str(w->getRect()), stdext::format("%d %d %d %d", maxInt, minInt, maxInt, minInt + 19));
    ASSERT_EQ(parseError(w, "pos: 2147483000 0\nsize: 2147483647 1"), "");
    EXPECT_EQ(w->getRect().right(), maxInt);
    ASSERT_EQ(parseError(w, "background-offset: 100 100\nbackground-width: 2147483647\n"
                            "icon-rect: 5 5 1 1\nicon-size: 2147483647 2147483647"),
              "");
    EXPECT_EQ(w->getBackgroundRect().right(), maxInt);
    EXPECT_EQ(str(w->getIconRect()), stdext::format("5 5 %d %d", maxInt, maxInt));

    // The script setters share the clamp.
    w->setRect(Rect(10, 10, 50, 20));
    w->setWidth(maxInt);
    EXPECT_EQ(w->getRect().right(), maxInt);
    w->setX(maxInt);
    EXPECT_EQ(w->getRect().left(), maxInt);
    w->setBackgroundRect(Rect(0, 0, 10, 10));
    w->setBackgroundOffset(Point(maxInt, maxInt));
    // All four edges meet at the limit, so the clamp gives up the size of 10 x 10 here and does
    // not hold the rect back to keep it.
    EXPECT_EQ(str(w->getBackgroundRect()), stdext::format("%d %d %d %d", maxInt, maxInt, maxInt, maxInt));
}

// Follows the first-style flag through three styles: one that fails, one that succeeds and one
// that comes later. Each sets a different click value, so the last line can tell whose handler the
// widget kept.
TEST_F(BaseStyleTest, ThroughStyleApplicationAFailedFirstStyleKeepsTheHandlersComing)
{
    const UIWidgetPtr w = make("w");
    w->applyStyle(style("@onClick: self.clicks = 1\nwidth: 30\nborder: 2\nheight: 9"));
    const std::vector<std::string> lines = logged();
    EXPECT_EQ(count(lines, "failed to apply style to widget 'w': QVML error in '/style.qvui:4': border param must "
                           "have its width followed by its color"),
              1);
    EXPECT_EQ(w->getWidth(), 30);
    // A widget with no rect has height 0; the 9 after the failing border was not applied.
    EXPECT_EQ(w->getHeight(), 0);
    EXPECT_TRUE(w->isFirstOnStyle()) << "the failed style was no first style";

    // Still treated as a first style, so its handler replaces the one the failed style had set.
    // Its success then clears the flag.
    w->applyStyle(style("@onClick: self.clicks = 2"));
    EXPECT_FALSE(w->isFirstOnStyle());
    // The handler in this style is ignored, while its height is applied like any ordinary value.
    w->applyStyle(style("@onClick: self.clicks = 3\nheight: 9"));
    EXPECT_EQ(w->getHeight(), 9);
    run("local w = widget('w') w.onClick(w) eq(w.clicks, 2, 'the handler of the first style that went through')");
}
