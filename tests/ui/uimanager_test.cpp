// The UI manager's tracking: hover coalesced per dispatcher cycle, receivers, press, drag and drop, and styles.
#include "ui/uimanager.h"

#include <sstream>

#include "markup/qvmldocument.h"
#include "support/widgetfixture.h"

namespace {

// The window is never opened here, so the mouse stays at (0, 0): hover is steered by moving widgets over it.
class UIManagerTest : public qvtest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        g_ui.init();
        g_ui.getRootWidget()->setRect(Rect(0, 0, 100, 100));
    }

    void TearDown() override
    {
        g_ui.terminate();
        WidgetTest::TearDown();
    }

    UIWidgetPtr child(const std::string& name, const Rect& rect)
    {
        const UIWidgetPtr w = make(name, g_ui.getRootWidget());
        w->setRect(rect);
        return w;
    }
};

const Rect underMouse(0, 0, 10, 10);
const Rect awayFromMouse(50, 50, 10, 10);

} // namespace

TEST_F(UIManagerTest, HoverFollowsTheTreeOnceADispatcherCycle)
{
    const UIWidgetPtr a = child("a", awayFromMouse);
    run("changes = {} widget('a').onHoverChange = function(w, h) table.insert(changes, tostring(h)) end");
    a->setRect(underMouse);
    a->setRect(Rect(0, 0, 20, 20));
    a->setRect(underMouse);
    EXPECT_EQ(g_ui.getHoveredWidget(), nullptr) << "deferred";
    g_dispatcher.poll();
    EXPECT_EQ(g_ui.getHoveredWidget(), a);
    EXPECT_TRUE(a->isHovered());

    a->setRect(awayFromMouse);
    g_dispatcher.poll();
    EXPECT_FALSE(a->isHovered()) << "the old rect held the mouse";
    run("eq(table.concat(changes, ' '), 'true false')");

    // A phantom widget lets the hover through to what lies below it.
    const UIWidgetPtr below = child("below", underMouse);
    const UIWidgetPtr phantom = child("phantom", underMouse);
    phantom->setPhantom(true);
    g_dispatcher.poll();
    EXPECT_EQ(g_ui.getHoveredWidget(), below);
    below->destroy();
    g_dispatcher.poll();
    EXPECT_EQ(g_ui.getHoveredWidget(), nullptr);
}

TEST_F(UIManagerTest, ReceiversGoBackToTheRoot)
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    const UIWidgetPtr a = child("a", awayFromMouse);
    const UIWidgetPtr b = child("b", awayFromMouse);
    EXPECT_FALSE(g_ui.isMouseGrabbed());
    a->grabMouse();
    a->grabKeyboard();
    EXPECT_TRUE(g_ui.isMouseGrabbed());
    EXPECT_TRUE(g_ui.isKeyboardGrabbed());
    b->ungrabMouse();
    EXPECT_EQ(g_ui.getMouseReceiver(), a) << "only the receiver ungrabs";
    a->ungrabMouse();
    EXPECT_EQ(g_ui.getMouseReceiver(), root);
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
    g_ui.updatePressedWidget(nullptr, Point(50, 50));
    EXPECT_FALSE(a->isPressed()) << "a release clears the bit";
    g_ui.updatePressedWidget(a);
    g_ui.updatePressedWidget(nullptr, Point(3, 4));
    run("eq(table.concat(clicks, ' '), '3,4', 'a click only inside the rect')");

    g_ui.updatePressedWidget(a);
    a->destroy();
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    run("eq(#clicks, 1, 'destroying a pressed widget is no click')");
}

TEST_F(UIManagerTest, DragEndsInADropOrNone)
{
    const UIWidgetPtr target = child("target", underMouse);
    const UIWidgetPtr dragged = child("dragged", awayFromMouse);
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
    EXPECT_TRUE(g_ui.updateDraggingWidget(nullptr, Point(0, 0))) << "a drop at (0, 0) is a drop";
    EXPECT_FALSE(dragged->isDragging());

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
    for(const QVMLNodePtr& node : doc->children())
        g_ui.importStyleFromQVML(node);
    EXPECT_EQ(g_ui.getStyle("Locked")->valueAt<int>("width"), 2) << "a unique style ignores a plain redeclaration";
    EXPECT_EQ(g_ui.getStyle("Plain")->valueAt<int>("width"), 5);
    EXPECT_EQ(g_ui.getStyleClass("Plain"), "UIWidget") << "inherited by copy";
    EXPECT_EQ(g_ui.getStyle("UIButton"), g_ui.getStyle("UIButton")) << "a UI class is a style once";
    EXPECT_EQ(g_ui.getStyle("Nothing"), nullptr);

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
            ADD_FAILURE() << failure.declaration;
        } catch(const stdext::exception& e) {
            EXPECT_NE(std::string(e.what()).find(failure.error), std::string::npos) << e.what();
        }
    }
    EXPECT_NE(g_ui.getStyle("UIMissing"), nullptr) << "a failed declaration leaves the name as it was";
    g_ui.clearStyles();
    EXPECT_EQ(g_ui.getStyle("Plain"), nullptr);
}
