// Widgets with text on the test's window: a fixture font made by the test, the UI manager fed by real X input.
#pragma once

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/eventdispatcher.h"
#include "graphics/fontfiles.h"
#include "graphics/texturemanager.h"
#include "lua/luainterface.h"
#include "platform/x11window.h"
#include "support/xserver.h"
#include "ui/uimanager.h"
#include "ui/uitextedit.h"

namespace qvtest {

// Every printable glyph a solid 6 x 8 block, advancing 7 pixels: glyph i of a line starts at 7 i.
inline GlyphSheet solidGlyphs()
{
    GlyphSheet sheet(Size(8, 10), 16, 14);
    for(int c = 33; c < 256; ++c)
        sheet.glyph(c, 6, 8);
    return sheet;
}

class TextWidgetTest : public FontFilesTest {
protected:
    static constexpr int advance = 7;
    static constexpr int glyphHeight = 8;

    void SetUp() override
    {
        FontFilesTest::SetUp();
        g_textures.init();
        g_lua.init();
        g_lua.registerClass("UIWidget");
        g_lua.registerClass("UITextEdit", "UIWidget");
        font = importFont("fixture", solidGlyphs(),
                          "glyph-size: 8 10\nheight: 8\nfixed-glyph-width: 6\nspace-width: 6\nspacing: 1 0");
        ASSERT_TRUE(font);
        g_fonts.setDefaultFont("fixture");
        g_ui.init();
        g_ui.getRootWidget()->setRect(Rect(Point(0, 0), g_window.getSize()));
        g_window.setOnInputEvent([this](const InputEvent& event) {
            if(event.type == Fw::KeyUpInputEvent)
                ++keyUps;
            g_ui.inputEvent(event);
        });
        driver.focus(static_cast<X11Window&>(g_window).windowId());
        ASSERT_TRUE(stepUntil([this] { frame(); }, [] { return g_window.hasFocus(); }));
        clearTo(Rgba{0, 0, 0, 255});
    }

    void TearDown() override
    {
        g_window.setOnInputEvent({});
        g_ui.terminate();
        g_dispatcher.poll();
        g_lua.terminate();
        g_textures.terminate();
        FontFilesTest::TearDown();
    }

    static void frame()
    {
        g_clock.update();
        g_window.poll();
        g_dispatcher.poll();
    }
    static bool frameUntil(const std::function<bool()>& done, int millis = 5000)
    {
        return stepUntil([] { frame(); }, done, millis);
    }

    template<typename W = UIWidget>
    stdext::shared_object_ptr<W> widget(const Rect& rect)
    {
        stdext::shared_object_ptr<W> w(new W);
        g_ui.getRootWidget()->addChild(w);
        w->setRect(rect);
        g_dispatcher.poll();
        return w;
    }

    // One key pressed and let go with the modifiers held, and the frames run until the window has heard it.
    void tap(KeySym sym, std::initializer_list<KeySym> modifiers = {})
    {
        for(KeySym m : modifiers)
            driver.key(m, true);
        driver.key(sym, true);
        driver.key(sym, false);
        for(KeySym m : modifiers)
            driver.key(m, false);
        const int expected = ++sentKeys;
        ASSERT_TRUE(frameUntil([&] { return keyUps >= expected; })) << XKeysymToString(sym);
    }
    // Lower-case letters, digits and blanks.
    void type(const std::string& text)
    {
        for(char c : text)
            tap(c == ' ' ? XK_space : XStringToKeysym(std::string(1, c).c_str()));
    }
    void ctrl(KeySym sym) { tap(sym, {XK_Control_L}); }
    void shift(KeySym sym) { tap(sym, {XK_Shift_L}); }

    static void render()
    {
        g_painter->setClipRect(Rect());
        g_ui.render(Fw::ForegroundPane);
    }

    XDriver driver;
    BitmapFontPtr font;
    int keyUps = 0;
    int sentKeys = 0;
};

} // namespace qvtest
