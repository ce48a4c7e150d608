// One typed key through g_ui, one draw of the field and one Backspace, on single lines of 1k and 10k glyphs in the
// same field: the cost of a keystroke should follow the text's length no worse than linearly. Under Xvfb.
#include "benchfiles.h"
#include "benchlua.h"
#include "benchwindow.h"
#include "core/clock.h"
#include "core/eventdispatcher.h"
#include "graphics/fontmanager.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "image/image.h"
#include "image/pngencoder.h"
#include "lua/luainterface.h"
#include "platform/inputevent.h"
#include "platform/platformwindow.h"
#include "ui/uimanager.h"
#include "ui/uitextedit.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

// A font of 6-pixel glyphs on the shared window and device, made once.
bool textEditSceneUp()
{
    static const bool up = [] {
        if(!graphicsUp())
            return false;
        const BenchFiles files("qvbench-textedit");
        ImagePtr sheet(new Image(Size(16 * 8, 14 * 10), 4));
        for(size_t i = 3; i < sheet->getPixels().size(); i += 4)
            sheet->getPixels()[i] = 255;
        files.write("edit.png", [&] {
            std::ostringstream png;
            encodePng(png, sheet->getWidth(), sheet->getHeight(), 4, sheet->getPixelData());
            return png.str();
        }());
        files.write("edit.qvfont", "Font\n  name: edit\n  texture: edit.png\n  glyph-size: 8 10\n"
                                   "  height: 10\n  fixed-glyph-width: 6\n  spacing: 1 0\n");
        if(!g_fonts.importFont("/edit"))
            return false;
        g_fonts.setDefaultFont("edit");
        return true;
    }();
    return up;
}

void keystroke(benchmark::State& state, size_t length)
{
    if(!textEditSceneUp()) {
        state.SkipWithError("no X server");
        return;
    }
    // The widgets' script fields live in a Lua state, as in the client.
    benchLuaUp();
    g_lua.registerClass("UIWidget");
    g_lua.registerClass("UITextEdit", "UIWidget");
    g_ui.init();
    g_ui.getRootWidget()->setRect(Rect(Point(0, 0), g_window.getSize()));
    const UITextEditPtr edit(new UITextEdit);
    g_ui.getRootWidget()->addChild(edit);
    edit->setRect(Rect(10, 10, 300, 16));
    edit->focus();
    edit->setText(std::string(length, 'a'));
    edit->setCursorPos(-1);

    InputEvent typed;
    typed.reset(Fw::KeyTextInputEvent);
    typed.keyText = "b";
    InputEvent backspace;
    backspace.reset(Fw::KeyPressInputEvent);
    backspace.keyCode = Fw::KeyBackspace;
    for(auto _ : state) {
        g_ui.inputEvent(typed);
        g_painter->setClipRect(Rect());
        edit->draw(edit->getRect(), Fw::ForegroundPane);
        glFinish();
        g_ui.inputEvent(backspace);
    }
    if(edit->getText().size() != length)
        state.SkipWithError("the keystroke did not come back out");
    edit->destroy();
    g_ui.terminate();
    g_dispatcher.poll();
}

void BM_TextEditKey_1k(benchmark::State& state)
{
    keystroke(state, 1000);
}
BENCHMARK(BM_TextEditKey_1k);

void BM_TextEditKey_10k(benchmark::State& state)
{
    keystroke(state, 10000);
}
BENCHMARK(BM_TextEditKey_10k);

} // namespace
