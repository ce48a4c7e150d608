// The widget tree's hot paths: one mouse move routed over 10,000 flat children beside the same traversal calling an
// empty native handler, and one frame of 1,000 styled widgets drawn in one pass.
#include "benchlua.h"
#include "benchwindow.h"
#include "core/clock.h"
#include "core/eventdispatcher.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "lua/luainterface.h"
#include "markup/qvmldocument.h"
#include "markup/qvmlnode.h"
#include "platform/inputevent.h"
#include "platform/platformwindow.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

constexpr int kMoveChildren = 10000;
constexpr int kDrawnWidgets = 1000;

// The script engine with the widget class and the UI manager's root, for one benchmark.
struct WidgetTree {
    WidgetTree()
    {
        benchLuaUp();
        g_lua.registerClass("UIWidget");
        g_ui.init();
        root = g_ui.getRootWidget();
    }
    ~WidgetTree()
    {
        g_ui.terminate();
        g_dispatcher.poll();
    }
    UIWidgetPtr root;
};

// 10,000 children of 8 x 8 in rows of 100; the last child, the one on top, lies under the pointer.
void addMoveChildren(const UIWidgetPtr& root, const Point& pointer)
{
    root->setRect(Rect(0, 0, 800, 800));
    const int pointerCell = std::clamp(pointer.y / 8, 0, 99) * 100 + std::clamp(pointer.x / 8, 0, 99);
    for(int i = 0; i < kMoveChildren; ++i) {
        // The pointer's cell and the last cell trade places.
        const int cell = i == kMoveChildren - 1 ? pointerCell : (i == pointerCell ? kMoveChildren - 1 : i);
        UIWidgetPtr child(new UIWidget);
        child->setRect(Rect(cell % 100 * 8, cell / 100 * 8, 8, 8));
        root->addChild(child);
    }
    g_dispatcher.poll();
}

InputEvent moveEvent(const Point& pointer)
{
    InputEvent event;
    event.type = Fw::MouseMoveInputEvent;
    event.mousePos = pointer;
    event.mouseMoved = Point(0, 0);
    return event;
}

void BM_MouseMove_10k(benchmark::State& state)
{
    WidgetTree tree;
    const Point pointer = g_window.getMousePosition();
    addMoveChildren(tree.root, pointer);
    const InputEvent event = moveEvent(pointer);
    g_ui.inputEvent(event);
    const UIWidgetPtr hovered = g_ui.getHoveredWidget();
    for(auto _ : state)
        g_ui.inputEvent(event);
    if(hovered != tree.root->getLastChild() || g_ui.getHoveredWidget() != hovered)
        state.SkipWithError("the pointer is not over the last child");
}
BENCHMARK(BM_MouseMove_10k)->Unit(benchmark::kMicrosecond);

// The baseline walks the same tree with the same tests and hands every widget to a native handler that does
// nothing.
struct RawMoveTargets {
    static void collect(UIWidget* widget, std::vector<UIWidget*>& out)
    {
        for(const UIWidgetPtr& child : widget->getChildren()) {
            if(child->isExplicitlyVisible() && child->isExplicitlyEnabled())
                collect(child.get(), out);
        }
        out.push_back(widget);
    }
};

__attribute__((noinline)) bool emptyHandler(UIWidget* widget, const Point& pos, const Point& moved)
{
    benchmark::DoNotOptimize(widget);
    benchmark::DoNotOptimize(pos);
    benchmark::DoNotOptimize(moved);
    return false;
}

void BM_MouseMove_Raw(benchmark::State& state)
{
    WidgetTree tree;
    const Point pointer = g_window.getMousePosition();
    addMoveChildren(tree.root, pointer);
    const InputEvent event = moveEvent(pointer);
    std::vector<UIWidget*> targets;
    targets.reserve(kMoveChildren + 1);
    for(auto _ : state) {
        targets.clear();
        RawMoveTargets::collect(tree.root.get(), targets);
        for(UIWidget* widget : targets) {
            if(emptyHandler(widget, event.mousePos, event.mouseMoved))
                break;
        }
    }
}
BENCHMARK(BM_MouseMove_Raw)->Unit(benchmark::kMicrosecond);

// 1,000 widgets of 16 x 16 in rows of 40, each with a background and a border from one style.
void BM_DrawTree_1000(benchmark::State& state)
{
    if(!graphicsUp()) {
        state.SkipWithError("no display");
        return;
    }
    WidgetTree tree;
    tree.root->setRect(Rect(0, 0, 640, 400));
    std::istringstream text("Cell < UIWidget\n  size: 16 16\n  background-color: #3060a0c0\n  border-width: 1\n"
                            "  border-color: #ffffff\n  opacity: 0.9\n");
    const QVMLDocumentPtr document = QVMLDocument::parse(text, "bench.qvui");
    g_ui.importStyleFromQVML(document->children().front());
    for(int i = 0; i < kDrawnWidgets; ++i) {
        const UIWidgetPtr widget(new UIWidget);
        tree.root->addChild(widget);
        widget->setStyle("Cell");
        widget->move(i % 40 * 16, i / 40 * 16);
    }
    if(tree.root->getLastChild()->getRect() != Rect(39 * 16, 24 * 16, 16, 16)) {
        state.SkipWithError("the style did not size the widgets");
        return;
    }
    g_dispatcher.poll();
    for(auto _ : state) {
        g_painter->setClipRect(Rect());
        g_painter->clear(Color::black);
        g_ui.render(Fw::BothPanes);
        glFinish();
    }
}
BENCHMARK(BM_DrawTree_1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
