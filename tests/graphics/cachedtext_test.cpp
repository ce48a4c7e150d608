// Cached text on Mesa under Xvfb: measured on change, drawn centred, its quads built again only when something changed.
#include "graphics/cachedtext.h"

#include "graphics/bitmapfont.h"
#include "graphics/fontfiles.h"
#include "graphics/painter.h"
#include "markup/qvmldocument.h"
#include "markup/qvmlnode.h"

namespace {

using qvtest::FontFilesTest;
using qvtest::GlyphSheet;
using qvtest::Rgba;

constexpr Rgba kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

class CachedTextTest : public FontFilesTest {
protected:
    void SetUp() override
    {
        FontFilesTest::SetUp();
        // 'A' and 'B' fill their whole cells, so any width cut from them is solid.
        GlyphSheet sheet(Size(8, 8), 16, 14);
        sheet.glyph('A', 8, 8);
        sheet.glyph('B', 8, 8);
        files.write("fonts/solid.png", sheet.png());
        for(int width : {4, 8}) {
            files.write(
                "fonts/solid" + std::to_string(width) + ".qvfont",
                qvtest::fontDescriptor("solid", "solid.png",
                                       "glyph-size: 8 8\nheight: 8\nfixed-glyph-width: " + std::to_string(width)));
        }
        ASSERT_TRUE(g_fonts.importFont("/fonts/solid4"));
        font = g_fonts.getFont("solid");
    }

    // Loads the same font object again with another glyph width.
    void reloadWithWidth(int width)
    {
        font->load(QVMLDocument::parse("/fonts/solid" + std::to_string(width) + ".qvfont")->at("Font"));
    }

    void drawOnBlack(CachedText& text, const Rect& rect)
    {
        clearTo(kBlack);
        g_painter->setColor(Color::white);
        text.draw(rect);
    }

    BitmapFontPtr font;
};

TEST_F(CachedTextTest, TextAndFontAreMeasuredWhenSet)
{
    CachedText text;
    EXPECT_EQ(text.getFont(), g_fonts.getDefaultFont());
    EXPECT_EQ(text.getTextSize(), Size(-1, -1));
    text.setText("AB");
    text.setFont(font);
    EXPECT_EQ(text.getTextSize(), Size(8, 8));
    // The blank is as wide as a cell.
    text.setText("AB AB");
    EXPECT_EQ(text.getTextSize(), Size(24, 8));

    text.wrapText(10);
    EXPECT_EQ(text.getText(), "AB\nAB");
    EXPECT_EQ(text.getTextSize(), Size(8, 16));

    // The size follows the text set, not the font's later changes, until measured again.
    reloadWithWidth(8);
    EXPECT_EQ(text.getTextSize(), Size(8, 16));
    text.update();
    EXPECT_EQ(text.getTextSize(), Size(16, 16));
}

TEST_F(CachedTextTest, TheTextIsDrawnCentredAndLaidOutAgainOnlyOnChange)
{
    CachedText text;
    text.setFont(font);
    text.setText("AB");
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
        reloadWithWidth(4);
        text.setText("AB");

        // "AB" 8 wide centred in 20 x 20 at (100, 100): x 106..113, y 106..113.
        const Rect rect(100, 100, 20, 20);
        drawOnBlack(text, rect);
        EXPECT_EQ(pixel(107, 110), kWhite);
        EXPECT_EQ(pixel(112, 110), kWhite);
        EXPECT_EQ(pixel(103, 110), kBlack);
        EXPECT_EQ(pixel(116, 110), kBlack);
        EXPECT_EQ(pixel(110, 104), kBlack);

        // 16 wide now, at 102..117; the old quads stay while nothing of the text changed.
        reloadWithWidth(8);
        drawOnBlack(text, rect);
        EXPECT_EQ(pixel(103, 110), kBlack);
        EXPECT_EQ(pixel(116, 110), kBlack);

        // Another rectangle lays it out afresh, and so does coming back.
        drawOnBlack(text, Rect(100, 100, 20, 21));
        EXPECT_EQ(pixel(103, 110), kWhite);
        drawOnBlack(text, rect);
        EXPECT_EQ(pixel(103, 110), kWhite);
        EXPECT_EQ(pixel(116, 110), kWhite);

        // Setting the text again, even the same, marks the quads stale.
        reloadWithWidth(4);
        drawOnBlack(text, rect);
        EXPECT_EQ(pixel(103, 110), kWhite) << "still the old layout";
        text.setText("AB");
        drawOnBlack(text, rect);
        EXPECT_EQ(pixel(103, 110), kBlack);
        EXPECT_EQ(pixel(107, 110), kWhite);
    }
}

TEST_F(CachedTextTest, WithoutAFontNothingIsMeasuredOrDrawn)
{
    g_fonts.terminate();
    CachedText text;
    EXPECT_FALSE(text.getFont());
    text.setText("AB");
    text.wrapText(1);
    EXPECT_EQ(text.getText(), "AB");
    EXPECT_EQ(text.getTextSize(), Size(-1, -1));
    drawOnBlack(text, Rect(100, 100, 20, 20));
    EXPECT_EQ(pixel(110, 110), kBlack);
}

} // namespace
