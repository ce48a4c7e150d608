// Bitmap fonts on Mesa under Xvfb: glyph widths from alpha, positions, alignment, clipped layout, wrapping, drawing.
#include "graphics/bitmapfont.h"

#include <climits>
#include <random>

#include "graphics/coordinatebuffer.h"
#include "graphics/fontfiles.h"
#include "graphics/painter.h"

namespace {

using qvtest::FontFilesTest;
using qvtest::GlyphSheet;
using qvtest::Rgba;

// Checks how a bitmap font turns a picture and a descriptor into glyph sizes, and a text into
// positions, quads, wrapped lines and pixels. Each test builds a glyph sheet, imports it with its
// descriptor and queries the font that comes back. Layouts are read from a coordinate buffer
// through quads(), which turns vertices back into inclusive rectangles that compare exactly.
// Wrapping is held against plainWrap(), a slow reference that measures whole candidate strings
// through boxWidth(). Several descriptors fix the glyph width at 6, so the expected numbers can be
// worked out by hand.
constexpr Rgba kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlack{0, 0, 0, 255};

// Every code from 32 to 255 in a 16 x 14 grid of 8 x 10 cells.
GlyphSheet fullSheet()
{
    return GlyphSheet(Size(8, 10), 16, 14);
}

// The quads a layout appended, as destination and source rectangles.
struct Quad {
    Rect dest, src;
};

// Relies on both arrays holding six vertices per glyph in the same order, so one index finds a
// glyph's destination and its source.
std::vector<Quad> quads(const CoordinateBuffer& buffer)
{
    std::vector<Quad> out;
    const float* v = buffer.getVertices();
    const float* t = buffer.getTextureCoords();
    // A rectangle is 12 floats: the first vertex is the top left corner, the sixth, at floats 10
    // and 11, the bottom right. That corner is written one past the last pixel, so 1 comes off to
    // get back the inclusive corner.
    auto rectAt = [](const float* p) {
        return Rect(Point(int(p[0]), int(p[1])), Point(int(p[10]) - 1, int(p[11]) - 1));
    };
    // Counts in vertices, while the pointers move in floats, two per vertex. A remainder of fewer
    // than six vertices is left out.
    for(int i = 0; i + 6 <= buffer.getVertexCount(); i += 6)
        out.push_back({rectAt(v + i * 2), rectAt(t + i * 2)});
    return out;
}

TEST_F(FontFilesTest, GlyphWidthsAreMeasuredFromAlphaInTheGlyphRows)
{
    GlyphSheet sheet = fullSheet();
    sheet.glyph('A', 5, 8);
    // A single pixel in the last row that counts, at x 6, makes 'B' 7 wide: the width runs from
    // the cell's left edge to the rightmost pixel that is not transparent.
    sheet.pixel('B', 6, 7, kWhite);
    // Below the glyph height: not part of the glyph.
    sheet.glyph('C', 2, 8);
    sheet.pixel('C', 7, 9, kWhite);
    // Black with an alpha of 1 out of 255, so neither the colour nor a threshold can decide the
    // width.
    sheet.pixel('E', 3, 0, Rgba{0, 0, 0, 1});
    sheet.glyph(0xE9, 3, 8, kRed);
    // Fills the whole cell of the blank, to show that space-width wins over the picture.
    sheet.glyph(' ', 8, 8);
    const BitmapFontPtr font = importFont("alpha", sheet, "glyph-size: 8 10\nheight: 8\nspace-width: 3");
    ASSERT_TRUE(font);

    const auto& sizes = font->getGlyphsSize();
    EXPECT_EQ(sizes['A'], Size(5, 8));
    EXPECT_EQ(sizes['B'], Size(7, 8));
    EXPECT_EQ(sizes['C'], Size(2, 8));
    EXPECT_EQ(sizes['D'], Size(8, 8)) << "a blank cell is a whole cell wide";
    EXPECT_EQ(sizes['E'], Size(4, 8)) << "any alpha counts";
    EXPECT_EQ(sizes[0xE9], Size(3, 8));
    EXPECT_EQ(sizes[' '].width(), 3);
    // Code 160, the no-break space in Latin-1, takes the width of the blank.
    EXPECT_EQ(sizes[160].width(), 3);
    EXPECT_EQ(sizes[127].width(), 1);
    EXPECT_EQ(sizes['\n'], Size(1, 8));
    // Codes before the first glyph keep the invalid size, which layout relies on to tell that
    // there is nothing to draw.
    EXPECT_EQ(sizes[31], Size(-1, -1)) << "below the first glyph";

    const auto& coords = font->getGlyphsTextureCoords();
    // 'A' is 65, so 33 cells after code 32: column 33 % 16 = 1 and row 33 / 16 = 2, which puts it
    // at (8, 20). The rectangle is cut to the measured 5 x 8, not the 8 x 10 cell.
    EXPECT_EQ(coords['A'], Rect(8, 20, 5, 8));
    // 0xE9 is 201 cells in: column 9, row 12.
    EXPECT_EQ(coords[0xE9], Rect(72, 120, 3, 8));
    EXPECT_EQ(coords[31], Rect());
    EXPECT_EQ(font->getGlyphHeight(), 8);
    EXPECT_EQ(font->getGlyphSpacing(), Size(0, 0));
    EXPECT_EQ(font->getYOffset(), 0);
    // 5 for 'A' and 3 for 0xE9 with no spacing. The byte must be read as unsigned, or 0xE9 would
    // index the tables with a negative number where char is signed.
    EXPECT_EQ(font->measureText("A\xE9"), Size(8, 8));
}

TEST_F(FontFilesTest, CellsReachingPastThePictureReadAsTransparent)
{
    // Four cells a row, the second row cut to half its height, codes from 'A'.
    GlyphSheet sheet(Size(8, 10), Size(32, 15), 'A');
    sheet.glyph('A', 2, 10);
    // 'E' is the fifth code, so it opens the second row at y 10. Row 4 of its cell is y 14, the
    // last one the picture has.
    sheet.pixel('E', 2, 4, kWhite);
    const BitmapFontPtr font = importFont("cut", sheet, "glyph-size: 8 10\nheight: 10\nfirst-glyph: 65");
    ASSERT_TRUE(font);
    const auto& sizes = font->getGlyphsSize();
    EXPECT_EQ(sizes['A'].width(), 2);
    EXPECT_EQ(sizes['E'].width(), 3);
    // Nothing is drawn in the part of this cell that exists, so it counts as blank and gets the
    // full cell width.
    EXPECT_EQ(sizes['F'].width(), 8);
    // 255 is 190 cells in, on row 47, wholly below the picture. It measures like a blank cell.
    EXPECT_EQ(sizes[255].width(), 8);
    EXPECT_EQ(sizes['@'], Size(-1, -1));
}

TEST_F(FontFilesTest, AFixedWidthSkipsThePictureButNotTheSpace)
{
    GlyphSheet sheet = fullSheet();
    sheet.glyph('A', 2, 8);
    const BitmapFontPtr font =
        importFont("fixed", sheet, "glyph-size: 8 10\nheight: 9\nfixed-glyph-width: 6\nspace-width: 4");
    ASSERT_TRUE(font);
    const auto& sizes = font->getGlyphsSize();
    // The drawn block is only 2 wide, so a 6 here shows that the alpha was not measured.
    EXPECT_EQ(sizes['A'], Size(6, 9));
    EXPECT_EQ(sizes[0xFF], Size(6, 9));
    // The blank still takes its own space-width rather than the fixed one.
    EXPECT_EQ(sizes[' '], Size(4, 9));
    EXPECT_EQ(font->getGlyphsTextureCoords()['A'], Rect(8, 20, 6, 9));
}

TEST_F(FontFilesTest, TextIsMeasuredWithSpacingBetweenGlyphsAndLines)
{
    const BitmapFontPtr font = importFont("measure", fullSheet(),
                                          "glyph-size: 8 14\nheight: 14\nfixed-glyph-width: 6\nspacing: 1 1\n"
                                          "y-offset: 2\nspace-width: 6");
    ASSERT_TRUE(font);
    struct Case {
        const char* text;
        Size size;
    };
    // Width is the widest line, with spacing between glyphs but none after the last: "ab" is 6 + 1
    // + 6 = 13. Height is the y-offset, 14 per line and 1 between lines: "ab\ncd" is 2 + 14 + 1 +
    // 14 = 31. A trailing line feed opens one more line, so "a\n\n" has three: 2 + 42 + 2 = 46.
    // The empty text is one glyph height without the offset.
    const Case cases[] = {
        {"", Size(0, 14)},
        {"a", Size(6, 16)},
        {"ab", Size(13, 16)},
        {"ab\ncd", Size(13, 31)},
        {"abc\nd", Size(20, 31)},
        {"a\n\n", Size(6, 46)},
        // A control byte takes no room, and the glyph before it keeps its spacing.
        {"a\tb", Size(13, 16)},
        {"ab\t", Size(14, 16)},
        {"\xE9\xE9", Size(13, 16)},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text '" << c.text << "'");
        EXPECT_EQ(font->measureText(c.text), c.size);
        Size box;
        // The box must agree with measureText whatever the alignment, because layout places the
        // text by it.
        font->computeGlyphPositions(c.text, Fw::AlignCenter, &box);
        EXPECT_EQ(box, c.size);
    }
}

TEST_F(FontFilesTest, GlyphPositionsFollowTheLineAlignment)
{
    const BitmapFontPtr font =
        importFont("positions", fullSheet(), "glyph-size: 8 10\nheight: 8\nfixed-glyph-width: 6\nspacing: 1 2");
    ASSERT_TRUE(font);
    // Lines 27 and 13 wide; the line feed sits at the start of the line it opens.
    struct Case {
        Fw::AlignmentFlag align;
        int secondLineX;
    };
    // The shorter line moves by what it lacks to the widest one, 27 - 13 = 14, or by half of that
    // when centred. Only the horizontal part of the alignment matters here, so AlignRightCenter
    // gives the same as AlignTopRight. Lines are 8 + 2 = 10 apart.
    for(const Case& c : {Case{Fw::AlignTopLeft, 0}, Case{Fw::AlignTopRight, 14}, Case{Fw::AlignTopCenter, 7},
                         Case{Fw::AlignNone, 0}, Case{Fw::AlignRightCenter, 14}, Case{Fw::AlignCenter, 7}}) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.align);
        const std::vector<Point>& p = font->computeGlyphPositions("abcd\nab", c.align);
        const std::vector<Point> expected = {Point(0, 0),
                                             Point(7, 0),
                                             Point(14, 0),
                                             Point(21, 0),
                                             Point(c.secondLineX, 10),
                                             Point(c.secondLineX, 10),
                                             Point(c.secondLineX + 7, 10)};
        // One position for each of the seven bytes, the line feed included; whatever the vector
        // may hold beyond them is not compared.
        EXPECT_EQ(std::vector<Point>(p.begin(), p.begin() + 7), expected);
    }
}

TEST_F(FontFilesTest, LayoutPlacesTheTextBoxByEveryAlignment)
{
    const BitmapFontPtr font =
        importFont("align", fullSheet(), "glyph-size: 8 10\nheight: 8\nfixed-glyph-width: 6\nspacing: 1 0");
    ASSERT_TRUE(font);
    // The box is 27 x 16 in a 100 x 50 rectangle at (10, 20); the second line is 13 wide.
    struct Case {
        Fw::AlignmentFlag align;
        Point first, second;
    };
    // Right is 10 + 100 - 27 = 83 and bottom 20 + 50 - 16 = 54. Centred, the box moves by 73 / 2 =
    // 36, rounded down, and 34 / 2 = 17, to (46, 37). The second line then adds its own shift
    // inside the box: 14 to the right edge, 7 to the centre.
    const Case cases[] = {
        {Fw::AlignNone, Point(10, 20), Point(10, 28)},         {Fw::AlignTopLeft, Point(10, 20), Point(10, 28)},
        {Fw::AlignTopRight, Point(83, 20), Point(97, 28)},     {Fw::AlignBottomLeft, Point(10, 54), Point(10, 62)},
        {Fw::AlignBottomRight, Point(83, 54), Point(97, 62)},  {Fw::AlignLeftCenter, Point(10, 37), Point(10, 45)},
        {Fw::AlignRightCenter, Point(83, 37), Point(97, 45)},  {Fw::AlignTopCenter, Point(46, 20), Point(53, 28)},
        {Fw::AlignBottomCenter, Point(46, 54), Point(53, 62)}, {Fw::AlignCenter, Point(46, 37), Point(53, 45)},
    };
    CoordinateBuffer buffer;
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.align);
        buffer.clear();
        font->layoutTextInRect(buffer, "abcd\nab", Rect(10, 20, 100, 50), c.align);
        const std::vector<Quad> q = quads(buffer);
        ASSERT_EQ(q.size(), 6u) << "the line feed draws nothing";
        EXPECT_EQ(q[0].dest, Rect(c.first, Size(6, 8)));
        EXPECT_EQ(q[1].dest, Rect(c.first + Point(7, 0), Size(6, 8)));
        // The line feed has a position but no quad, so the second line starts at quad 4, not 5.
        EXPECT_EQ(q[4].dest, Rect(c.second, Size(6, 8)));
        EXPECT_EQ(q[0].src, font->getGlyphsTextureCoords()['a']);
    }

    // A 41-pixel box in a 100-pixel rectangle.
    for(auto [align, left] : {std::pair{Fw::AlignTopRight, 59}, std::pair{Fw::AlignTopCenter, 29}}) {
        buffer.clear();
        font->layoutTextInRect(buffer, "abcdef", Rect(0, 0, 100, 50), align);
        ASSERT_FALSE(quads(buffer).empty());
        EXPECT_EQ(quads(buffer)[0].dest.left(), left);
    }
}

TEST_F(FontFilesTest, LayoutCutsGlyphsAtTheRectangleAndMovesTheirSource)
{
    const BitmapFontPtr font =
        importFont("clip", fullSheet(), "glyph-size: 8 10\nheight: 8\nfixed-glyph-width: 6\nspacing: 1 0");
    ASSERT_TRUE(font);
    const Rect b = font->getGlyphsTextureCoords()['b'], c = font->getGlyphsTextureCoords()['c'];
    CoordinateBuffer buffer;

    // 27 x 8 centred in 11 x 4: moved by (-8, -2), so 'a' falls off the left, 'b' is cut on the left,
    // top and bottom, 'c' on the top, bottom and right, and 'd' lies past the right edge.
    font->layoutTextInRect(buffer, "abcd", Rect(10, 20, 11, 4), Fw::AlignCenter);
    std::vector<Quad> q = quads(buffer);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].dest, Rect(Point(10, 20), Point(14, 23)));
    EXPECT_EQ(q[0].src, Rect(Point(b.left() + 1, b.top() + 2), Point(b.right(), b.top() + 5)));
    EXPECT_EQ(q[1].dest, Rect(Point(16, 20), Point(20, 23)));
    EXPECT_EQ(q[1].src, Rect(Point(c.left(), c.top() + 2), Point(c.right() - 1, c.top() + 5)));

    // From the top left only the bottom and right edges cut.
    buffer.clear();
    font->layoutTextInRect(buffer, "bc", Rect(10, 20, 10, 5), Fw::AlignTopLeft);
    q = quads(buffer);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].dest, Rect(10, 20, 6, 5));
    EXPECT_EQ(q[0].src, Rect(b.left(), b.top(), 6, 5));
    // 'c' starts at 17 and the rectangle ends at 19, which leaves 3 of its 6 columns.
    EXPECT_EQ(q[1].dest, Rect(17, 20, 3, 5));
    EXPECT_EQ(q[1].src, Rect(c.left(), c.top(), 3, 5));

    // Nothing for a rectangle that is not valid, nor for glyphs the font lacks, nor for a font without texture.
    buffer.clear();
    font->layoutTextInRect(buffer, "abcd", Rect(10, 20, 0, 5), Fw::AlignTopLeft);
    font->layoutTextInRect(buffer, "\x1f\x10", Rect(10, 20, 50, 50), Fw::AlignTopLeft);
    g_fonts.getDefaultFont()->layoutTextInRect(buffer, "abcd", Rect(0, 0, 50, 50), Fw::AlignTopLeft);
    EXPECT_EQ(buffer.getVertexCount(), 0);
}

TEST_F(FontFilesTest, GlyphsMissingFromTheFontDrawNothing)
{
    // Codes below the first glyph have no size: no quad, not a reversed one.
    const BitmapFontPtr font =
        importFont("upper", GlyphSheet(Size(8, 10), 16, 12, 64), "glyph-size: 8 10\nheight: 8\nfirst-glyph: 64");
    // The sheet holds codes 64 to 255, so '!', which is 33, has no cell.
    ASSERT_TRUE(font);
    CoordinateBuffer buffer;
    font->layoutTextInRect(buffer, "A!", Rect(0, 0, 50, 50), Fw::AlignTopLeft);
    const std::vector<Quad> q = quads(buffer);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].src, font->getGlyphsTextureCoords()['A']);
}

// The width of the text box that the glyph positions give.
int boxWidth(const BitmapFont& font, const std::string& text)
{
    Size box;
    font.computeGlyphPositions(text, Fw::AlignTopLeft, &box);
    return box.width();
}

// The words and pieces of the wrap, each candidate measured whole by the glyph positions.
std::string plainWrap(const BitmapFont& font, const std::string& text, int maxWidth)
{
    if(text.empty())
        return "";
    std::vector<std::string> words;
    size_t start = 0;
    // Two blanks in a row give an empty word between them. Keeping it is what lets "a  b" come out
    // with both blanks. Line feeds stay inside their word.
    for(size_t blank; (blank = text.find(' ', start)) != std::string::npos; start = blank + 1)
        words.push_back(text.substr(start, blank - start));
    words.push_back(text.substr(start));

    std::vector<std::string> pieces;
    for(const std::string& word : words) {
        if(boxWidth(font, word) <= maxWidth) {
            pieces.push_back(word);
            continue;
        }
        std::string piece;
        // Grows the piece byte by byte, counting the hyphen it would need if it ended here. The
        // last byte needs none, so "defg" fits in 27 while "abcd-" does not.
        for(size_t k = 0; k < word.size(); ++k) {
            std::string candidate = piece + word[k];
            if(k + 1 < word.size())
                candidate += '-';
            if(boxWidth(font, candidate) > maxWidth) {
                // For "abcdef" in 20, "ab-" is just 20 and "abc-" 27, so "ab-" is closed and 'c'
                // opens the next piece. If not even one byte and its hyphen fit, the piece is
                // still empty and a lone hyphen comes out; the byte is added anyway, so the loop
                // moves on.
                pieces.push_back(piece + '-');
                piece.clear();
            }
            piece += word[k];
        }
        pieces.push_back(piece);
    }

    std::string out, line;
    for(const std::string& piece : pieces) {
        // The line already ends in a blank, so this measures exactly what would stand on it. A
        // first piece is taken however wide it is. With a line feed inside, the box gives the
        // widest part: "ab\ncd ef" measures 32.
        if(!line.empty() && boxWidth(font, line + piece) > maxWidth) {
            // The blank at the break gives way to the line feed.
            out += line.substr(0, line.size() - 1) + "\n";
            line.clear();
        }
        line += piece + " ";
    }
    out += line;
    // Takes off the blank put after the last piece, and no more, so a text that ends in a blank
    // keeps its own.
    out.pop_back();
    return out;
}

TEST_F(FontFilesTest, WrappingBreaksAtBlanksAndHyphenatesWordsTooWideForALine)
{
    // Glyphs 6 wide and 7 apart, blanks 4 wide.
    const BitmapFontPtr font = importFont(
        "wrap", fullSheet(), "glyph-size: 8 10\nheight: 8\nfixed-glyph-width: 6\nspacing: 1 0\nspace-width: 4");
    ASSERT_TRUE(font);
    struct Case {
        const char* text;
        int width;
        const char* wrapped;
    };
    // "ab cd" is 13 + 1 + 4 + 1 + 13 = 32 wide: it fits in 32 and breaks in 31.
    const Case cases[] = {
        {"", 20, ""},
        {"ab cd", 32, "ab cd"},
        {"ab cd", 31, "ab\ncd"},
        {"ab cd ef", 20, "ab\ncd\nef"},
        {"abcdef", 20, "ab-\ncd-\nef"},
        {"abcdefg", 27, "abc-\ndefg"},
        {"x abcdef", 20, "x\nab-\ncd-\nef"},
        {"a  b", 100, "a  b"},
        {" a", 100, " a"},
        {"a ", 100, "a "},
        {"ab\ncd ef", 27, "ab\ncd\nef"},
        {"ab\ncd ef", 32, "ab\ncd ef"},
        {"\xE9\xE9\xE9 \xE9", 20, "\xE9\xE9\xE9\n\xE9"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text '" << c.text << "' in " << c.width);
        EXPECT_EQ(font->wrapText(c.text, c.width), c.wrapped);
        // Holds the reference to the same table, so that the random comparison below rests on a
        // checked rule.
        EXPECT_EQ(plainWrap(*font, c.text, c.width), c.wrapped);
    }

    // Random texts of words, blanks, line feeds and high bytes wrap as the whole-line measure says.
    std::mt19937 random(7);
    const std::string alphabet = "abc  \n\xE9\t";
    for(int round = 0; round < 300; ++round) {
        std::string text;
        const int length = int(random() % 40);
        for(int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        // Widths from 0 to 59 include ones narrower than a single glyph, where lone hyphens
        // appear.
        const int width = int(random() % 60);
        SCOPED_TRACE(testing::Message() << "text '" << text << "' in " << width);
        ASSERT_EQ(font->wrapText(text, width), plainWrap(*font, text, width));
    }
}

TEST_F(FontFilesTest, SpacingsAndHeightsAtTheEndsOfTheIntRangeMeasureWithoutWrapping)
{
    // One row of 1 x 1 cells, so that a glyph height of any int still fits the texture's coordinates.
    const GlyphSheet sheet(Size(1, 1), 224, 1);
    // Three blanks of 1000000000 pass INT_MAX together, though none does alone. The second line
    // brings the line spacing into the height.
    const std::string kText = "a   b\ncd";
    struct Case {
        const char* lines;
        Size measured;
    };
    // Sums past the int range stop at its ends. With the smallest spacing the widest line is "cd",
    // which has one gap: 1 + INT_MIN + 1 = INT_MIN + 2. "a   b" has four gaps and falls lower.
    const Case cases[] = {
        {"glyph-size: 1 1\nheight: 2147483647\nspacing: 2147483647 2147483647", Size(INT_MAX, INT_MAX)},
        {"glyph-size: 1 1\nheight: 5\nspacing: 2147483647 2147483647\ny-offset: 2147483647", Size(INT_MAX, INT_MAX)},
        {"glyph-size: 1 1\nheight: 5\nspacing: -2147483648 -2147483648\ny-offset: -2147483648",
         Size(INT_MIN + 2, INT_MIN)},
        {"glyph-size: 1 1\nheight: 5\nspace-width: 1000000000\nspacing: 1 0", Size(INT_MAX, 10)},
    };
    // The quads' corners are floats, exact only in the small rectangle; the others must lay out without wrapping.
    const Rect screens[] = {Rect(0, 0, 100, 100), Rect(Point(INT_MIN, INT_MIN), Point(INT_MAX, INT_MAX)),
                            Rect(Point(INT_MAX - 10, INT_MAX - 10), Point(INT_MAX, INT_MAX))};
    const Fw::AlignmentFlag aligns[] = {Fw::AlignTopLeft, Fw::AlignCenter, Fw::AlignBottomRight};
    for(const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const BitmapFontPtr font = importFont("extreme", sheet, c.lines);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->measureText(kText), c.measured);
        for(Fw::AlignmentFlag align : aligns) {
            Size box;
            font->computeGlyphPositions(kText, align, &box);
            EXPECT_EQ(box, c.measured);
            for(const Rect& screen : screens) {
                CoordinateBuffer buffer;
                font->layoutTextInRect(buffer, kText, screen, align);
                if(screen == screens[0]) {
                    for(const Quad& q : quads(buffer))
                        EXPECT_TRUE(screen.contains(q.dest)) << q.dest;
                }
            }
        }
        // In 100 the huge spacing makes even "ab" too wide and forces hyphens. No int is greater
        // than INT_MAX, so in that width nothing breaks.
        for(int width : {100, INT_MAX})
            EXPECT_EQ(font->wrapText("ab cd", width), plainWrap(*font, "ab cd", width)) << "in " << width;
    }
}

TEST_F(FontFilesTest, DrawnGlyphsShowTheirPixelsHighBytesIncluded)
{
    GlyphSheet sheet = fullSheet();
    sheet.glyph('A', 5, 8);
    sheet.glyph(0xE9, 3, 8, kRed);
    const BitmapFontPtr font = importFont("draw", sheet, "glyph-size: 8 10\nheight: 8\nspacing: 1 0");
    ASSERT_TRUE(font);

    // Both engines must give the same pixels, so the target is cleared and the colour set anew for
    // each.
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
        clearTo(kBlack);
        g_painter->setColor(Color::white);
        // 'A' covers x 50..54, a blank column, then the glyph of byte 0xE9 at 56..58.
        font->drawText("A\xE9", Rect(50, 40, 100, 30), Fw::AlignTopLeft);
        EXPECT_EQ(pixel(52, 44), kWhite);
        EXPECT_EQ(pixel(57, 44), kRed);
        EXPECT_EQ(pixel(55, 44), kBlack);
        EXPECT_EQ(pixel(52, 49), kBlack) << "below the glyph height";
        EXPECT_EQ(pixel(61, 44), kBlack);
    }
}

} // namespace
