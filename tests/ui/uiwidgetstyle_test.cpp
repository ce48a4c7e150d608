// Style application: "!" expressions, styles by name and merged, first-style focus and the state blocks.
#include <stdexcept>

#include "support/widgetfixture.h"

// Reads "checked" from every style it is given, as a property parser would.
class CheckingWidget : public UIWidget {
public:
    int applications = 0;
    int depth = 0;
    int deepest = 0;

protected:
    void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode) override
    {
        ++applications;
        deepest = std::max(deepest, ++depth);
        UIWidget::onStyleApply(styleName, styleNode);
        if(const QVMLNodePtr checked = styleNode->get("checked"))
            setChecked(checked->value<bool>());
        --depth;
    }
};

// A parser that fails with a standard exception on a property it cannot read.
class StrictWidget : public UIWidget {
protected:
    void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode) override
    {
        UIWidget::onStyleApply(styleName, styleNode);
        if(const QVMLNodePtr code = styleNode->get("code"))
            (void)code->value<std::string>().at(8);
    }
};

namespace {

class UIWidgetStyleTest : public qvtest::WidgetTest {
protected:
    void SetUp() override
    {
        qvtest::WidgetTest::SetUp();
        g_lua.registerClass("CheckingWidget", "UIWidget");
        g_lua.registerClass("StrictWidget", "UIWidget");
        // Each style application as the widget's "onStyleApply" saw it.
        run(R"(
            applied = {}
            function record(id)
                widget(id).onStyleApply = function(self, name, node)
                    applied[#applied + 1] = { name = name, color = node.color, opacity = node.opacity }
                end
            end
            function last() return applied[#applied] end
        )");
    }
};

} // namespace

TEST_F(UIWidgetStyleTest, StateBlocksSwitchAndPutBackBaseValues)
{
    const UIWidgetPtr& root = g_ui.getRootWidget();
    root->setRect(Rect(0, 0, 100, 100));
    UIWidgetPtr w = make("w");
    w->setRect(Rect(0, 0, 10, 10)); // under the mouse, which rests at 0,0
    root->addChild(w);
    run("record('w')");
    w->setStyleFromNode(parse(R"(Button
  color: white
  $pressed:
    color: red
  $!pressed:
    color: blue
  $hover:
    opacity: 0.5
)"));
    run(R"(
        eq(applied[1].name, 'Button', 'the style itself first')
        eq(applied[1].color, 'white', 'base colour')
        eq(last(), { name = '$!pressed', color = 'blue' }, 'not pressed')
    )");

    g_ui.updatePressedWidget(w);
    run("eq(last(), { name = '$pressed', color = 'red' }, 'pressed')");
    g_ui.updatePressedWidget(nullptr, Point(), false);
    run("eq(last(), { name = '$!pressed', color = 'blue' }, 'released')");

    g_ui.updateHoveredWidget(true);
    ASSERT_TRUE(w->isHovered());
    run("eq(last(), { name = '$hover', color = 'blue', opacity = 0.5 }, 'hovered')");
    w->setRect(Rect(50, 50, 10, 10));
    g_ui.updateHoveredWidget(true);
    ASSERT_FALSE(w->isHovered());
    // The base sets no opacity, so nothing puts it back: the widget keeps the hover value.
    run("eq(last(), { name = '$!pressed', color = 'blue' }, 'hover gone')");
    EXPECT_EQ(w->getStyleName(), "Button");
}

TEST_F(UIWidgetStyleTest, ReenabledHoveredWidgetAsksForAHoverUpdate)
{
    const UIWidgetPtr& root = g_ui.getRootWidget();
    root->setRect(Rect(0, 0, 100, 100));
    UIWidgetPtr w = make("w");
    w->setRect(Rect(0, 0, 10, 10));
    root->addChild(w);
    g_dispatcher.poll();
    ASSERT_TRUE(w->isHovered());

    // Made phantom while disabled: nothing asks the manager until the widget is enabled again.
    w->disable();
    w->setPhantom(true);
    g_dispatcher.poll();
    EXPECT_TRUE(w->isHovered());
    w->enable();
    g_dispatcher.poll();
    EXPECT_FALSE(w->isHovered());
}

TEST_F(UIWidgetStyleTest, StateWordsMatchAsAWhole)
{
    // The widget is checked and has no parent (so neither first nor last).
    struct Case {
        const char* tag;
        bool matches;
    } cases[] = {
        {"$", true},
        {"$checked", true},
        {"$CHECKED", true},
        {"$!checked", false},
        {"$checked !disabled", true},
        {"$checked disabled", false},
        {"$checked  !on", true}, // the empty word between the blanks is skipped
        {"$bogus", false},
        {"$!bogus", true},
        {"$checked first", false},
        {"$!first !last !middle", true},
    };
    int n = 0;
    for(const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string id = "w" + std::to_string(n++);
        UIWidgetPtr w = make(id);
        w->setChecked(true);
        run("record('" + id + "')");
        w->setStyleFromNode(parse(std::string("Box\n  ") + c.tag + ":\n    color: red\n"));
        run(stdext::format("eq(last().color, %s, 'block applied')", c.matches ? "'red'" : "nil"));
    }
}

TEST_F(UIWidgetStyleTest, ContradictingBlocksQueueInsteadOfNesting)
{
    auto w = make<CheckingWidget>("w");
    logged();
    // The base checks the widget while it loads, so a request is already queued when the blocks apply.
    w->setStyleFromNode(parse(R"(Toggle
  checked: true
  $!checked:
    checked: true
  $checked:
    checked: false
)"));
    EXPECT_FALSE(w->isChecked()) << "checked by the base, cleared by the block";
    EXPECT_EQ(w->deepest, 1) << "an application never runs inside another";

    // Each queued request rebuilds once and queues the next; a poll runs a bounded number of them.
    const int before = w->applications;
    g_dispatcher.poll();
    EXPECT_GT(w->applications, before);
    EXPECT_LT(w->applications, before + 60);
    EXPECT_EQ(w->deepest, 1);

    // Destroyed, the queued request finds nothing to do and the flipping ends.
    w->destroy();
    g_dispatcher.poll();
    const int settled = w->applications;
    g_dispatcher.poll();
    EXPECT_EQ(w->applications, settled);
}

TEST_F(UIWidgetStyleTest, ExpressionsAreEvaluatedOnceInPlace)
{
    UIWidgetPtr w = make("w");
    run(R"(
        widget('w').onStyleApply = function(self, name, node) seen = node end
        factor = 2
    )");
    const QVMLNodePtr style = parse("Box\n  !width: 10 * factor\n  !text: 'a' .. 'b'\n  height: 5\n");
    w->applyStyle(style);
    ASSERT_TRUE(style->get("width"));
    EXPECT_EQ(style->get("width")->rawValue(), "20");
    EXPECT_EQ(style->get("text")->rawValue(), "ab");
    EXPECT_FALSE(style->get("!width"));
    run("eq(seen.width, 20, 'width') eq(seen.text, 'ab', 'text') eq(seen.height, 5, 'height')");

    // The node keeps the result: a second application evaluates nothing.
    run("factor = 7");
    w->applyStyle(style);
    run("eq(seen.width, 20, 'evaluated once')");
}

TEST_F(UIWidgetStyleTest, FailedApplicationsAreLoggedAndLeaveTheWidgetUsable)
{
    struct Case {
        const char* style;
        const char* logs;
    } cases[] = {
        {"Box\n  !width: 10 *\n", "[!width]"},
        {"Box\n  !width: error('no width')\n", "no width"},
        {"Box\n  code: short\n", "failed to apply style to widget 'w"},
    };
    int n = 0;
    for(const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const std::string id = "w" + std::to_string(n++);
        UIWidgetPtr parent = make("parent" + id);
        auto w = make<StrictWidget>(id);
        parent->addChild(w);
        logged();
        w->applyStyle(parse(c.style));
        const auto lines = logged();
        EXPECT_TRUE(mentions(lines, "failed to apply style to widget '" + id + "': "));
        EXPECT_TRUE(mentions(lines, c.logs));
        EXPECT_EQ(parent->getFocusedChild(), nullptr);

        // Still a first application, and no longer loading: the state style applies at once.
        w->setStyleFromNode(parse("Box\n  color: white\n  $checked:\n    color: red\n"));
        EXPECT_EQ(parent->getFocusedChild(), w);
        run("record('" + id + "')");
        w->setChecked(true);
        run("eq(last().color, 'red', 'applied without waiting for the dispatcher')");
    }
}

TEST_F(UIWidgetStyleTest, FirstStyleTakesTheFocusAsTheParentsPolicySays)
{
    struct Case {
        Fw::AutoFocusPolicy policy;
        bool siblingFocused;
        bool focusable;
        bool takes;
    } cases[] = {
        {Fw::AutoFocusLast, false, true, true},  {Fw::AutoFocusLast, true, true, true},
        {Fw::AutoFocusFirst, false, true, true}, {Fw::AutoFocusFirst, true, true, false},
        {Fw::AutoFocusNone, false, true, false}, {Fw::AutoFocusLast, false, false, false},
    };
    int n = 0;
    for(const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string id = std::to_string(n++);
        UIWidgetPtr parent = make("p" + id), sibling = make("s" + id), w = make("w" + id);
        parent->setAutoFocusPolicy(c.policy);
        parent->addChild(sibling);
        parent->addChild(w);
        if(c.siblingFocused)
            parent->focusChild(sibling, Fw::ActiveFocusReason);
        w->setFocusable(c.focusable);
        w->setStyleFromNode(parse("Box\n  color: red\n"));
        EXPECT_EQ(parent->getFocusedChild() == w, c.takes);
        if(c.takes) {
            EXPECT_EQ(w->getLastFocusReason(), Fw::ActiveFocusReason);
            // Only the first application focuses.
            parent->focusChild(sibling, Fw::MouseFocusReason);
            w->setStyleFromNode(parse("Box\n  color: blue\n"));
            EXPECT_EQ(parent->getFocusedChild(), sibling);
        }
    }

    // Disabled or hidden widgets wait for a later first application.
    UIWidgetPtr parent = make("parent"), hidden = make("hidden");
    parent->addChild(hidden);
    hidden->hide();
    hidden->setStyleFromNode(parse("Box\n  color: red\n"));
    EXPECT_EQ(parent->getFocusedChild(), nullptr);
}

TEST_F(UIWidgetStyleTest, StylesByNameAndMerged)
{
    g_ui.importStyleFromQVML(parse("Button < UIWidget\n  color: red\n  id: named\n"));
    UIWidgetPtr w = make("w");
    EXPECT_EQ(w->getStyleName(), "");
    EXPECT_EQ(w->getStyle(), nullptr);

    logged();
    w->setStyle("Nowhere");
    EXPECT_TRUE(mentions(logged(), "unable to retrieve style 'Nowhere': not a defined style"));
    EXPECT_EQ(w->getStyle(), nullptr);

    w->setStyle("Button");
    EXPECT_EQ(w->getStyleName(), "Button");
    EXPECT_EQ(w->getId(), "named") << "the id property";
    EXPECT_NE(w->getStyle(), g_ui.getStyle("Button")) << "the widget's own copy";
    const QVMLNodePtr before = w->getStyle();
    w->setStyle("Nowhere");
    EXPECT_EQ(w->getStyle(), before) << "an unknown name changes nothing";

    // A merge keeps the style's name and adds or replaces properties.
    run("record('w')");
    w->mergeStyle(parse("Other\n  color: blue\n  opacity: 0.5\n"));
    EXPECT_EQ(w->getStyleName(), "Button");
    EXPECT_EQ(w->getStyle()->valueAt<std::string>("color"), "blue");
    EXPECT_EQ(w->getStyle()->valueAt<std::string>("opacity"), "0.5");
    EXPECT_EQ(g_ui.getStyle("Button")->valueAt<std::string>("color"), "red");
    run("eq(last(), { name = 'Other', color = 'blue', opacity = 0.5 }, 'the merged node is applied')");

    // Without a style the merge makes a new, nameless one.
    UIWidgetPtr bare = make("bare");
    bare->mergeStyle(parse("Other\n  color: green\n"));
    ASSERT_NE(bare->getStyle(), nullptr);
    EXPECT_EQ(bare->getStyleName(), "");
    EXPECT_EQ(bare->getStyle()->valueAt<std::string>("color"), "green");
}
