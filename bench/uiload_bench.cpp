// Loading UI files: a chain of widgets each anchored to the one before, and plain siblings, each loaded and laid out.
#include <benchmark/benchmark.h>

#include <string>

#include "benchfiles.h"
#include "benchlua.h"
#include "core/eventdispatcher.h"
#include "lua/luainterface.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

namespace {

// A panel of count children: chained, each hangs below the one before it by id; otherwise free siblings.
std::string uiFile(int count, bool chained)
{
    std::string text = "UIWidget\n  id: panel\n  size: 200 200\n";
    for(int i = 0; i < count; ++i) {
        text += "  UIWidget\n    id: w" + std::to_string(i) + "\n    size: 10 2\n";
        if(!chained)
            continue;
        if(i == 0)
            text += "    anchors.top: parent.top\n    anchors.left: parent.left\n";
        else
            text += "    anchors.top: w" + std::to_string(i - 1) + ".bottom\n    anchors.left: w" +
                    std::to_string(i - 1) + ".left\n";
    }
    return text;
}

// The engine with the widget class, the UI manager and a search path holding the one file.
class LoadScene {
public:
    explicit LoadScene(const std::string& text)
    {
        m_files.write("load.qvui", text);
        benchLuaUp();
        g_lua.registerClass("UIWidget");
        g_lua.registerClassFunction("UIWidget", "create", [](LuaInterface* lua) {
            lua->pushObject(UIWidgetPtr(new UIWidget));
            return 1;
        });
        g_ui.init();
    }
    ~LoadScene()
    {
        g_ui.terminate();
        g_dispatcher.poll();
    }

private:
    BenchFiles m_files{"qvbench-uiload"};
};

void loadAndLayOut(benchmark::State& state, int count, bool chained)
{
    LoadScene scene(uiFile(count, chained));
    for(auto _ : state) {
        const UIWidgetPtr panel = g_ui.loadUI("/load.qvui", g_ui.getRootWidget());
        g_dispatcher.poll();
        if(!panel || panel->getChildCount() != count) {
            state.SkipWithError("the file did not load");
            break;
        }
        benchmark::DoNotOptimize(panel->getLastChild()->getRect());
        state.PauseTiming();
        panel->destroy();
        g_dispatcher.poll();
        state.ResumeTiming();
    }
}

} // namespace

static void BM_UILoad_Chain_1k(benchmark::State& state)
{
    loadAndLayOut(state, 1000, true);
}
BENCHMARK(BM_UILoad_Chain_1k)->Unit(benchmark::kMillisecond);

static void BM_UILoad_Chain_10k(benchmark::State& state)
{
    loadAndLayOut(state, 10000, true);
}
BENCHMARK(BM_UILoad_Chain_10k)->Unit(benchmark::kMillisecond);

static void BM_UILoad_Siblings_10k(benchmark::State& state)
{
    loadAndLayOut(state, 10000, false);
}
BENCHMARK(BM_UILoad_Siblings_10k)->Unit(benchmark::kMillisecond);

static void BM_UILoad_Siblings_100k(benchmark::State& state)
{
    loadAndLayOut(state, 100000, false);
}
BENCHMARK(BM_UILoad_Siblings_100k)->Unit(benchmark::kMillisecond);
