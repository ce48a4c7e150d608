// Double clicks under the controlled clock, key delivery down the focused chain, and handler results from Lua.
#include <vector>

#include "support/manualtime.h"
#include "support/widgetfixture.h"

// The manager's view of a widget: the slots it calls.
class InputWidget : public UIWidget {
public:
    using UIWidget::onMousePress;
};

namespace {

class UIWidgetInputTest : public qvtest::WidgetTest {
protected:
    void SetUp() override
    {
        qvtest::WidgetTest::SetUp();
        // Gives the C++ class a Lua class derived from UIWidget, so that scripts can set handlers
        // on the widgets made below.
        g_lua.registerClass("InputWidget", "UIWidget");
    }
};

} // namespace

TEST_F(UIWidgetInputTest, DoubleClicksWithinTwoHundredMilliseconds)
{
    enum : uint32_t {
        L = Fw::MouseLeftButton,
        R = Fw::MouseRightButton
    };
    struct Press {
        int64_t after; // milliseconds after the previous press, or after creation for the first
        uint32_t button;
    };
    // In the unhandled row the presses fall at 1000, 1050 and 1100 ms: the second is a double
    // click and uses up the first, so the third begins a new timing. In the handled row the later
    // presses come 50, 100, 150 and 250 ms after the first, which stays the reference; three lie
    // within 200 ms and the last does not.
    struct Case {
        const char* what;
        std::vector<Press> presses;
        bool handled;
        int doubleClicks;
    } cases[] = {
        {"150 ms", {{1000, L}, {150, L}}, false, 1},
        {"exactly 200 ms", {{1000, L}, {200, L}}, false, 1},
        {"250 ms", {{1000, L}, {250, L}}, false, 0},
        {"a first press soon after creation", {{50, L}}, false, 0},
        {"soon after creation, then quickly again", {{50, L}, {100, L}}, false, 1},
        {"right presses never time", {{1000, R}, {100, R}}, false, 0},
        {"a right press does not end the timing", {{1000, L}, {50, R}, {50, L}}, false, 1},
        {"a right press does not start it", {{1000, R}, {50, L}}, false, 0},
        {"unhandled: the third press starts anew", {{1000, L}, {50, L}, {50, L}}, false, 1},
        {"handled: timed from the first press", {{1000, L}, {50, L}, {50, L}, {50, L}, {100, L}}, true, 3},
    };
    int n = 0;
    for(const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the widget, so the widget is created under this case's clock and
        // released before the clock is.
        qvtest::ManualTime time;
        const std::string id = "w" + std::to_string(n++);
        auto w = make<InputWidget>(id);
        // The counter restarts for each case, and the handler's result is what separates the
        // handled row from the others.
        run(stdext::format(R"(
            doubles = 0
            widget('%s').onDoubleClick = function(self, pos) doubles = doubles + 1 return %s end
        )",
                           id, c.handled ? "true" : "false"));
        int x = 0;
        for(const Press& p : c.presses) {
            time.nextFrame(p.after);
            // Every press lands one pixel further right, so the expected counts also show that a
            // double click does not need the same point twice.
            w->onMousePress(Point(++x, 0), Fw::MouseButton(p.button));
        }
        run(stdext::format("eq(doubles, %d, 'double clicks')", c.doubleClicks));
    }
}

TEST_F(UIWidgetInputTest, PressResultAndLastClickPosition)
{
    qvtest::ManualTime time;
    auto w = make<InputWidget>("w");
    // The press handler accepts the right button, which is 2, and declines the left, which is 1.
    // It also records what reaches it, showing when a double click cut the press short.
    run(R"(
        handleDouble, presses = true, {}
        widget('w').onDoubleClick = function(self, pos) return handleDouble end
        widget('w').onMousePress = function(self, pos, button)
            presses[#presses + 1] = button
            return button == 2
        end
    )");
    time.nextFrame(1000);
    EXPECT_FALSE(w->onMousePress(Point(1, 1), Fw::MouseLeftButton));
    EXPECT_EQ(w->getLastClickPosition(), Point(1, 1));
    time.nextFrame(10);
    // The true comes from onDoubleClick; the press handler would have returned false for this
    // button and added a second entry.
    EXPECT_TRUE(w->onMousePress(Point(2, 2), Fw::MouseLeftButton)) << "a handled double click";
    EXPECT_EQ(w->getLastClickPosition(), Point(1, 1)) << "kept at the first press";
    run("eq(presses, {1}, 'a handled double click ends the press')");

    run("handleDouble = false");
    time.nextFrame(10);
    // This is 20 ms after the first press, which a handled double click leaves as the reference,
    // so onDoubleClick runs again. It now returns false, so the press goes on to onMousePress and
    // the position moves.
    EXPECT_FALSE(w->onMousePress(Point(3, 3), Fw::MouseLeftButton));
    EXPECT_EQ(w->getLastClickPosition(), Point(3, 3));
    EXPECT_TRUE(w->onMousePress(Point(4, 4), Fw::MouseRightButton));
    EXPECT_EQ(w->getLastClickPosition(), Point(3, 3)) << "only left presses move it";
    run("eq(presses, {1, 1, 2}, 'buttons seen')");
}

TEST_F(UIWidgetInputTest, KeysGoDownTheFocusedChainAndComeBackUp)
{
    // root > a (focused) > a1 (focused), a2; root > c
    UIWidgetPtr root = make("root"), a = make("a"), a1 = make("a1"), a2 = make("a2"), c = make("c");
    root->addChild(a);
    root->addChild(c);
    a->addChild(a1);
    a->addChild(a2);
    root->focusChild(a, Fw::ActiveFocusReason);
    a->focusChild(a1, Fw::ActiveFocusReason);
    // Each note closure keeps its own id and looks up handles when called, so results can be
    // changed between deliveries. expect empties seen after comparing, so each check covers just
    // the keys sent since the last one.
    run(R"(
        seen, handles = {}, {}
        for _, id in ipairs({'root', 'a', 'a1', 'a2', 'c'}) do
            local function note(self) seen[#seen + 1] = id return handles[id] end
            local w = widget(id)
            w.onKeyDown, w.onKeyUp, w.onKeyText, w.onKeyPress = note, note, note, note
        end
        function expect(order, what) eq(table.concat(seen, ','), order, what) seen = {} end
    )");

    // No handler returns true yet, so the key visits the whole chain and the delivery reports
    // false. The unfocused a2 and c hear nothing.
    EXPECT_FALSE(root->deliverKeyDown(Fw::KeyA, 0));
    run("expect('a1,a,root', 'deepest first, then upward')");
    run("handles.a1 = true");
    EXPECT_TRUE(root->deliverKeyUp(Fw::KeyA, 0));
    EXPECT_TRUE(root->deliverKeyText("x"));
    run("expect('a1,a1', 'handled at the bottom')");

    a1->setEnabled(false);
    run("handles.a = true");
    EXPECT_TRUE(root->deliverKeyDown(Fw::KeyA, 0));
    run("expect('a', 'a disabled focused child and its subtree are passed over')");
    // No new focusChild call is needed: the first case below shows a1 receiving keys again.
    a1->setEnabled(true);

    // Repeats reach a widget only from its own delay on; the first press always does.
    struct Case {
        int ticks;
        const char* order;
    } cases[] = {{0, "a1"}, {300, "a"}, {499, "a"}, {500, "a1"}};
    // With a1 waiting for 500 and a for 100, a repeat at 300 or 499 ticks skips a1 and is handled
    // by a. At exactly 500 the delay counts as reached and a1 takes it.
    a1->setAutoRepeatDelay(500);
    a->setAutoRepeatDelay(100);
    EXPECT_EQ(root->getAutoRepeatDelay(), 500);
    for(const Case& k : cases) {
        SCOPED_TRACE(k.ticks);
        EXPECT_TRUE(root->deliverKeyPress(Fw::KeyA, 0, k.ticks));
        run(stdext::format("expect('%s', 'repeat')", k.order));
    }
    run("handles.a = false");
    a->setAutoRepeatDelay(400);
    root->setAutoRepeatDelay(200);
    // At 300 ticks a1 (500) and a (400) still wait, while root (200) hears the key but returns
    // nothing true.
    EXPECT_FALSE(root->deliverKeyPress(Fw::KeyA, 0, 300));
    run("expect('root', 'the two below wait longer')");
}

TEST_F(UIWidgetInputTest, HandlerResultsFollowLuaTruth)
{
    struct Case {
        const char* handler;
        bool handled;
    } cases[] = {
        {"function() end", false},
        {"function() return nil end", false},
        {"function() return false end", false},
        {"function() return true, nil end", false}, // the last result decides
        {"function() return 0 end", true},
        {"function() return '' end", true},
        {"function() return {} end", true},
        {"{ function() calls = calls + 1 return false end, function() calls = calls + 1 return true end,"
         "  function() calls = calls + 100 end }",
         true},
    };
    UIWidgetPtr w = make("w");
    for(const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        // Resets calls for each case, so the count checked after the loop belongs to the last one;
        // the handler table must stay at the end.
        run(std::string("calls = 0 widget('w').onKeyText = ") + c.handler);
        EXPECT_EQ(w->deliverKeyText("k"), c.handled);
    }
    // The first function declines and the second accepts, giving 2. Had the third run, the count
    // would be 102.
    run("eq(calls, 2, 'the table stops at the first true')");
}
