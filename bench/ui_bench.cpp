// State styles rebuilt by toggling a styled panel, beside the same clones and merges done on the nodes alone; and
// one anchor layout pass over chains of widgets each hung below the one before.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "benchlua.h"
#include "core/eventdispatcher.h"
#include "lua/luainterface.h"
#include "markup/qvmldocument.h"
#include "ui/uilayout.h"
#include "ui/uiwidget.h"

// Counts the style applications the state changes cause.
class RebuildCountingWidget : public UIWidget {
public:
    static inline int64_t applications = 0;

protected:
    void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode) override
    {
        ++applications;
        UIWidget::onStyleApply(styleName, styleNode);
    }
};

namespace {

constexpr int rows = 20;
constexpr int cellsPerRow = 49; // 20 rows + 980 cells: 1,000 descendants

QVMLNodePtr cellStyle()
{
    std::stringstream in("Cell\n  color: white\n  opacity: 1\n  $disabled:\n    color: gray\n    opacity: 0.5\n");
    return QVMLDocument::parse(in, "bench.qvui")->atIndex(0);
}

struct Engine {
    Engine()
    {
        benchLuaUp();
        g_lua.registerClass("UIWidget");
        g_lua.registerClass("RebuildCountingWidget", "UIWidget");
    }
    ~Engine() {}
};

UIWidgetPtr styledWidget(const QVMLNodePtr& style)
{
    UIWidgetPtr w(new RebuildCountingWidget);
    w->setAutoFocusPolicy(Fw::AutoFocusNone);
    w->setStyleFromNode(style->clone());
    return w;
}

} // namespace

static void BM_StateRebuild_Ours(benchmark::State& state)
{
    Engine engine;
    const QVMLNodePtr style = cellStyle();
    // The panel's sibling holds the focus, so only the disabled bits change.
    UIWidgetPtr root(new UIWidget), focused(new UIWidget);
    root->addChild(focused);
    root->focusChild(focused, Fw::ActiveFocusReason);
    UIWidgetPtr panel = styledWidget(style);
    root->addChild(panel);
    for(int r = 0; r < rows; ++r) {
        UIWidgetPtr row = styledWidget(style);
        panel->addChild(row);
        for(int c = 0; c < cellsPerRow; ++c)
            row->addChild(styledWidget(style));
    }

    RebuildCountingWidget::applications = 0;
    bool enabled = true;
    for(auto _ : state) {
        enabled = !enabled;
        panel->setEnabled(enabled);
    }
    state.counters["rebuilds_per_toggle"] =
        benchmark::Counter(double(RebuildCountingWidget::applications), benchmark::Counter::kAvgIterations);
    root->destroy();
}
BENCHMARK(BM_StateRebuild_Ours)->Unit(benchmark::kMicrosecond);

// The node work of one toggle without the widgets: put back the base values the last state style
// changed, then merge the block that now matches, for each of the 1,001 styles.
static void BM_StateRebuild_Raw(benchmark::State& state)
{
    const QVMLNodePtr style = cellStyle();
    std::vector<QVMLNodePtr> styles, stateStyles;
    for(int i = 0; i < 1 + rows * (1 + cellsPerRow); ++i) {
        styles.push_back(style->clone());
        stateStyles.push_back(QVMLNode::create());
    }
    bool disabled = false;
    for(auto _ : state) {
        disabled = !disabled;
        for(size_t i = 0; i < styles.size(); ++i) {
            const QVMLNodePtr rebuilt = QVMLNode::create();
            for(const QVMLNodePtr& changed : stateStyles[i]->children()) {
                if(const QVMLNodePtr base = styles[i]->get(changed->tag()))
                    rebuilt->addChild(base->clone());
            }
            if(disabled) {
                if(const QVMLNodePtr block = styles[i]->get("$disabled"))
                    rebuilt->merge(block);
            }
            stateStyles[i] = rebuilt;
            benchmark::DoNotOptimize(rebuilt.get());
        }
    }
}
BENCHMARK(BM_StateRebuild_Raw)->Unit(benchmark::kMicrosecond);

namespace {

// One pass places a chain of length widgets, each found by its id and hung from the bottom of the one before; the
// parent moves a pixel before each pass, so every widget moves.
void anchorChainPass(benchmark::State& state, int length)
{
    Engine engine;
    UIWidgetPtr parent(new UIWidget);
    parent->setRect(Rect(0, 0, 100, 100));
    for(int i = 0; i < length; ++i) {
        UIWidgetPtr w(new UIWidget);
        w->setId("w" + std::to_string(i));
        parent->addChild(w);
        w->setRect(Rect(0, 0, 10, 2));
    }
    const UILayoutPtr layout = parent->getLayout();
    layout->disableUpdates();
    for(int i = 0; i < length; ++i) {
        const UIWidgetPtr w = parent->getChildByIndex(i + 1);
        if(i == 0)
            w->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
        else
            w->addAnchor(Fw::AnchorTop, "w" + std::to_string(i - 1), Fw::AnchorBottom);
    }
    layout->enableUpdates();
    int top = 0;
    for(auto _ : state) {
        top ^= 1;
        layout->disableUpdates();
        parent->setRect(Rect(0, top, 100, 100));
        layout->enableUpdates();
        layout->update();
        // The geometry events the pass posted run later, outside the pass.
        state.PauseTiming();
        g_dispatcher.poll();
        state.ResumeTiming();
    }
    if(parent->getLastChild()->getRect().top() != top + (length - 1))
        state.SkipWithError("the chain was not laid out");
    parent->destroy();
    g_dispatcher.poll();
}

} // namespace

static void BM_AnchorChain_500(benchmark::State& state)
{
    anchorChainPass(state, 500);
}
BENCHMARK(BM_AnchorChain_500)->Unit(benchmark::kMicrosecond);

static void BM_AnchorChain_2000(benchmark::State& state)
{
    anchorChainPass(state, 2000);
}
BENCHMARK(BM_AnchorChain_2000)->Unit(benchmark::kMicrosecond);
