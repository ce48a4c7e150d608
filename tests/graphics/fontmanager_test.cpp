// The font registry: imports from descriptors, refusals, re-imports, the default font and lookups by name.
#include "graphics/fontmanager.h"

#include "graphics/bitmapfont.h"
#include "graphics/fontfiles.h"
#include "graphics/texture.h"

namespace {

using qvtest::FontFilesTest;
using qvtest::GlyphSheet;
using qvtest::logged;

// The 8 by 10 cell is the glyph-size that the working descriptors below declare, so picture and
// descriptor agree unless a case sets out to break that.
GlyphSheet sheet()
{
    return GlyphSheet(Size(8, 10), 16, 14);
}

// A font descriptor under fonts/, its texture beside it.
void writeFont(const qvtest::TempDir& files, const std::string& file, const std::string& name, const std::string& lines)
{
    // The picture is written again with the same contents on each call, so any number of
    // descriptors can share it. The file name and the font name are separate arguments because the
    // lookup and re-import tests need them to differ.
    files.write("fonts/glyphs.png", sheet().png());
    files.write("fonts/" + file + ".qvfont", qvtest::fontDescriptor(name, "glyphs.png", lines));
}

TEST_F(FontFilesTest, TheDefaultIsAnEmptyFontUntilADescriptorAsksForIt)
{
    // A registry of this test's own, not g_fonts, so clearing and terminating it below leaves the
    // shared one alone. The steps build on each other: each default checked is what the step
    // before left behind.
    FontManager fonts;
    const BitmapFontPtr empty = fonts.getDefaultFont();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getName(), "emptyfont");
    EXPECT_FALSE(empty->getTexture());
    EXPECT_FALSE(fonts.fontExists("emptyfont")) << "the empty font is not in the list";

    // The four descriptors differ only in their default line: absent, true, false and the empty
    // value "~". Only "chosen" may take over the default. "plain" comes before it, to show that
    // the empty font stays, and the other two after it, to show that they don't displace it.
    writeFont(files, "plain", "plain", "glyph-size: 8 10\nheight: 8");
    writeFont(files, "chosen", "chosen", "glyph-size: 8 10\nheight: 8\ndefault: true");
    writeFont(files, "declined", "declined", "glyph-size: 8 10\nheight: 8\ndefault: false");
    writeFont(files, "unset", "unset", "glyph-size: 8 10\nheight: 8\ndefault: ~");
    ASSERT_TRUE(fonts.importFont("/fonts/plain"));
    EXPECT_EQ(fonts.getDefaultFont(), empty);
    // The import works with the extension written out as well as without it, as in the other
    // calls.
    ASSERT_TRUE(fonts.importFont("/fonts/chosen.qvfont"));
    EXPECT_EQ(fonts.getDefaultFont()->getName(), "chosen");
    ASSERT_TRUE(fonts.importFont("/fonts/declined"));
    ASSERT_TRUE(fonts.importFont("/fonts/unset"));
    EXPECT_EQ(fonts.getDefaultFont()->getName(), "chosen");
    EXPECT_TRUE(fonts.getDefaultFont()->getTexture());

    fonts.setDefaultFont("plain");
    EXPECT_EQ(fonts.getDefaultFont()->getName(), "plain");
    fonts.setDefaultFont("nowhere");
    EXPECT_TRUE(logged("font 'nowhere' not found"));
    EXPECT_EQ(fonts.getDefaultFont()->getName(), "plain") << "an unknown name keeps the default";

    fonts.clearFonts();
    EXPECT_FALSE(fonts.fontExists("plain"));
    EXPECT_EQ(fonts.getDefaultFont()->getName(), "emptyfont");
    // The comparison means something because the test still holds the first empty font: while that
    // one is alive, a new object can't have its address.
    EXPECT_NE(fonts.getDefaultFont(), empty) << "a new empty font";
    // An empty font is already in place as the default, so importing an ordinary font doesn't
    // replace it. After terminate() there is nothing in place, and the same kind of import has the
    // other result.
    ASSERT_TRUE(fonts.importFont("/fonts/plain"));
    EXPECT_EQ(fonts.getDefaultFont()->getName(), "emptyfont");

    // Only once the registry has shut down is there no default, and the next import becomes it.
    fonts.terminate();
    EXPECT_FALSE(fonts.getDefaultFont());
    EXPECT_FALSE(fonts.fontExists("plain"));
    // Even a descriptor with "default: false" becomes the default here. With no default at all,
    // the first import fills the gap whatever its own setting says.
    ASSERT_TRUE(fonts.importFont("/fonts/declined"));
    EXPECT_EQ(fonts.getDefaultFont()->getName(), "declined");
}

TEST_F(FontFilesTest, LookupsByNameFallBackToTheDefault)
{
    writeFont(files, "a", "first", "glyph-size: 8 10\nheight: 8");
    ASSERT_TRUE(g_fonts.importFont("/fonts/a"));
    EXPECT_TRUE(g_fonts.fontExists("first"));
    EXPECT_FALSE(g_fonts.fontExists("a")) << "fonts go by the name inside, not the file name";
    EXPECT_EQ(g_fonts.getFont("first")->getName(), "first");

    // A failed lookup hands back the default font object itself, so a caller gets something to
    // draw with rather than null. The log line is the only sign that the name was wrong.
    EXPECT_EQ(g_fonts.getFont("second"), g_fonts.getDefaultFont());
    EXPECT_TRUE(logged("font 'second' not found"));
}

TEST_F(FontFilesTest, AReImportReplacesTheFontOnlyWhenTheNewOneLoads)
{
    // All four files carry the inner name "shared", so each import aims at the same entry. The
    // glyph width, 3 in v1 and 5 in v2, tells which one is loaded. Both failing files also name a
    // default, so a registry that changed its default before the load had succeeded would be
    // caught.
    writeFont(files, "v1", "shared", "glyph-size: 8 10\nheight: 8\nfixed-glyph-width: 3");
    writeFont(files, "v2", "shared", "glyph-size: 8 10\nheight: 8\nfixed-glyph-width: 5\ndefault: true");
    writeFont(files, "broken", "shared", "glyph-size: 0 10\nheight: 8\ndefault: true");
    writeFont(files, "baddefault", "shared", "glyph-size: 8 10\nheight: 8\ndefault: maybe");

    ASSERT_TRUE(g_fonts.importFont("/fonts/v1"));
    // Held for the whole test: it is the identity that the failed imports must preserve, and later
    // the proof that replacing the entry doesn't alter a font somebody still uses.
    const BitmapFontPtr first = g_fonts.getFont("shared");
    EXPECT_EQ(first->getGlyphsSize()['a'].width(), 3);

    for(const char* file : {"/fonts/broken", "/fonts/baddefault"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(g_fonts.importFont(file));
        EXPECT_EQ(g_fonts.getFont("shared"), first) << "the old font stays";
        EXPECT_EQ(g_fonts.getDefaultFont()->getName(), "emptyfont");
    }

    ASSERT_TRUE(g_fonts.importFont("/fonts/v2"));
    const BitmapFontPtr second = g_fonts.getFont("shared");
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getGlyphsSize()['a'].width(), 5);
    EXPECT_EQ(g_fonts.getDefaultFont(), second);
    EXPECT_EQ(first->getGlyphsSize()['a'].width(), 3) << "a holder keeps the old font whole";
}

TEST_F(FontFilesTest, ADescriptorThatCannotMakeAUsableFontIsRefusedWithItsReason)
{
    files.write("fonts/narrow.png", GlyphSheet(Size(4, 10), 1, 1).png());
    // A case pairs the descriptor lines with a fragment that must occur in the logged error, not
    // with the whole message.
    struct Case {
        const char* lines;
        const char* reason;
    };
    // The last three cases use the largest int, 2147483647. A second row starting at y 10 with
    // that height would end past the range. With first-glyph 31 the space, character 32, falls in
    // the second cell, so its rectangle starts at x 8 and adding the width overflows.
    const Case cases[] = {
        {"glyph-size: 0 10\nheight: 8", "glyph width must be greater than 0"},
        {"glyph-size: -8 10\nheight: 8", "glyph width must be greater than 0"},
        {"glyph-size: 8 10\nheight: 8\nfixed-glyph-width: 0", "glyph width must be greater than 0"},
        {"glyph-size: 8 -1\nheight: 8", "glyph sizes cannot be negative"},
        {"glyph-size: 8 10\nheight: -1", "glyph sizes cannot be negative"},
        {"glyph-size: 8 10\nheight: 8\nspace-width: -2", "glyph sizes cannot be negative"},
        {"glyph-size: 8 10\nheight: 8\nfirst-glyph: 256", "first glyph 256 is not within 0..255"},
        {"glyph-size: 8 10\nheight: 8\nfirst-glyph: -1", "first glyph -1 is not within 0..255"},
        {"glyph-size: 8 10", "height"},
        {"glyph-size: 8 10\nheight: tall", "tall"},
        // Glyph rectangles past the int range: the rows below the first, and a space beside the first cell.
        {"glyph-size: 8 10\nheight: 2147483647",
         "the glyph grid of font texture '/fonts/glyphs.png' does not fit in int coordinates"},
        {"glyph-size: 8 10\nheight: 8\nspace-width: 2147483647\nfirst-glyph: 31",
         "the glyph grid of font texture '/fonts/glyphs.png' does not fit in int coordinates"},
        {"glyph-size: 8 10\nheight: 8\nfixed-glyph-width: 2147483647",
         "the glyph grid of font texture '/fonts/glyphs.png' does not fit in int coordinates"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // The same file is overwritten for each case. Since no case may register "bad", the check
        // at the end of the loop holds for every round and not just the first.
        writeFont(files, "bad", "bad", c.lines);
        EXPECT_FALSE(g_fonts.importFont("/fonts/bad"));
        const std::string line = qvtest::lastLogged();
        // rfind with position 0 can only match at the start, so a result of 0 means "begins with".
        // The path in the message has the extension although the import was asked for without it.
        EXPECT_EQ(line.rfind("ERROR: Unable to load font from file '/fonts/bad.qvfont': ", 0), 0u) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_FALSE(g_fonts.fontExists("bad"));
    }

    // The texture's own failures: a missing picture, and one narrower than a single cell.
    files.write("fonts/nopicture.qvfont",
                qvtest::fontDescriptor("nopicture", "missing.png", "glyph-size: 8 10\nheight: 8"));
    EXPECT_FALSE(g_fonts.importFont("/fonts/nopicture"));
    EXPECT_EQ(qvtest::lastLogged(),
              "ERROR: Unable to load font from file '/fonts/nopicture.qvfont': unable to load font "
              "texture '/fonts/missing.png'");
    // The picture is 4 pixels wide and the descriptor asks for cells of 8, so not even one column
    // fits.
    files.write("fonts/narrow.qvfont", qvtest::fontDescriptor("narrow", "narrow.png", "glyph-size: 8 10\nheight: 8"));
    EXPECT_FALSE(g_fonts.importFont("/fonts/narrow"));
    EXPECT_EQ(qvtest::lastLogged(), "ERROR: Unable to load font from file '/fonts/narrow.qvfont': font texture "
                                    "'/fonts/narrow.png' is narrower than one glyph");
    // A cell taller than its picture: its rows would lie far below it.
    files.write("fonts/dot.png", GlyphSheet(Size(1, 1), 1, 1).png());
    // The glyph width of 1 fits the 1 by 1 picture exactly. That gets the descriptor past the
    // width check, so the height is what refuses it.
    files.write("fonts/tall.qvfont", qvtest::fontDescriptor("tall", "dot.png", "glyph-size: 1 10000000\nheight: 8"));
    EXPECT_FALSE(g_fonts.importFont("/fonts/tall"));
    EXPECT_EQ(qvtest::lastLogged(), "ERROR: Unable to load font from file '/fonts/tall.qvfont': font texture "
                                    "'/fonts/dot.png' is shorter than one glyph");

    EXPECT_FALSE(g_fonts.importFont("/fonts/absent"));
    // Just the prefix is compared, as the rest of the message is the reason for failing to open
    // the file.
    EXPECT_EQ(qvtest::lastLogged().rfind("ERROR: Unable to load font from file '/fonts/absent.qvfont': ", 0), 0u);
    EXPECT_EQ(g_fonts.getDefaultFont()->getName(), "emptyfont");
}

TEST_F(FontFilesTest, TheGraphicsDeviceShutsTheRegistryDown)
{
    // "default: true" puts the font in both places the registry keeps it, the list and the
    // default, and the shutdown has to empty both.
    writeFont(files, "kept", "kept", "glyph-size: 8 10\nheight: 8\ndefault: true");
    ASSERT_TRUE(g_fonts.importFont("/fonts/kept"));
    g_graphics.terminate();
    EXPECT_FALSE(g_fonts.fontExists("kept"));
    EXPECT_FALSE(g_fonts.getDefaultFont());
    // The device is started again so that the test ends with it running, as it began.
    g_graphics.init();
}

} // namespace
