// The text edit driven through real X input: typing, limits, selection, the X clipboard, password fields, the blink.
#include <gtest/gtest.h>

#include "platform/mouse.h"
#include "support/manualtime.h"
#include "ui/textfixture.h"

namespace {

using qvtest::ChildProcess;

// Reaches the protected event slots the way the UI manager does.
struct Slots : UITextEdit {
    using UITextEdit::onHoverChange;
    using UITextEdit::onMouseMove;
};
using qvtest::Rgba;

// Gathers what the keyboard, clipboard and mouse tests share. Input travels through the X server
// and clipboard owners are separate processes, so a helper that depends on either runs frames
// until the effect shows instead of checking at once.
class TextEditTest : public qvtest::TextWidgetTest {
protected:
    // Focuses the new field, so keys typed afterwards go to it. A test that makes a second field
    // moves its typing there just by calling this again.
    UITextEditPtr field(const Rect& rect = Rect(10, 10, 200, 20))
    {
        UITextEditPtr edit = widget<UITextEdit>(rect);
        edit->focus();
        return edit;
    }

    // Checks text, cursor and both selection bounds together, so a key that gets one right and
    // disturbs another still fails. The end bound is exclusive, and a field with nothing selected
    // is expected to report 0, 0 wherever its cursor stands.
    static void expectState(const UITextEditPtr& edit, const std::string& text, int cursor, int start, int end,
                            const std::string& what)
    {
        EXPECT_EQ(edit->getText(), text) << what;
        EXPECT_EQ(edit->getCursorPos(), cursor) << what;
        EXPECT_EQ(edit->getSelectionStart(), start) << what;
        EXPECT_EQ(edit->getSelectionEnd(), end) << what;
    }

    // Asks the X server, not the window, who holds the clipboard. The result is None when nobody
    // does.
    Window clipboardOwner()
    {
        return XGetSelectionOwner(driver.display(), XInternAtom(driver.display(), "CLIPBOARD", False));
    }
    // A started xclip takes the clipboard at some later moment. Without this wait a paste could
    // still read the previous owner's text, or find no owner at all.
    void waitForOtherOwner()
    {
        const Window ours = static_cast<X11Window&>(g_window).windowId();
        EXPECT_TRUE(frameUntil([&] { return clipboardOwner() != None && clipboardOwner() != ours; }));
    }
    // Runs xclip to its end while the window serves it.
    ChildProcess& serve(ChildProcess& xclip)
    {
        // A client reading our clipboard gets its answer only while the window handles events.
        // Blocking on the process instead of running frames would leave both sides waiting for
        // each other.
        EXPECT_TRUE(frameUntil([&] { return xclip.finished(); }, 10000));
        return xclip;
    }
};

} // namespace

// One continuous session: each step starts from the text, cursor and selection the step before
// left behind. Inserting or removing a key changes the expectations after it.
TEST_F(TextEditTest, EditSessionThroughTheKeyboard)
{
    const UITextEditPtr edit = field();
    type("hello world");
    expectState(edit, "hello world", 11, 0, 0, "typed");

    // Five steps back from 11 leave the cursor at 6 with 6 to 11 selected, which is "world". The x
    // typed next takes its place, so the text is "hello x" and the cursor 7.
    for(int i = 0; i < 5; ++i)
        shift(XK_Left);
    expectState(edit, "hello world", 6, 6, 11, "Shift+Left selects back from the cursor");
    type("x");
    expectState(edit, "hello x", 7, 0, 0, "typing replaces the selection");

    tap(XK_Home);
    EXPECT_EQ(edit->getCursorPos(), 0);
    tap(XK_Left);
    EXPECT_EQ(edit->getCursorPos(), 7) << "Left at the start wraps to the end";
    tap(XK_Right);
    EXPECT_EQ(edit->getCursorPos(), 0) << "Right at the end wraps to the start";
    // End puts the cursor at 7 and Left at 6, in front of the x, which is the character Delete
    // then removes.
    tap(XK_End);
    tap(XK_Left);
    tap(XK_Delete);
    expectState(edit, "hello ", 6, 0, 0, "Delete takes the character at the cursor");
    tap(XK_Delete);
    expectState(edit, "hello ", 6, 0, 0, "Delete at the end takes nothing");
    tap(XK_BackSpace);
    expectState(edit, "hello", 5, 0, 0, "Backspace takes the one before");
    tap(XK_Return);
    tap(XK_Tab);
    expectState(edit, "hello", 5, 0, 0, "a single-line field takes no line break, and Tab types nothing");

    shift(XK_Home);
    expectState(edit, "hello", 0, 0, 5, "Shift+Home");
    // The cursor stands at 0 after Shift+Home, so Right moves it to 1. It steps from the cursor
    // and does not jump to the end of the dropped selection.
    tap(XK_Right);
    expectState(edit, "hello", 1, 0, 0, "a plain arrow drops the selection");
    for(int i = 0; i < 3; ++i)
        shift(XK_Right);
    expectState(edit, "hello", 4, 1, 4, "Shift+Right three times from 1");

    // "hello" has five characters, so a and b still fit into seven and c is refused.
    edit->setMaxLength(7);
    tap(XK_End);
    type("abc");
    expectState(edit, "helloab", 7, 0, 0, "the maximum length drops the whole key that passes it");
    ctrl(XK_a);
    expectState(edit, "helloab", 7, 0, 7, "Ctrl+A");
    // The field is full at 7, but all 7 characters are selected: 7 - 7 + 1 leaves a length of 1,
    // well within the limit.
    type("x");
    expectState(edit, "x", 1, 0, 0, "the selection a key replaces does not count against the maximum");

    // Zero lifts the limit. The x already in the field survives the new character set although it
    // is not a digit, because the set is applied to what is typed and not to text already there.
    edit->setMaxLength(0);
    edit->setValidCharacters("0123456789");
    ctrl(XK_a);
    type("a");
    expectState(edit, "x", 1, 0, 1, "a rejected key leaves the text and the selection");
    type("7");
    expectState(edit, "7", 1, 0, 0, "a valid key replaces the selection");

    edit->setSelectable(false);
    shift(XK_Left);
    ctrl(XK_a);
    expectState(edit, "7", 0, 0, 0, "a field that is not selectable moves without selecting");

    edit->setEditable(false);
    type("8");
    tap(XK_BackSpace);
    expectState(edit, "7", 0, 0, 0, "a read-only field");
}

// Covers the clipboard in both directions: xclip reads what the window copied, the window pastes
// its own copy, then the window pastes text that xclip owns.
TEST_F(TextEditTest, ClipboardWithAnotherClient)
{
    const UITextEditPtr source = field(Rect(10, 10, 200, 20));
    type("copy me");
    ctrl(XK_a);
    ctrl(XK_c);
    {
        ChildProcess reader({"xclip", "-o", "-selection", "clipboard"});
        EXPECT_EQ(serve(reader).output(), "copy me") << "another client reads our copy";
    }
    // Copying left the whole text selected, so the cut needs no second Ctrl+A.
    ctrl(XK_x);
    expectState(source, "", 0, 0, 0, "cut");

    // Our own copy, pasted back: the window answers itself.
    const UITextEditPtr target = field(Rect(10, 40, 200, 20));
    // Left puts the cursor between a and b. The seven characters of "copy me" go in at 1, which
    // moves the cursor to 8.
    type("ab");
    tap(XK_Left);
    ctrl(XK_v);
    expectState(target, "acopy meb", 8, 0, 0, "pasted at the cursor");

    // With two loops xclip answers two requests and then exits, one for each of the next two
    // pastes. A further paste or clipboard read in between would use up a request and break the
    // later steps.
    ChildProcess owner({"xclip", "-i", "-selection", "clipboard", "-loops", "2", "-quiet"},
                       std::string("x\ny\tz\r\x01!"));
    waitForOtherOwner();
    ctrl(XK_a);
    ctrl(XK_v);
    // The line break becomes one space and the tab four, while the carriage return and the control
    // byte vanish, which makes nine characters.
    expectState(target, "x y    z!", 9, 0, 0, "line break, tab, carriage return and control bytes of a paste");

    // The clipboard text is again nine characters long and would replace one: 9 - 1 + 9 is 17,
    // past the limit of 10. The paste is refused whole, not cut to fit.
    target->setMaxLength(10);
    target->setCursorPos(9);
    target->setSelection(8, 9);
    ctrl(XK_v);
    expectState(target, "x y    z!", 9, 8, 9, "a paste past the maximum inserts nothing and keeps the selection");
    // xclip ends only after its second request, so this also shows that the refused paste did ask
    // for the text.
    ASSERT_TRUE(frameUntil([&] { return owner.finished(); }, 10000));

    // A clipboard text is cut to a bounded length before it is pasted.
    g_window.setClipboardText(std::string(UITextEdit::MaxClipboardRead + 10, 'q'));
    // Lifts the limit of 10, which leaves the bound on clipboard reads as the only thing that can
    // shorten the text.
    target->setMaxLength(0);
    ctrl(XK_a);
    ctrl(XK_v);
    EXPECT_EQ(target->getText().size(), UITextEdit::MaxClipboardRead);
}

// Another client's text is put on the clipboard first. If copying or cutting the hidden text took
// the clipboard over, the reader at the end would no longer get "seeded".
TEST_F(TextEditTest, PasswordFieldLeavesTheClipboardAlone)
{
    // A single loop is enough because the reader below makes the only request. The seeder then
    // exits, which the last check waits for.
    ChildProcess seeder({"xclip", "-i", "-selection", "clipboard", "-loops", "1", "-quiet"}, "seeded");
    waitForOtherOwner();

    const UITextEditPtr password = field();
    password->setTextHidden(true);
    type("secret");
    EXPECT_EQ(password->getDisplayedText(), "******");
    EXPECT_EQ(password->getDrawText(), "******");
    ctrl(XK_a);
    ctrl(XK_c);
    ctrl(XK_x);
    expectState(password, "secret", 6, 0, 6, "cut of a hidden text takes nothing");
    EXPECT_EQ(password->copy(), "");
    EXPECT_EQ(password->cut(), "");

    ChildProcess reader({"xclip", "-o", "-selection", "clipboard"});
    EXPECT_EQ(serve(reader).output(), "seeded");
    ASSERT_TRUE(frameUntil([&] { return seeder.finished(); }, 10000));
}

TEST_F(TextEditTest, MousePlacesTheCursorAndDragSelects)
{
    const UITextEditPtr edit = field(Rect(10, 10, 200, 20));
    edit->setText("abcdef");
    int originX = 0, originY = 0;
    Window child;
    // The driver moves the pointer in root window coordinates, while the test thinks in window
    // coordinates. This finds where the window's corner lies on the screen; the child result is
    // required by the call but not used.
    XTranslateCoordinates(driver.display(), static_cast<X11Window&>(g_window).windowId(), driver.root(), 0, 0, &originX,
                          &originY, &child);
    const Point origin(originX, originY);
    // Glyph i spans x 10 + 7i to 15 + 7i.
    auto at = [&](int x, int y) {
        // Waits until the window itself reports the new position, so that the button event that
        // follows is handled with the pointer already there.
        driver.moveTo(origin.x + x, origin.y + y);
        return frameUntil([&] { return g_window.getMousePosition() == Point(x, y); });
    };
    // x is 26, inside glyph 2, which spans 24 to 29, so the press puts the cursor in front of c.
    // The drag ends at x 40 inside glyph 4, giving the selection 2 to 4.
    ASSERT_TRUE(at(10 + 7 * 2 + 2, 13));
    driver.button(1, true);
    ASSERT_TRUE(frameUntil([&] { return edit->isPressed(); }));
    EXPECT_EQ(edit->getCursorPos(), 2);
    ASSERT_TRUE(at(10 + 7 * 4 + 2, 13));
    driver.button(1, false);
    ASSERT_TRUE(frameUntil([&] { return !edit->isPressed(); }));
    expectState(edit, "abcdef", 4, 2, 4, "dragged over c and d");
    EXPECT_EQ(edit->getSelection(), "cd");
}

TEST_F(TextEditTest, CursorBlinksOnTheFrameClock)
{
    // Takes the place of the real clock before the field exists, so the blink is measured only in
    // the steps given below.
    qvtest::ManualTime time;
    const UITextEditPtr edit = field(Rect(20, 20, 100, 20));
    ASSERT_TRUE(edit->isActive());
    edit->blinkCursor();
    // An empty field shows its cursor alone, at the padding's corner.
    auto cursorShown = [&] {
        // Clears the previous frame first; otherwise a cursor drawn earlier would still be read as
        // shown.
        clearTo(Rgba{0, 0, 0, 255});
        render();
        return pixel(20, 24) == (Rgba{255, 255, 255, 255});
    };
    // Steps are differences, not absolute times: they add up to 0, 333, 400, 700, 700 and 1100 ms.
    const struct {
        int step;
        bool shown;
        const char* what;
    } steps[] = {
        {0, true, "at 0 ms"},
        {333, true, "at 333 ms"},
        {67, false, "hidden at 400 ms"},
        {300, false, "a draw at 700 ms hides it and starts a new period"},
        {0, true, "the new period shows it"},
        {400, false, "hidden again 400 ms into the new period"},
    };
    // Drawing itself moves the blink on: the draw at 700 ms starts the new period that the next
    // draw at the same time shows. So each step must render exactly once.
    for(const auto& s : steps) {
        time.nextFrame(s.step);
        EXPECT_EQ(cursorShown(), s.shown) << s.what;
    }
    EXPECT_EQ(pixel(21, 24), (Rgba{0, 0, 0, 255})) << "one pixel wide";
}

TEST_F(TextEditTest, GlyphsSelectionAndScrolling)
{
    const UITextEditPtr edit = field(Rect(10, 10, 50, 12));
    edit->setColor(Color(255, 0, 0));
    edit->setSelectionColor(Color(0, 255, 0));
    edit->setSelectionBackgroundColor(Color(0, 0, 255));
    edit->setText("abcd");
    // The end is exclusive, so only b is selected. It starts at x 17, which puts pixel 19 inside
    // it, while pixel 12 belongs to the unselected a.
    edit->setSelection(1, 2);
    render();
    EXPECT_EQ(pixel(12, 12), (Rgba{255, 0, 0, 255})) << "a glyph in the widget's colour";
    EXPECT_EQ(pixel(19, 12), (Rgba{0, 255, 0, 255})) << "a selected glyph in the selection colour";
    EXPECT_EQ(pixel(10 + 7 * 5, 12), (Rgba{0, 0, 0, 255})) << "nothing past the text";

    // Ten glyphs of 7 pixels in a field 50 wide: typing to the end scrolls in whole glyphs.
    edit->setText("");
    type("abcdefghij");
    const Point offset = edit->getTextVirtualOffset();
    EXPECT_GT(offset.x, 0);
    EXPECT_EQ(offset.x % advance, 0) << "the offset is a glyph position";
    EXPECT_TRUE(edit->isCursorInRange());
    // Ten glyphs advance 7 pixels each, less the gap after the last: 10 * 7 - 1 is 69. The virtual
    // size stays that of the field, 50.
    EXPECT_EQ(edit->getTextTotalSize(), Size(69, 12));
    EXPECT_EQ(edit->getTextVirtualSize(), Size(50, 12));
    tap(XK_Home);
    EXPECT_EQ(edit->getTextVirtualOffset(), Point(0, 0)) << "Home scrolls back";
}

TEST_F(TextEditTest, AutoResizingFieldTakesTheSizeOfItsText)
{
    const UITextEditPtr edit = widget<UITextEdit>(Rect());
    edit->setPaddingLeft(3);
    edit->setTextAutoResize(true);
    EXPECT_EQ(edit->getSize(), Size(3, glyphHeight)) << "a field without a size takes one from the empty text";
    edit->setText("abc");
    // Three glyphs take 3 * 7 - 1 = 20 pixels and the left padding adds 3, so the width is 23.
    EXPECT_EQ(edit->getSize(), Size(3 * advance - 1 + 3, glyphHeight));
}

TEST_F(TextEditTest, EdgesOfTheLayoutAndTheEvents)
{
    // Twelve glyphs end at x 82 of a field whose text area is 90 wide: in range, scrolled or not.
    const UITextEditPtr edit = widget<UITextEdit>(Rect(0, 0, 100, 12));
    edit->setPaddingLeft(10);
    edit->setAutoScroll(false);
    edit->setText(std::string(12, 'a'));
    edit->setCursorPos(12);
    EXPECT_TRUE(edit->isCursorInRange());
    // Fourteen glyphs put the cursor at 14 * 7 = 98, beyond the 90 pixels of text area. With
    // automatic scrolling off nothing brings it back into view.
    edit->setText(std::string(14, 'a'));
    edit->setCursorPos(14);
    EXPECT_FALSE(edit->isCursorInRange()) << "past the text area";

    // A move that selects nothing is left to the widgets behind.
    EXPECT_FALSE((edit.get()->*&Slots::onMouseMove)(Point(5, 5), Point(1, 0)));

    // Leaving the field gives back only the cursor it took.
    files.write("cursor.png", qvtest::pngBytes(qvtest::solidImage(Size(32, 32), Rgba{255, 255, 255, 255})));
    // The work directory's own "text" cursor, from the showcase's descriptor.
    ASSERT_TRUE(g_resources.addSearchPath(std::string(QV_SOURCE_DIR) + "/workdir/modules"));
    g_mouse.loadCursors("/showcase/cursors/cursors");
    g_mouse.addCursor("other", "/cursor.png", Point(0, 0));
    (edit.get()->*&Slots::onHoverChange)(true);
    EXPECT_TRUE(g_mouse.isCursorChanged());
    (edit.get()->*&Slots::onHoverChange)(false);
    EXPECT_FALSE(g_mouse.isCursorChanged());
    // The other cursor is already in place when the pointer enters. Leaving must therefore not pop
    // a cursor the field never pushed.
    g_mouse.pushCursor("other");
    (edit.get()->*&Slots::onHoverChange)(true);
    (edit.get()->*&Slots::onHoverChange)(false);
    EXPECT_TRUE(g_mouse.isCursorChanged()) << "another widget's cursor stays";
    g_mouse.popCursor("other");
    g_mouse.terminate();
}

TEST_F(TextEditTest, WidgetsWithoutAFont)
{
    // The fonts go before the widgets are made, so neither can pick up a default font. Setting
    // text, focusing and rendering must then work without one.
    g_fonts.terminate();
    const UITextEditPtr edit = widget<UITextEdit>(Rect(0, 0, 50, 12));
    const UIWidgetPtr label = widget(Rect());
    edit->setText("abc");
    edit->focus();
    label->setText("abc");
    render();
    EXPECT_EQ(label->getTextSize(), Size(0, 0));
    EXPECT_EQ(label->getSize(), Size(0, 0));
    EXPECT_EQ(label->getFont(), "");
    // Without a font there are no glyph positions to hit, so the lookup answers -1 even for a
    // point inside the field.
    EXPECT_EQ(edit->getTextPos(Point(1, 1)), -1);
    EXPECT_EQ(pixel(1, 1), (Rgba{0, 0, 0, 255})) << "nothing drawn";
}
