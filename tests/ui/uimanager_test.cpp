// The UI manager's tracking: hover coalesced per dispatcher cycle, receivers, press, drag and drop, and styles.
#include "ui/uimanager.h"

#include <sstream>

#include "markup/qvmldocument.h"
#include "support/widgetfixture.h"

namespace {

// The window is never opened here, so the mouse stays at (0, 0): hover is steered by moving widgets over it.
class UIManagerTest : public qvtest::WidgetTest {
protected:
    // The base set-up runs first. The root is then given an area that holds the resting mouse
    // position and both test rects, so its children can be hit.
    void SetUp() override
    {
        WidgetTest::SetUp();
        g_ui.getRootWidget()->setRect(Rect(0, 0, 100, 100));
    }

    UIWidgetPtr child(const std::string& name, const Rect& rect)
    {
        const UIWidgetPtr w = make(name, g_ui.getRootWidget());
        w->setRect(rect);
        return w;
    }
};

// This rect contains (0, 0), where the mouse rests, and the next one does not. Swapping a widget
// between them acts as the mouse entering or leaving it.
const Rect underMouse(0, 0, 10, 10);
const Rect awayFromMouse(50, 50, 10, 10);

} // namespace

TEST_F(UIManagerTest, HoverFollowsTheTreeOnceADispatcherCycle)
{
    const UIWidgetPtr a = child("a", awayFromMouse);
    run("changes = {} widget('a').onHoverChange = function(w, h) table.insert(changes, tostring(h)) end");
    // Three rect changes in a row queue hover work, yet after the poll the script has heard a
    // single "true". The final "true false" list would show extra entries if each change were
    // reported.
    a->setRect(underMouse);
    a->setRect(Rect(0, 0, 20, 20));
    a->setRect(underMouse);
    EXPECT_EQ(g_ui.getHoveredWidget(), nullptr) << "deferred";
    g_dispatcher.poll();
    EXPECT_EQ(g_ui.getHoveredWidget(), a);
    EXPECT_TRUE(a->isHovered());

    a->setRect(awayFromMouse);
    g_dispatcher.poll();
    // The new rect no longer holds the mouse, so the move has to be judged by the old rect as
    // well, or the hover would stay on a widget that has gone.
    EXPECT_FALSE(a->isHovered()) << "the old rect held the mouse";
    run("eq(table.concat(changes, ' '), 'true false')");

    // A phantom widget lets the hover through to what lies below it.
    const UIWidgetPtr below = child("below", underMouse);
    const UIWidgetPtr phantom = child("phantom", underMouse);
    // The phantom was added last and lies on top of the other widget at the same rect, so it would
    // take the hover if it were not passed over.
    phantom->setPhantom(true);
    g_dispatcher.poll();
    EXPECT_EQ(g_ui.getHoveredWidget(), below);
    below->destroy();
    g_dispatcher.poll();
    // The phantom still covers the mouse, but it cannot inherit the hover from the destroyed
    // widget.
    EXPECT_EQ(g_ui.getHoveredWidget(), nullptr);
}

TEST_F(UIManagerTest, ReceiversGoBackToTheRoot)
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    const UIWidgetPtr a = child("a", awayFromMouse);
    const UIWidgetPtr b = child("b", awayFromMouse);
    // The root being the receiver counts as no grab; a grab means that some other widget receives.
    EXPECT_FALSE(g_ui.isMouseGrabbed());
    a->grabMouse();
    a->grabKeyboard();
    EXPECT_TRUE(g_ui.isMouseGrabbed());
    EXPECT_TRUE(g_ui.isKeyboardGrabbed());
    // This widget does not hold the mouse, so the call has to leave the current receiver alone.
    b->ungrabMouse();
    EXPECT_EQ(g_ui.getMouseReceiver(), a) << "only the receiver ungrabs";
    a->ungrabMouse();
    EXPECT_EQ(g_ui.getMouseReceiver(), root);
    // The mouse was handed back above, but the keyboard is still held by this widget, so
    // destruction is what has to release it.
    a->destroy();
    EXPECT_EQ(g_ui.getKeyboardReceiver(), root) << "destroying the receiver hands it back";
    a->grabMouse();
    EXPECT_EQ(g_ui.getMouseReceiver(), root) << "a destroyed widget cannot grab";
}

TEST_F(UIManagerTest, PressClickAndRelease)
{
    const UIWidgetPtr a = child("a", underMouse);
    run("clicks = {} widget('a').onClick = function(w, p) table.insert(clicks, p.x .. ',' .. p.y) return true end");
    g_ui.updatePressedWidget(a);
    EXPECT_TRUE(a->isPressed());
    // A null widget means release, and the point is where it happened. (50, 50) lies outside the
    // 10 x 10 rect, so no click is logged.
    g_ui.updatePressedWidget(nullptr, Point(50, 50));
    EXPECT_FALSE(a->isPressed()) << "a release clears the bit";
    g_ui.updatePressedWidget(a);
    // (3, 4) is inside the rect, so this release is the one click in the list, and the handler
    // receives that same point.
    g_ui.updatePressedWidget(nullptr, Point(3, 4));
    run("eq(table.concat(clicks, ' '), '3,4', 'a click only inside the rect')");

    g_ui.updatePressedWidget(a);
    // Destruction ends the press without going through a release, so the click count stays at 1.
    a->destroy();
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    run("eq(#clicks, 1, 'destroying a pressed widget is no click')");
}

TEST_F(UIManagerTest, DragEndsInADropOrNone)
{
    const UIWidgetPtr target = child("target", underMouse);
    const UIWidgetPtr dragged = child("dragged", awayFromMouse);
    // The handlers log in call order, and name() turns the other widget of a drag into a word,
    // with nil checked first. Returning true accepts the drag and the drop.
    run(R"(
        events = {}
        local d = widget('dragged')
        d.onDragEnter = function(w, p) table.insert(events, 'enter') return true end
        local function name(w) return w == nil and 'nil' or w == d and 'dragged' or 'target' end
        d.onDragLeave = function(w, on, p) table.insert(events, 'leave ' .. name(on)) return true end
        widget('target').onDrop = function(w, from, p) table.insert(events, 'drop ' .. name(from)) return true end
    )");

    EXPECT_TRUE(g_ui.updateDraggingWidget(dragged, Point(60, 60)));
    EXPECT_TRUE(dragged->isDragging());
    // The point (0, 0) lies in the target's rect, so it must count as a real position and not as a
    // missing one. The log shows the target hearing the drop before the dragged widget hears the
    // leave.
    EXPECT_TRUE(g_ui.updateDraggingWidget(nullptr, Point(0, 0))) << "a drop at (0, 0) is a drop";
    EXPECT_FALSE(dragged->isDragging());

    // A second drag is started so that the widget is destroyed in the middle of it; it adds the
    // last "enter" to the log, with no "leave" after it.
    g_ui.updateDraggingWidget(dragged, Point(60, 60));
    dragged->destroy();
    EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
    // The destroyed widget's fields are gone by the time it leaves, so its script hears nothing more.
    run("eq(table.concat(events, ';'), 'enter;drop dragged;leave target;enter')");
}

TEST_F(UIManagerTest, StyleDeclarations)
{
    std::istringstream styles(R"(
Base < UIWidget
  width: 1
#Locked < Base
  width: 2
Locked < Base
  width: 3
Plain < Base
  width: 4
Plain < Base
  width: 5
)");
    const QVMLNodePtr doc = QVMLDocument::parse(styles, "styles.qvui");
    // Declarations are imported in document order, which matters because a base has to exist
    // before a style that derives from it.
    for(const QVMLNodePtr& node : doc->children())
        g_ui.importStyleFromQVML(node);
    EXPECT_EQ(g_ui.getStyle("Locked")->valueAt<int>("width"), 2) << "a unique style ignores a plain redeclaration";
    // Neither declaration of this name carries the # mark, so the later one replaces the earlier.
    EXPECT_EQ(g_ui.getStyle("Plain")->valueAt<int>("width"), 5);
    EXPECT_EQ(g_ui.getStyleClass("Plain"), "UIWidget") << "inherited by copy";
    EXPECT_EQ(g_ui.getStyle("UIButton"), g_ui.getStyle("UIButton")) << "a UI class is a style once";
    EXPECT_EQ(g_ui.getStyle("Nothing"), nullptr);

    // Each declaration is paired with a part of the message it must raise: an unknown base, two
    // separators, and no separator at all.
    const struct {
        const char* declaration;
        const char* error;
    } failures[] = {
        {"UIMissing < Absent", "base style 'Absent', is not defined"},
        {"A < B < C", "not a valid style declaration"},
        {"NoBase", "not a valid style declaration"},
    };
    for(const auto& failure : failures) {
        std::istringstream in(std::string(failure.declaration) + "\n  x: 1\n");
        const QVMLNodePtr node = QVMLDocument::parse(in, "f.qvui");
        try {
            g_ui.importStyleFromQVML(node->atIndex(0));
            // Reached when the import did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << failure.declaration;
        } catch(const stdext::exception& e) {
            EXPECT_NE(std::string(e.what()).find(failure.error), std::string::npos) << e.what();
        }
    }
    // A name that begins with UI gets a style on request, without a declaration, as UIButton did
    // above. The failed import must not spoil that.
    EXPECT_NE(g_ui.getStyle("UIMissing"), nullptr) << "a failed declaration leaves the name as it was";
    g_ui.clearStyles();
    EXPECT_EQ(g_ui.getStyle("Plain"), nullptr);
}

namespace {

// Input arrives as the window makes it; widgets answer through Lua handlers that log what they heard.
class UIInputTest : public UIManagerTest {
protected:
    // The Lua state and the root come from the base set-up, so that runs first. The create
    // function pushes one new widget and returns 1, the number of Lua results.
    void SetUp() override
    {
        UIManagerTest::SetUp();
        g_lua.registerClassFunction("UIWidget", "create", [](LuaInterface* lua) {
            lua->pushObject(UIWidgetPtr(new UIWidget));
            return 1;
        });
        // listen() puts one logging handler on a widget for each listed event. The handler returns
        // the entry of answers for that event, so an event left out returns nil and counts as not
        // handled. took() returns the log and empties it.
        run(R"(
            heard = {}
            function listen(name, answers)
              local w = widget(name)
              for _, event in ipairs({ 'onMousePress', 'onMouseRelease', 'onClick', 'onMouseWheel', 'onDragEnter',
                                       'onDragLeave', 'onDrop', 'onKeyDown' }) do
                w[event] = function() table.insert(heard, name .. '.' .. event) return answers[event] end
              end
            end
            function took() local t = table.concat(heard, ' ') heard = {} return t end
        )");
    }

    // Builds one event with every field filled in, whatever the type, and passes it to the manager
    // directly. No window or dispatcher cycle is involved, so its effects can be checked right
    // after the call.
    static void send(Fw::InputEventType type, const Point& pos, Fw::MouseButton button = Fw::MouseLeftButton)
    {
        InputEvent event;
        event.type = type;
        event.mousePos = pos;
        event.mouseButton = button;
        event.wheelDirection = Fw::MouseWheelUp;
        g_ui.inputEvent(event);
    }

    // An event carries both the new position and the distance moved, so the caller also gives the
    // old position. Consecutive moves should start where the previous one ended.
    static void move(const Point& from, const Point& to)
    {
        InputEvent event;
        event.type = Fw::MouseMoveInputEvent;
        event.mousePos = to;
        event.mouseMoved = to - from;
        g_ui.inputEvent(event);
    }

    // Calls the script function with no arguments and one result, then pops that result, which
    // leaves the Lua stack as it was. Each call empties the log, so a check covers what was heard
    // since the previous one.
    std::string took()
    {
        g_lua.getGlobal("took");
        g_lua.protectedCall(0, 1);
        return g_lua.popString();
    }
};

} // namespace

TEST_F(UIInputTest, PressReleaseAndClick)
{
    child("a", Rect(10, 10, 20, 20));
    const UIWidgetPtr off = child("off", Rect(40, 40, 10, 10));
    off->disable();
    // Only the click is answered. Press and release are heard but return nil, and the press is
    // still tracked.
    run("listen('a', { onClick = true })");

    send(Fw::MousePressInputEvent, Point(15, 15));
    EXPECT_EQ(g_ui.getPressedWidget(), m_named["a"]);
    EXPECT_TRUE(m_named["a"]->isFocused()) << "a press focuses what it reaches";
    send(Fw::MouseReleaseInputEvent, Point(15, 15));
    EXPECT_EQ(took(), "a.onMousePress a.onMouseRelease a.onClick");
    EXPECT_FALSE(m_named["a"]->isPressed());

    send(Fw::MousePressInputEvent, Point(15, 15));
    // The release is far outside the rect, yet the widget that was pressed still hears it.
    send(Fw::MouseReleaseInputEvent, Point(90, 90));
    EXPECT_EQ(took(), "a.onMousePress a.onMouseRelease") << "released outside: heard first, no click";

    // The right button delivers press and release to the widget under the mouse, but with no
    // pressed widget there is no click.
    send(Fw::MousePressInputEvent, Point(15, 15), Fw::MouseRightButton);
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr) << "only the left button presses";
    send(Fw::MouseReleaseInputEvent, Point(15, 15), Fw::MouseRightButton);
    EXPECT_EQ(took(), "a.onMousePress a.onMouseRelease");

    send(Fw::MousePressInputEvent, Point(45, 45));
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr) << "a disabled widget is not pressed";
    send(Fw::MouseReleaseInputEvent, Point(45, 45));
}

TEST_F(UIInputTest, DragStartsAtFourPixelsAndEndsInADrop)
{
    const UIWidgetPtr a = child("a", Rect(10, 10, 20, 20));
    child("b", Rect(60, 60, 20, 20));
    a->setDraggable(true);
    run("listen('a', { onDragEnter = true, onDragLeave = true }) listen('b', { onDrop = true })");

    send(Fw::MousePressInputEvent, Point(15, 15));
    // The distance from the press is the root of 2 * 2 + 2 * 2, about 2.8, which is below the
    // limit of 4.
    move(Point(15, 15), Point(17, 17));
    EXPECT_EQ(g_ui.getDraggingWidget(), nullptr) << "under four pixels";
    // The distance counts from the press point (15, 15), not from the previous move: 3 and 4 away
    // give 5, while this step alone is about 2.2.
    move(Point(17, 17), Point(18, 19));
    EXPECT_EQ(g_ui.getDraggingWidget(), a) << "3 and 4 away: five pixels";
    EXPECT_TRUE(a->isDragging());
    send(Fw::MouseReleaseInputEvent, Point(65, 65));
    // The release appears as a drop followed by the leave. The dragged widget hears neither
    // onMouseRelease nor onClick.
    EXPECT_EQ(took(), "a.onMousePress a.onDragEnter b.onDrop a.onDragLeave")
        << "a drop the dragged widget accepts ends the release";
    EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
}

TEST_F(UIInputTest, WheelIgnoresTheGrabButKeysFollowTheFocus)
{
    const UIWidgetPtr a = child("a", Rect(10, 10, 20, 20));
    const UIWidgetPtr grabber = child("grabber", Rect(60, 60, 20, 20));
    run("listen('a', {}) listen('grabber', {})");
    grabber->grabMouse();
    // The point lies over the other widget, but the press goes to the one that grabbed the mouse.
    // The wheel at the same point goes to the widget below it.
    send(Fw::MousePressInputEvent, Point(15, 15));
    send(Fw::MouseWheelInputEvent, Point(15, 15));
    EXPECT_EQ(took(), "grabber.onMousePress a.onMouseWheel");

    // The mouse grab is still in place, and the key goes to the focused widget all the same.
    a->focus();
    InputEvent key;
    key.type = Fw::KeyDownInputEvent;
    key.keyCode = Fw::KeyA;
    g_ui.inputEvent(key);
    EXPECT_EQ(took(), "a.onKeyDown");
}

TEST_F(UIInputTest, UIFilesBuildWholeTreesOrNothing)
{
    write("/ui/window.qvui", R"(
Panel < UIWidget
  width: 30

Panel
  id: main
  Panel
    id: inner
    UIWidget
      id: deepest
)");
    // The path has no extension, and .qvui is added to find the file; further down a path that
    // already ends in it works too.
    const UIWidgetPtr main = g_ui.displayUI("/ui/window");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->getParent(), g_ui.getRootWidget());
    EXPECT_EQ(main->getId(), "main");
    ASSERT_TRUE(main->recursiveGetChildById("deepest"));
    EXPECT_EQ(main->getStyle()->get("Panel"), nullptr) << "child nodes leave the stored style";
    // Removed so that the root is empty again, as the loop below expects zero children after each
    // failed load.
    main->destroy();

    // The first file fails after its top widget and one child have been described, so a partly
    // built tree has to be taken down. The second has two main widgets, and the third names a
    // widget class that does not exist.
    const struct {
        const char* file;
        const char* text;
        const char* error;
    } failures[] = {
        {"/ui/late.qvui", "UIWidget\n  id: top\n  UIWidget\n    id: fine\n  Nowhere\n",
         "'Nowhere' is not a defined style"},
        {"/ui/two.qvui", "UIWidget\nUIWidget\n", "cannot have multiple main widgets in qvui files"},
        {"/ui/noclass.qvui", "Plain < UIWidget\n  __class: Missing\nPlain\n",
         "unable to create widget of type 'Missing'"},
    };
    for(const auto& failure : failures) {
        write(failure.file, failure.text);
        // Empties the log before the load, so that exactly one error per file can be counted.
        logged();
        EXPECT_EQ(g_ui.loadUI(failure.file, g_ui.getRootWidget()), nullptr) << failure.file;
        EXPECT_EQ(count(logged(), std::string("failed to load UI from '") + failure.file + "': " + failure.error), 1)
            << failure.file;
        EXPECT_EQ(g_ui.getRootWidget()->getChildCount(), 0) << failure.file << " left nothing behind";
    }

    // Each level is indented by two more spaces, which nests 1101 widgets inside each other and
    // passes the limit of 1024. The load must end in a logged error and a null result.
    std::string deep = "UIWidget\n";
    for(int i = 1; i <= 1100; ++i)
        deep += std::string(2 * i, ' ') + "UIWidget\n";
    write("/ui/deep.qvui", deep);
    EXPECT_EQ(g_ui.displayUI("/ui/deep.qvui"), nullptr);
    EXPECT_EQ(count(logged(), "widgets nested deeper than 1024 levels"), 1);

    write("/ui/styles.qvui", "Only < UIWidget\n  width: 5\n");
    // Null here means that the file had no main widget; its style is imported all the same, as the
    // checks below show. A null result alone therefore does not tell a failure from a file of
    // styles, but the log does.
    EXPECT_EQ(g_ui.displayUI("/ui/styles"), nullptr);
    EXPECT_TRUE(logged().empty()) << "a file of styles alone is no error";
    EXPECT_TRUE(g_ui.getStyle("Only"));

    // An unknown style gives null and one logged error here, whereas importing a bad declaration
    // directly throws.
    EXPECT_EQ(g_ui.createWidget("Nope", nullptr), nullptr);
    EXPECT_EQ(count(logged(), "failed to create widget from style 'Nope': 'Nope' is not a defined style"), 1);
    EXPECT_FALSE(g_ui.importStyle("/ui/absent"));
    EXPECT_EQ(count(logged(), "Failed to import UI styles from '/ui/absent.qvui'"), 1);
}
