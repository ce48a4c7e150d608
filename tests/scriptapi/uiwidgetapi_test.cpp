// The UIWidget script class headless: widgets built from scripts all go, what handlers return, and the grabs.
#include <gtest/gtest.h>

#include "core/eventdispatcher.h"
#include "lua/luatestfixture.h"
#include "scriptapi/bindingtable.h"
#include "scriptapi/uiwidgetapi.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

namespace {

// Reaches the protected event slots the way the UI manager does.
struct Slots : UIWidget {
    using UIWidget::onDrop;
    using UIWidget::onKeyDown;
};

// Drives widgets from Lua without a window and checks their lifetime, how handler results turn
// into a handled flag, and how input grabs move between widgets. The fixture counts the live
// widgets before a test and expects the same count after it, so a test has to destroy or let go of
// what it makes. Scripts call handlers through the bound keyDown and drop functions, which stand
// in for real input.
class UIWidgetApiTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        // Taken before the test makes a widget, so a difference in TearDown is the test's own.
        m_liveAtStart = UIWidget::getLiveCount();
        registerUIWidgetClass();
        // The event slots are protected in UIWidget. Naming them through Slots gives a pointer to
        // the UIWidget member itself, so it can be called on a plain widget. keyDown passes 4 as
        // the modifiers, and drop passes a null widget and the point 3, 4, values that the scripts
        // check for.
        bindGlobals({
            {"liveWidgets", [] { return UIWidget::getLiveCount(); }},
            {"pollDispatcher", [] { g_dispatcher.poll(); }},
            {"keyDown", [](const UIWidgetPtr& w, int key) { return (w.get()->*&Slots::onKeyDown)(key, 4); }},
            {"drop", [](const UIWidgetPtr& w) { return (w.get()->*&Slots::onDrop)(nullptr, Point(3, 4)); }},
        });
    }

    void TearDown() override
    {
        // The order matters: queued events can hold widgets, so they run first, then the
        // collection frees what scripts held, and only then is the count compared. All this needs
        // the Lua state, which goes last.
        g_dispatcher.poll();
        g_lua.collectGarbage();
        EXPECT_EQ(UIWidget::getLiveCount(), m_liveAtStart) << "every widget the test made is gone";
        LuaTest::TearDown();
    }

    int m_liveAtStart = 0;
};

} // namespace

TEST_F(UIWidgetApiTest, WidgetsGoAfterDestroyAndCollection)
{
    const int start = UIWidget::getLiveCount();
    // A tree whose handlers hold each other, a queued geometry event, a lock and a focus: every kind
    // of reference the tree keeps between widgets.
    run(R"(
        local start = liveWidgets()
        local root = UIWidget.create()
        local kids = {}
        for i = 1, 5 do
            local w = UIWidget.create()
            root:addChild(w)
            w:addChild(UIWidget.create())
            w:setRect({x = i, y = i, width = 10, height = 10})
            w.onDestroy = function() return root, kids end
            kids[i] = w
        end
        root.onIdChange = function() return kids end
        root:lockChild(kids[2])
        kids[3]:focus()
        eq(liveWidgets(), start + 11, 'the tree is alive')
        root:destroy()
        root, kids = nil, nil
    )");
    // Releases the widgets held by queued geometry events before the collection looks at them.
    g_dispatcher.poll();
    g_lua.collectGarbage();
    EXPECT_EQ(UIWidget::getLiveCount(), start);

    // Without destroy, a detached widget that only a script held goes with the collection.
    run("local w = UIWidget.create() w:setRect({x = 1, y = 2, width = 3, height = 4}) w.onDestroy = function() end");
    g_dispatcher.poll();
    g_lua.collectGarbage();
    EXPECT_EQ(UIWidget::getLiveCount(), start);

    // A widget that a script still holds stays: the count sees it.
    run("kept = UIWidget.create()");
    g_lua.collectGarbage();
    EXPECT_EQ(UIWidget::getLiveCount(), start + 1);
    // The global would keep the widget alive through TearDown's collection, so it is destroyed and
    // cleared here.
    run("kept:destroy() kept = nil");
}

TEST_F(UIWidgetApiTest, HandlerResultsByTheirTruth)
{
    // Lua's own truth applies: nil and false are unhandled, while 0 and an empty text are handled.
    // With several results the last one decides, so true, nil is false. For a table of handlers
    // the calls run in order up to the first true, so the third is not reached; when none gives
    // true, all have run. After destroy the handler field is gone and the key is unhandled.
    run(R"(
        local w = UIWidget.create()
        local cases = {
            { function() end, false, 'no result' },
            { function() return nil end, false, 'nil' },
            { function() return false end, false, 'false' },
            { function() return 0 end, true, 'zero' },
            { function() return '' end, true, 'an empty text' },
            { function() return {} end, true, 'a table' },
            { function() return true, nil end, false, 'the last of several results' },
            { function() return nil, 1 end, true, 'the last of several results, true' },
        }
        for _, case in ipairs(cases) do
            w.onKeyDown = case[1]
            eq(keyDown(w, 65), case[2], case[3])
        end

        local seen
        w.onKeyDown = function(self, key, modifiers) seen = { self, key, modifiers } return true end
        keyDown(w, 66)
        eq(seen, { w, 66, 4 }, 'the widget first, then key and modifiers')

        local calls = {}
        w.onKeyDown = {
            function() calls[#calls + 1] = 1 end,
            function() calls[#calls + 1] = 2 return true end,
            function() calls[#calls + 1] = 3 end,
        }
        eq({ keyDown(w, 65), calls }, { true, { 1, 2 } }, 'a table of handlers stops at the first true')
        calls = {}
        w.onKeyDown = { function() calls[#calls + 1] = 1 end, function() calls[#calls + 1] = 2 return false end }
        eq({ keyDown(w, 65), calls }, { false, { 1, 2 } }, 'none true: unhandled')

        w.onKeyDown = nil
        eq(keyDown(w, 65), false, 'no field')
        local dropped
        w.onDrop = function(self, widget, pos) dropped = { widget == nil, pos } return 1 end
        eq({ drop(w), dropped }, { true, { true, { x = 3, y = 4 } } }, 'a nil widget argument arrives as nil')
        w:destroy()
        eq(keyDown(w, 65), false, 'a destroyed widget has no fields left')
    )");
}

TEST_F(UIWidgetApiTest, GrabsTakeAndGiveBackTheReceivers)
{
    // The fixture has already counted the live widgets, so whatever init makes has to go again
    // through terminate before TearDown compares.
    g_ui.init();
    bindGlobals({
        {"mouseGrabbed", [] { return g_ui.isMouseGrabbed(); }},
        {"keyboardGrabbed", [] { return g_ui.isKeyboardGrabbed(); }},
        {"rootWidget", [] { return g_ui.getRootWidget(); }},
    });
    // The root is the default receiver, so a grab by the root reads as no grab. The loop takes
    // mouse and keyboard through the same steps. Widget b is destroyed while it holds the grab,
    // which must fall back to the root, so a new b is made for the next round; a lasts through
    // both.
    run(R"(
        local a, b = UIWidget.create(), UIWidget.create()
        local grabs = {
            { 'grabMouse', 'ungrabMouse', mouseGrabbed },
            { 'grabKeyboard', 'ungrabKeyboard', keyboardGrabbed },
        }
        for _, g in ipairs(grabs) do
            local grab, ungrab, grabbed = g[1], g[2], g[3]
            eq(grabbed(), false, grab .. ': the root holds it at first')
            a[grab](a)
            eq(grabbed(), true, grab)
            b[ungrab](b)
            eq(grabbed(), true, ungrab .. ' by a widget that does not hold it changes nothing')
            a[ungrab](a)
            eq(grabbed(), false, ungrab .. ' by the holder')
            rootWidget()[grab](rootWidget())
            eq(grabbed(), false, grab .. ' by the root is no grab')
            b[grab](b)
            b:destroy()
            eq(grabbed(), false, grab .. ': a destroyed holder lets go')
            b[grab](b)
            eq(grabbed(), false, grab .. ' by a destroyed widget')
            b = UIWidget.create()
        end
        a:destroy()
        b:destroy()
    )");
    // Has to come after the script destroyed its widgets and before TearDown counts.
    g_ui.terminate();
}
