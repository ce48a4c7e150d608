// Widget text on the test's window: setting, upper case, layout, wrap, auto-resize, the style and the drawn glyphs.
#include <gtest/gtest.h>

#include <sstream>

#include "markup/qvmldocument.h"
#include "ui/textfixture.h"

namespace {

using qvtest::Rgba;

const Rgba black{0, 0, 0, 255};
const Rgba white{255, 255, 255, 255};

class WidgetTextTest : public qvtest::TextWidgetTest {
protected:
    // The widget's script fields "onTextChange" and "onFontChange" note what they hear.
    void listen(const UIWidgetPtr& w)
    {
        // Captures the pointer by value, so the function still works after listen returns; the 1
        // tells Lua that one result was pushed.
        g_lua.registerGlobalFunction("subject", [w](LuaInterface* lua) {
            lua->pushObject(w);
            return 1;
        });
        // Captures the fixture itself, so the handlers must not run once the test object is gone.
        // Notes are joined by commas, which lets one string check both the events and their order.
        g_lua.registerGlobalFunction("note", [this](LuaInterface* lua) {
            notes += (notes.empty() ? "" : ",") + lua->popString();
            return 0;
        });
        // Text set before this point goes unnoted. A text event reads old>new, so the first text
        // of an empty widget appears as ">one".
        g_lua.loadBuffer(R"(
            local w = subject()
            w.onTextChange = function(self, new, old) note(old .. '>' .. new) end
            w.onFontChange = function(self, font) note('font ' .. font) end
        )",
                         "@listen.lua");
        g_lua.protectedCall(0, 0);
    }
    std::string heard() const { return notes; }
    std::string notes;

    static QVMLNodePtr style(const std::string& text)
    {
        // The parsed document is a root holding the styles; index 0 picks the first, so the string
        // should hold one top-level style.
        std::stringstream in(text);
        return QVMLDocument::parse(in, "test.qvui")->atIndex(0);
    }
};

} // namespace

TEST_F(WidgetTextTest, SettingTheTextFiresOncePerChange)
{
    const UIWidgetPtr label = widget(Rect(0, 0, 100, 20));
    listen(label);
    label->setText("one");
    label->setText("one");
    // The second argument suppresses the event but not the change, which is why the next noted
    // event has "two" as its old text.
    label->setText("two", true);
    EXPECT_EQ(label->getText(), "two");
    label->setTextOnlyUpperCase(true);
    // Byte E9 is a small e with acute in Latin-1 and C9 its capital. The stored text is thus
    // already what the next line sets, and that call fires nothing.
    label->setText("caf\xe9");
    label->setText("CAF\xc9");
    label->clearText();
    label->clearText();
    EXPECT_EQ(heard(), ">one,two>CAF\xc9,CAF\xc9>") << "same text fires nothing; don't-fire fires nothing";

    label->setFont("nosuchfont");
    EXPECT_TRUE(qvtest::logged("font 'nosuchfont' not found"));
    // The event carries the name that was asked for, while the widget ends up with the fallback
    // font.
    EXPECT_EQ(label->getFont(), "fixture") << "the default font";
    EXPECT_EQ(heard(), ">one,two>CAF\xc9,CAF\xc9>,font nosuchfont");
}

TEST_F(WidgetTextTest, AutoResizeAndWrap)
{
    // A widget without a size takes its text's, with paddings and the text offset.
    const UIWidgetPtr sized = widget(Rect());
    sized->setPaddingLeft(2);
    sized->setPaddingTop(3);
    sized->setText("abc");
    // Each glyph advances 7 pixels and the gap after the last is dropped: 3 * 7 - 1 = 20, plus 2
    // of padding, gives 22. The height is 8 + 3 = 11.
    EXPECT_EQ(sized->getSize(), Size(3 * advance - 1 + 2, glyphHeight + 3));
    sized->setTextOffset(Point(1, 1));
    sized->setTextVerticalAutoResize(true);
    // Only the vertical flag is on, so the offset's y raises the height to 12 while its x leaves
    // the width at 22.
    EXPECT_EQ(sized->getSize(), Size(3 * advance - 1 + 2, glyphHeight + 4)) << "the offset counts too";
    // The text size itself includes neither paddings nor offset.
    EXPECT_EQ(sized->getTextSize(), Size(3 * advance - 1, glyphHeight));

    const UIWidgetPtr wrapped = widget(Rect(0, 30, 30, 5));
    wrapped->setTextWrap(true);
    wrapped->setTextAutoResize(true);
    wrapped->setText("aaa bbb ccc");
    // Six letters need 41 pixels even before the blank is counted, so no two words share a line of
    // 30.
    EXPECT_EQ(wrapped->getDrawText(), "aaa\nbbb\nccc");
    EXPECT_EQ(wrapped->getSize(), Size(30, 3 * glyphHeight)) << "the width stays while wrapping; the height follows";

    // A wider rect wraps again once the geometry event runs.
    wrapped->setWidth(60);
    g_dispatcher.poll();
    // Two words now fit into 60, but nine letters need 62 without their blanks, so the third word
    // still wraps.
    EXPECT_EQ(wrapped->getDrawText(), "aaa bbb\nccc");
    EXPECT_EQ(wrapped->getHeight(), 2 * glyphHeight);

    const UIWidgetPtr grows = widget(Rect(0, 60, 5, 5));
    grows->setTextHorizontalAutoResize(true);
    grows->setText("abcd");
    EXPECT_EQ(grows->getSize(), Size(4 * advance - 1, 5)) << "horizontal only";
    grows->setText("");
    // Called directly, this takes both dimensions from the text whatever the flags say. Empty text
    // has no width but keeps the height of one line.
    grows->resizeToText();
    EXPECT_EQ(grows->getSize(), Size(0, glyphHeight));
}

TEST_F(WidgetTextTest, DrawnInTheWidgetColourWhereAligned)
{
    const UIWidgetPtr label = widget(Rect(10, 10, 41, 20));
    label->setText("ab");
    render();
    // Centred: the 13-pixel text at 10 + (41 - 13) / 2 = 24, rows 10 + (20 - 8) / 2 = 16 to 23.
    EXPECT_EQ(pixel(24, 16), white);
    EXPECT_EQ(pixel(23, 16), black);
    // The last lit column is 24 + 13 - 1 = 36 and the last row 16 + 8 - 1 = 23; checking a pixel
    // on either side of each edge pins both position and width.
    EXPECT_EQ(pixel(36, 23), white);
    EXPECT_EQ(pixel(37, 23), black);

    label->setTextAlign(Fw::AlignTopLeft);
    label->setTextOffset(Point(2, 1));
    label->setColor(Color(255, 0, 0));
    clearTo(black);
    render();
    EXPECT_EQ(pixel(12, 11), (Rgba{255, 0, 0, 255})) << "moved by the offset, in the widget's colour";
    EXPECT_EQ(pixel(11, 11), black);

    // Transparent text is not drawn but still sizes the widget.
    label->setColor(Color(255, 0, 0, 0));
    label->setTextAutoResize(true);
    // Removes the red pixel left at (12, 11) by the previous render, so black there means that
    // nothing was drawn.
    clearTo(black);
    render();
    EXPECT_EQ(pixel(12, 11), black);
    EXPECT_EQ(label->getSize(), Size(2 + 13, 1 + glyphHeight));
}

TEST_F(WidgetTextTest, TextPropertiesOfTheStyle)
{
    const UIWidgetPtr label = widget(Rect(0, 0, 100, 20));
    // The text comes before the upper-case flag, so the flag has to act on text that is already
    // set.
    label->applyStyle(style("Label\n"
                            "  text: hello\n"
                            "  text-align: nonsense\n"
                            "  text-offset: 3 4\n"
                            "  text-wrap: true\n"
                            "  text-only-upper-case: true\n"
                            "  font: fixture\n"));
    EXPECT_EQ(label->getText(), "HELLO") << "the upper-case flag turns the present text";
    EXPECT_EQ(label->getTextAlign(), Fw::AlignNone) << "an unknown word";
    EXPECT_EQ(label->getTextOffset(), Point(3, 4));
    EXPECT_TRUE(label->getTextWrap());
    label->applyStyle(style("Label\n  text-only-upper-case: false\n  text-vertical-auto-resize: true\n"));
    EXPECT_EQ(label->getText(), "HELLO") << "clearing the flag keeps the letters";
    // The second style names no offset, so the y of 4 from the first still counts: 8 + 4 = 12.
    EXPECT_EQ(label->getHeight(), glyphHeight + 4);

    label->applyStyle(style("Label\n  text-wrap: maybe\n"));
    // A bad value ends in the log; applyStyle does not let the cast's exception out to the caller.
    EXPECT_TRUE(qvtest::logged("failed to cast node value 'maybe' to type 'bool'"));
}
