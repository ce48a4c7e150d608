// Animated and static texts: merging numbers, message lives and bubbles, and both drawn and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventdispatcher.h"
#include "graphics/bitmapfont.h"
#include "graphics/fontfiles.h"
#include "graphics/painter.h"
#include "lua/luainterface.h"
#include "support/manualtime.h"
#include "support/worldfixture.h"
#include "world/animatedtext.h"
#include "world/gamefeatures.h"
#include "world/statictext.h"

using namespace qvtest;

namespace {

constexpr Rgba kBlack{0, 0, 0, 255};

// Texts run on a clock the test moves by hand and are drawn in a font of solid blocks, so ages,
// widths and pixel positions can all be worked out exactly.
class TextTest : public FontFilesTest {
protected:
    void SetUp() override
    {
        FontFilesTest::SetUp();
        g_lua.init();
        useClientVersion(1098);
        // Every glyph a solid 6 x 8 block advancing 7 pixels.
        GlyphSheet sheet(Size(8, 10), 16, 14);
        // Starts after the space, code 32, whose width is given by space-width instead of a glyph.
        for(int c = 33; c < 256; ++c)
            sheet.glyph(c, 6, 8);
        // The texts look the font up under this name. The width of 69 expected for ten glyphs
        // further down depends on these metrics.
        ASSERT_TRUE(importFont("verdana-11px-rounded", sheet,
                               "glyph-size: 8 10\nheight: 8\nfixed-glyph-width: 6\nspace-width: 6\nspacing: 1 0"));
    }
    void TearDown() override
    {
        // Every pending expiry runs now, each rescheduling the next, not in the next test.
        for(int i = 0; i < 100 && g_dispatcher.scheduledEvents() + g_dispatcher.pendingEvents() > 0; ++i) {
            // The step is far longer than any message life used here, so whatever is pending
            // becomes due. The limit of 100 rounds ends the loop even if events keep scheduling
            // others. Pending events hold references to texts, so they are run before Lua is shut
            // down.
            time.nextFrame(100000);
            g_dispatcher.poll();
        }
        g_lua.terminate();
        FontFilesTest::TearDown();
    }

    // A text whose age starts at the current manual time. The colour matters even where nothing is
    // drawn, since texts of different colours do not merge.
    static AnimatedTextPtr animated(const std::string& text, int color = 215)
    {
        AnimatedTextPtr t(new AnimatedText);
        t->setColor(color);
        t->setText(text);
        return t;
    }
    // Moves the clock and polls once. Expiries that schedule one another need a call for each,
    // even when they are due at the same moment.
    void after(int ms)
    {
        time.nextFrame(ms);
        g_dispatcher.poll();
    }

    // A member, so it exists before SetUp and outlasts TearDown, which still moves the clock.
    ManualTime time;
};

} // namespace

TEST_F(TextTest, NumbersMergeWithinTheWindow)
{
    // The window runs from the first text's start and a merge does not extend it: the last attempt
    // comes only 100 ms after a merge but 500 ms after the start, and is refused. The sums go 15 +
    // 20 = 35, then 35 - 40 = -5.
    const AnimatedTextPtr first = animated("15");
    time.nextFrame(200);
    EXPECT_TRUE(first->merge(animated("20")));
    EXPECT_EQ(first->getText(), "35");
    time.nextFrame(200);
    EXPECT_TRUE(first->merge(animated("-40"))) << "at 400 ms still";
    EXPECT_EQ(first->getText(), "-5");
    time.nextFrame(100);
    EXPECT_FALSE(first->merge(animated("20"))) << "500 ms apart they stay two";
    EXPECT_EQ(first->getText(), "-5");

    // Both texts must be whole decimal numbers, with at most a leading minus, and both they and
    // their sum must fit a 32-bit int. The third and fourth pairs pass the limits by one; the last
    // has a number too large in itself.
    const struct {
        const char* mine;
        const char* theirs;
    } refused[] = {{"miss", "1"}, {"1", "miss"}, {"2147483647", "1"}, {"-2147483648", "-1"}, {"12a", "1"},
                   {"", "1"},     {"-", "1"},    {" 1", "1"},         {"+1", "1"},           {"99999999999", "0"}};
    for(const auto& r : refused) {
        const AnimatedTextPtr mine = animated(r.mine);
        EXPECT_FALSE(mine->merge(animated(r.theirs))) << r.mine << " + " << r.theirs;
        EXPECT_EQ(mine->getText(), r.mine);
    }
    // The sum is 2147483647, the largest value that fits, so the limit itself is allowed.
    EXPECT_TRUE(animated("2147483646")->merge(animated("1")));
    EXPECT_FALSE(animated("1", 215)->merge(animated("1", 180))) << "another colour";
}

TEST_F(TextTest, AnimatedTextGoesAfterOneSecond)
{
    const AnimatedTextPtr text = animated("7");
    EXPECT_TRUE(text->isAnimatedText());
    EXPECT_EQ(text->getId(), 0u);
    EXPECT_EQ(text->getColor(), Color::from8bit(215));
    // The scheduled removal holds a reference of its own, so the use count shows whether it is
    // still pending: one more than here until 1000 ms have passed, then back to this value.
    const int held = text->getUseCount();
    text->onAppear();
    after(999);
    EXPECT_EQ(text->getUseCount(), held + 1);
    after(1);
    EXPECT_EQ(text->getUseCount(), held);
}

TEST_F(TextTest, MessageLivesAndExpiry)
{
    // The figures fit 60 ms a character with a floor of 3000 ms, doubled for modes 3 and 35: 80
    // characters give 4800 or 9600, while 10 would give 600 and are raised to 3000, or 6000 when
    // doubled.
    EXPECT_EQ(StaticText::messageLife(Qvc::MessageMode(1), std::string(80, 'a')), 4800);
    EXPECT_EQ(StaticText::messageLife(Qvc::MessageMode(3), std::string(80, 'a')), 9600);
    EXPECT_EQ(StaticText::messageLife(Qvc::MessageMode(1), std::string(10, 'a')), 3000);
    EXPECT_EQ(StaticText::messageLife(Qvc::MessageMode(35), std::string(10, 'a')), 6000);

    const StaticTextPtr text(new StaticText);
    const int held = text->getUseCount();
    // This message is added at 0 ms and the next at 1000. They go at 3000 and at 1000 + 4800 =
    // 5800 ms, and the steps below stop 1 ms short of each moment before crossing it.
    ASSERT_TRUE(text->addMessage("Ann", Qvc::MessageMode(1), "first"));
    after(1000);
    ASSERT_TRUE(text->addMessage("Ann", Qvc::MessageMode(1), std::string(80, 'b')));
    after(1999);
    EXPECT_EQ(text->getMessageCount(), 2);
    after(1);
    EXPECT_EQ(text->getMessageCount(), 1) << "the first after 3000 ms";
    EXPECT_EQ(text->getFirstMessage(), std::string(80, 'b'));
    after(2799);
    EXPECT_EQ(text->getMessageCount(), 1);
    after(1);
    EXPECT_EQ(text->getMessageCount(), 0) << "the second after 4800 ms of its own";
    EXPECT_EQ(text->getUseCount(), held) << "its removal has run and let go";
}

TEST_F(TextTest, BubbleHoldsElevenOfOneSpeakerAndMode)
{
    const StaticTextPtr text(new StaticText);
    // One more than a bubble holds. The twelfth is still accepted, at the cost of "m1".
    for(int i = 1; i <= 12; ++i)
        ASSERT_TRUE(text->addMessage("Ann", Qvc::MessageMode(1), "m" + std::to_string(i)));
    EXPECT_EQ(text->getMessageCount(), 11);
    EXPECT_EQ(text->getFirstMessage(), "m2") << "the 12th dropped the oldest";
    // A refusal returns false and leaves the bubble as it was, so the caller has to make another
    // text for a different speaker or mode.
    EXPECT_FALSE(text->addMessage("Bob", Qvc::MessageMode(1), "other speaker"));
    EXPECT_FALSE(text->addMessage("Ann", Qvc::MessageMode(2), "other mode"));
    EXPECT_EQ(text->getMessageCount(), 11);
    EXPECT_EQ(text->getName(), "Ann");
    EXPECT_EQ(text->getMessageMode(), 1);
    // The expiry still follows the oldest message left; those due together go one per poll.
    after(2999);
    // All the messages were added at 0 ms and live 3000, so the whole bubble becomes due at once.
    // The first poll removes one and ten polls with the clock standing still remove the rest.
    EXPECT_EQ(text->getMessageCount(), 11);
    after(1);
    EXPECT_EQ(text->getMessageCount(), 10);
    for(int i = 0; i < 10; ++i)
        after(0);
    EXPECT_EQ(text->getMessageCount(), 0);
}

TEST_F(TextTest, EachModesPrefixAndColour)
{
    const Color yellow(239, 239, 0), orange(254, 101, 0), teal(95, 247, 247);
    // Modes 1 to 3, 10 and 51 put the speaker's name on a line above the message; the others
    // listed show the message alone. The colour follows the mode as well.
    const struct {
        int mode;
        std::string text;
        Color color;
    } cases[] = {
        {1, "Ann says:\nhi", yellow},
        {2, "Ann whispers:\nhi", yellow},
        {3, "Ann yells:\nhi", yellow},
        {9, "hi", orange},
        {34, "hi", orange},
        {35, "hi", orange},
        {43, "hi", orange},
        {44, "hi", orange},
        {10, "Ann says:\nhi", teal},
        {51, "Ann says:\nhi", teal},
    };
    for(const auto& c : cases) {
        // A new text for each case, because a bubble refuses a message of another mode than its
        // first.
        const StaticTextPtr text(new StaticText);
        EXPECT_TRUE(text->isStaticText());
        ASSERT_TRUE(text->addMessage("Ann", Qvc::MessageMode(c.mode), "hi"));
        EXPECT_EQ(text->getText(), c.text) << "mode " << c.mode;
        EXPECT_EQ(text->getColor(), c.color) << "mode " << c.mode;
    }
    const StaticTextPtr two(new StaticText);
    two->addMessage("Ann", Qvc::MessageMode(9), "a");
    two->addMessage("Ann", Qvc::MessageMode(9), "b");
    EXPECT_EQ(two->getText(), "a\nb");

    const StaticTextPtr unknown(new StaticText);
    // Red is none of the colours that modes set here, so finding it afterwards means the unknown
    // mode left the colour alone. The history is cleared so that the warning can only come from
    // the call below.
    unknown->setColor(Color::red);
    g_logger.clearHistory();
    unknown->addMessage("Ann", Qvc::MessageMode(20), "hi");
    EXPECT_TRUE(logged("Unknown speak type: 20", Fw::LogWarning)) << lastLogged();
    EXPECT_EQ(unknown->getText(), "hi");
    EXPECT_EQ(unknown->getColor(), Color::red) << "unchanged";
}

TEST_F(TextTest, AnimatedTextRisesAndFadesOnBothPainters)
{
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
        for(bool curved : {false, true}) {
            SCOPED_TRACE(curved ? "curved" : "straight");
            g_features.setFeature(Qvc::GameCurvedAnimatedText, curved);
            // Made anew for each pass because its age drives the height, the drift and the fade.
            const AnimatedTextPtr text = animated("1", 180); // pure red in the colour cube
            const Size size = text->getCachedText().getTextSize();
            const Rect screen(0, 0, 640, 480);
            // trunc(x - (8 t^2 / 10^6 + 4 t / 1000)) at t = 500: 2 + 2 = 4 pixels left.
            const int drift = curved ? 4 : 0;
            // The advance is counted from the step before, so the two steps draw at 500 and 900
            // ms. At 900 ms the alpha is 0.6, and 255 x 0.6 over black gives a red of 153.
            struct Step {
                int advance;
                int top;
                int red;
            };
            // 48 px/s up from dest.y + 8 (trunc(264.8) at 900 ms); fading from 833 ms: alpha 1 - 66.7 / 166.7.
            for(const Step& s : {Step{500, 300 + 8 - 24, 255}, Step{400, 264, 153}}) {
                time.nextFrame(s.advance);
                clearTo(kBlack);
                text->drawText(Point(200, 300), screen);
                // The text is centred on its point and then moved 24 pixels right. A single glyph
                // is 6 wide, so the straight text starts at 200 - 3 + 24 = 221 and the curved one
                // at 217 after 500 ms.
                const int left = 200 - size.width() / 2 + 24 - (s.advance == 500 ? drift : 0);
                if(s.advance == 500) {
                    // Samples well inside the 6 x 8 block. The two black pixels checked next, one
                    // to the left and one above, pin down its corner.
                    EXPECT_TRUE(near(pixel(left + 2, s.top + 3), (Rgba{s.red, 0, 0, 255}), 3))
                        << pixel(left + 2, s.top + 3);
                    EXPECT_EQ(pixel(left - 1, s.top + 3), kBlack);
                    EXPECT_EQ(pixel(left + 2, s.top - 1), kBlack);
                } else {
                    // The curve has moved on: find the glyph on the row instead.
                    int found = -1;
                    for(int x = 150; x < 260 && found < 0; ++x)
                        if(pixel(x, s.top + 3) != kBlack)
                            found = x;
                    // Stops here if the row is black, since the checks below would otherwise use
                    // -1 as a column.
                    ASSERT_GE(found, 0);
                    EXPECT_TRUE(near(pixel(found + 2, s.top + 3), (Rgba{s.red, 0, 0, 255}), 3))
                        << pixel(found + 2, s.top + 3);
                    // The curve has taken 8 x 0.81 + 4 x 0.9 = 10.08 pixels off 221, and 210.92 is
                    // cut to 210. That is why 11 is subtracted here and not 10.
                    EXPECT_EQ(found, curved ? 200 - size.width() / 2 + 24 - 11 : 200 - size.width() / 2 + 24)
                        << "trunc(x - 10.08) at 900 ms";
                    EXPECT_EQ(pixel(found + 2, s.top - 1), kBlack);
                }
            }
            clearTo(kBlack);
            // The rectangle's last row is 249, while the glyph now starts at 264, so the two do
            // not meet.
            text->drawText(Point(200, 300), Rect(0, 0, 640, 250));
            for(int y = 200; y < 300; ++y)
                ASSERT_EQ(pixel(200 - size.width() / 2 + 26, y), kBlack) << "outside the visible rectangle: not drawn";
        }
        // The feature is global and would carry over into the tests that follow.
        g_features.setFeature(Qvc::GameCurvedAnimatedText, false);
    }
}

TEST_F(TextTest, BubbleShiftedInsideTheClipOnBothPainters)
{
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
        const StaticTextPtr text(new StaticText);
        // Mode 9 adds no name line, so the text is one row whose width depends only on these ten
        // letters.
        text->addMessage("Ann", Qvc::MessageMode(9), "abcdefghij");
        const Size size = text->getCachedText().getTextSize();
        ASSERT_EQ(size.width(), 69) << "ten glyphs of 7, the last without spacing";
        // Covers pixels 100 to 299 both ways; the checks sit just inside and just outside those
        // limits.
        const Rect clip(100, 100, 200, 200);

        // Near the right and bottom edges: moved left and up, never clipped.
        clearTo(kBlack);
        text->drawText(Point(290, 310), clip);
        const Rgba orange{254, 101, 0, 255};
        // Flush with the right edge, 69 columns fill 231 to 299. So 297 and 232 are orange, while
        // 230 and 300 stay black.
        EXPECT_TRUE(near(pixel(299 - 2, 299 - 2), orange, 3)) << pixel(297, 297);
        EXPECT_TRUE(near(pixel(299 - 68 + 1, 299 - 2), orange, 3)) << pixel(232, 297);
        EXPECT_EQ(pixel(299 - 69, 297), kBlack);
        EXPECT_EQ(pixel(300, 297), kBlack);

        // Near the left and top: moved right and down.
        clearTo(kBlack);
        // The anchor lies outside the clip, yet the text is drawn whole, with its corner moved to
        // (100, 100).
        text->drawText(Point(90, 90), clip);
        EXPECT_TRUE(near(pixel(101, 102), orange, 3)) << pixel(101, 102);
        EXPECT_EQ(pixel(99, 102), kBlack);
        EXPECT_EQ(pixel(101, 99), kBlack);
    }
}
