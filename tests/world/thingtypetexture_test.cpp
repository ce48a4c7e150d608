// Phase pictures composed from the sprite file and checked pixel by pixel; drawing them on the real window; export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/painter.h"
#include "markup/qvmlnode.h"
#include "support/command.h"
#include "support/datbuilder.h"
#include "support/graphicsfixture.h"
#include "support/sprbuilder.h"
#include "support/worldfixture.h"
#include "world/spritemanager.h"
#include "world/thingtype.h"

using namespace qvtest;

namespace {

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255},
    kWhite{255, 255, 255, 255}, kGrey{90, 90, 90, 255}, kBlack{0, 0, 0, 255}, kNone{0, 0, 0, 0};

// A picture of one colour inside [x0, x1) x [y0, y1), transparent elsewhere.
SprPicture block(Rgba c, int x0 = 0, int y0 = 0, int x1 = 32, int y1 = 32)
{
    // 4096 bytes are 32 x 32 pixels of four bytes each. Starting from zero leaves the pixels
    // outside the block with alpha 0, so only the loop below makes a pixel opaque.
    SprPicture p(4096, 0);
    for(int y = y0; y < y1; ++y)
        for(int x = x0; x < x1; ++x) {
            // Pixels run row by row: (20, 16) starts at byte (16 * 32 + 20) * 4 = 2128. Nothing
            // checks the bounds, so callers must keep x1 and y1 at 32 or less.
            uint8_t* px = &p[(y * 32 + x) * 4];
            px[0] = uint8_t(c.r);
            px[1] = uint8_t(c.g);
            px[2] = uint8_t(c.b);
            // The alpha of c is ignored; a pixel inside the block is opaque whatever colour is
            // passed.
            px[3] = 255;
        }
    return p;
}

// Four quadrants: red top-left, green top-right, blue bottom-left, grey bottom-right.
SprPicture maskQuadrants()
{
    SprPicture p = block(kRed, 0, 0, 16, 16);
    const SprPicture g = block(kGreen, 16, 0, 32, 16), b = block(kBlue, 0, 16, 16, 32),
                     k = block(kGrey, 16, 16, 32, 32);
    // Steps one pixel at a time and copies a source pixel only where its alpha is not 0, so the
    // transparent part of one quadrant cannot erase another. The quadrants do not overlap, so the
    // order of g, b and k makes no difference.
    for(size_t i = 0; i < p.size(); i += 4)
        for(const SprPicture* q : {&g, &b, &k})
            if((*q)[i + 3])
                std::copy(q->begin() + long(i), q->begin() + long(i) + 4, p.begin() + long(i));
    return p;
}

// Neither a null image nor a coordinate outside the picture is checked, so the tests assert the
// image before they read from it.
Rgba at(const ImagePtr& image, int x, int y)
{
    const uint8_t* p = image->getPixelData() + (size_t(y) * image->getWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Writes the entry to bytes and parses them back, so the tests work on a type read from the file
// format and not on fields set by hand. The category goes to both the writer and the reader, which
// must agree on whether the entry is a creature.
ThingTypePtr readType(DatEntry entry, ThingCategory category = ThingCategoryItem)
{
    DatFormat format;
    const std::string bytes = datEntryBytes(entry, format, category == ThingCategoryCreature);
    ThingTypePtr type(new ThingType);
    type->unserialize(100, category, memoryStream(bytes));
    return type;
}

// The length of the sprite list is not checked against width * height * layers * phases; the
// caller has to count. realSize follows the longer side, so 2 x 1 cells give 64.
DatEntry entryOf(int width, int height, int layers, std::vector<uint32_t> sprites, int phases = 1)
{
    DatEntry entry;
    DatGroup& g = entry.group();
    g.width = width;
    g.height = height;
    g.realSize = 32 * std::max(width, height);
    g.layers = layers;
    g.phases = phases;
    g.sprites = std::move(sprites);
    return entry;
}

// Sprites: 1 red, 2 green, 3 blue, 4 yellow, 5 empty, 6 a green top half, 7 the mask quadrants,
// 8 grey, 9 a green 10 x 8 block at (20, 16).
std::string spriteFile()
{
    // Sprite ids follow the order of these calls, and the empty picture uses up number 5. Append
    // new sprites at the end: one inserted earlier would shift the ids that the tests pass to
    // entryOf.
    SprBuilder spr(0x5A17C0DE, true, false);
    spr.add(block(kRed));
    spr.add(block(kGreen));
    spr.add(block(kBlue));
    spr.add(block(kYellow));
    spr.addEmpty();
    spr.add(block(kGreen, 0, 0, 32, 16));
    spr.add(maskQuadrants());
    spr.add(block(kGrey));
    spr.add(block(kGreen, 20, 16, 30, 24));
    return spr.bytes();
}

// The sprites sit in the global g_sprites, so each test loads them anew and unloads them before
// the base fixture's teardown.
class PhasePictureTest : public WorldFilesTest {
protected:
    void SetUp() override
    {
        WorldFilesTest::SetUp();
        write("things.spr", spriteFile());
        ASSERT_TRUE(g_sprites.loadSpr("things"));
    }
    void TearDown() override
    {
        g_sprites.unload();
        WorldFilesTest::TearDown();
    }
};

} // namespace

TEST_F(PhasePictureTest, CellZeroLandsBottomRight)
{
    // The list runs along w first, then h: sprite 1 is (w 0, h 0), 2 is (1, 0), 3 is (0, 1) and 4
    // is (1, 1).
    ThingTypePtr type = readType(entryOf(2, 2, 1, {1, 2, 3, 4}));
    const ThingType::PhasePicture picture = type->composePhase(0);
    ASSERT_TRUE(picture.image);
    EXPECT_EQ(picture.image->getSize(), Size(64, 64));
    // Cells are numbered from the bottom right: w to the left, h upwards.
    for(int y : {0, 31})
        for(int x : {0, 31}) {
            // Offsets 0 and 31 are the outermost pixels of a cell, so a cell placed one pixel off
            // would be noticed.
            EXPECT_EQ(at(picture.image, 32 + x, 32 + y), kRed);
            EXPECT_EQ(at(picture.image, x, 32 + y), kGreen);
            EXPECT_EQ(at(picture.image, 32 + x, y), kBlue);
            EXPECT_EQ(at(picture.image, x, y), kYellow);
        }
    // All four cells are opaque to their edges, so trimming takes nothing off and the offset stays
    // zero.
    EXPECT_EQ(picture.frameRects[0], Rect(0, 0, 64, 64));
    EXPECT_EQ(picture.offsets[0], Point(0, 0));
}

TEST_F(PhasePictureTest, ItemLayersShareOneFrameLayerOneOnTop)
{
    // Sprite 1 is layer 0 and sprite 6 layer 1. The green half covers rows 0 to 15, which is why
    // the colour changes between y 15 and y 16 below.
    ThingTypePtr type = readType(entryOf(1, 1, 2, {1, 6}));
    const ThingType::PhasePicture picture = type->composePhase(0);
    ASSERT_TRUE(picture.image);
    EXPECT_EQ(picture.frameRects.size(), 1u);
    EXPECT_EQ(at(picture.image, 5, 5), kGreen);
    EXPECT_EQ(at(picture.image, 5, 15), kGreen);
    EXPECT_EQ(at(picture.image, 5, 16), kRed);
    EXPECT_EQ(at(picture.image, 31, 31), kRed);
}

TEST_F(PhasePictureTest, CreatureMasksComeFromSpriteLayerOne)
{
    // Sprite 8 is the plain grey base layer, sprite 7 the mask layer. Frame 0 shows the base;
    // frames 1 to 4 are all derived from the one mask sprite.
    ThingTypePtr type = readType(entryOf(1, 1, 2, {8, 7}), ThingCategoryCreature);
    const ThingType::PhasePicture picture = type->composePhase(0);
    ASSERT_TRUE(picture.image);
    // Five frames of one cell: 2 x 4 cells; frame l at column l mod 2, row l div 2.
    ASSERT_EQ(picture.image->getSize(), Size(64, 128));
    ASSERT_EQ(picture.originRects.size(), 5u);
    // Turns a pixel inside a frame into one of the whole picture: frame 3 is column 1, row 1, so
    // its (4, 4) is read at (36, 36).
    auto frame = [&](int l, int x, int y) { return at(picture.image, (l % 2) * 32 + x, (l / 2) * 32 + y); };
    EXPECT_EQ(frame(0, 4, 4), kGrey);
    EXPECT_EQ(frame(0, 28, 28), kGrey);
    struct Quadrant {
        int x, y;
    };
    // Mask l picks red, green, blue, yellow; sprite 7 has no yellow, and grey matches nothing.
    const Quadrant quadrants[] = {{4, 4}, {20, 4}, {4, 20}, {20, 20}};
    for(int l = 1; l <= 4; ++l)
        for(int q = 0; q < 4; ++q)
            EXPECT_EQ(frame(l, quadrants[q].x, quadrants[q].y), q == l - 1 && l < 4 ? kWhite : kNone)
                << "mask " << l << " quadrant " << q;
    // frameRects are in picture coordinates, offsets relative to the frame. Frame 1 begins at (32,
    // 0) and red fills its top-left quarter; in frame 2 green begins 16 pixels in from the frame's
    // left edge.
    EXPECT_EQ(picture.frameRects[1], Rect(32, 0, 16, 16));
    EXPECT_EQ(picture.offsets[2], Point(16, 0));
    // The yellow mask found nothing: frame 4, at (0, 64), keeps the inverted rectangle.
    const Rect& empty = picture.frameRects[4];
    // Left and top lie on the frame's last pixel, 0 + 31 and 64 + 31, while right and bottom lie
    // on its first, 0 and 64. Code that uses such a rectangle must expect left to be greater than
    // right.
    EXPECT_EQ(empty.left(), 31);
    EXPECT_EQ(empty.top(), 95);
    EXPECT_EQ(empty.right(), 0);
    EXPECT_EQ(empty.bottom(), 64);

    // One layer: no masks.
    ThingTypePtr plain = readType(entryOf(1, 1, 1, {7}), ThingCategoryCreature);
    // Sprite 7 is now the base layer, so its mask colours are plain picture content and only one
    // frame results.
    EXPECT_EQ(plain->composePhase(0).originRects.size(), 1u);
}

TEST_F(PhasePictureTest, EmptyFrameKeepsItsInvertedRectangle)
{
    // Sprite 5 is the empty one, so both cells of the 64 x 32 frame lack a single opaque pixel.
    ThingTypePtr type = readType(entryOf(2, 1, 1, {5, 5}));
    const ThingType::PhasePicture picture = type->composePhase(0);
    ASSERT_TRUE(picture.image);
    const Rect& r = picture.frameRects[0];
    EXPECT_EQ(r.left(), 63);
    EXPECT_EQ(r.top(), 31);
    EXPECT_EQ(r.right(), 0);
    EXPECT_EQ(r.bottom(), 0);
    // The offset is taken from the inverted left and top, while the origin rectangle still spans
    // the whole frame.
    EXPECT_EQ(picture.offsets[0], Point(63, 31));
    EXPECT_EQ(picture.originRects[0], Rect(0, 0, 64, 32));

    ThingTypePtr trimmed = readType(entryOf(1, 1, 1, {9}));
    // The counterpart with something to trim. From here to the end of the test, block names this
    // picture and hides the helper function of the same name.
    const ThingType::PhasePicture block = trimmed->composePhase(0);
    EXPECT_EQ(block.frameRects[0], Rect(20, 16, 10, 8));
    EXPECT_EQ(block.offsets[0], Point(20, 16));
}

TEST_F(PhasePictureTest, SpriteIndexPastTheListIsAnEmptyCell)
{
    // Two groups of unequal size: the last one's geometry over both groups' phases points past the list.
    DatEntry entry;
    // Group 0 keeps its default single cell with one sprite, group 1 has 2 x 1 cells with two.
    // That makes three sprites and two phases, but 2 x 1 cells over two phases would need four
    // sprites.
    entry.groups.resize(2);
    entry.groups[0].sprites = {1};
    entry.groups[1].width = 2;
    entry.groups[1].height = 1;
    entry.groups[1].realSize = 64;
    entry.groups[1].sprites = {2, 3};
    ThingTypePtr type = readType(entry, ThingCategoryCreature);
    ASSERT_EQ(type->getAnimationPhases(), 2);
    ASSERT_EQ(type->getSprites().size(), 3u);
    // Phase 1 starts at index 1 * 2 = 2, so its two cells ask for indexes 2 and 3 of a list that
    // ends at 2.
    const ThingType::PhasePicture phase1 = type->composePhase(1);
    ASSERT_TRUE(phase1.image);
    // Index 2 (sprite 3, the blue) is the cell w 0; index 3 lies past the list.
    EXPECT_EQ(at(phase1.image, 40, 10), kBlue);
    EXPECT_EQ(at(phase1.image, 10, 10), kNone);
}

TEST_F(PhasePictureTest, OutsideIndexesAnswerNothing)
{
    ThingTypePtr type = readType(entryOf(1, 1, 1, {1}));
    // The type has a single phase, so 1 is the first index past the end and -1 the first before
    // the start.
    EXPECT_FALSE(type->composePhase(1).image);
    EXPECT_FALSE(type->composePhase(-1).image);
    EXPECT_FALSE(type->getTexture(1));
    // Each call moves one argument out of range and leaves the others at 0, so a missing check on
    // that argument cannot hide behind another.
    EXPECT_EQ(type->getExactSize(1, 0, 0, 0, 0), 0);
    EXPECT_EQ(type->getExactSize(0, 1, 0, 0, 0), 0);
    EXPECT_EQ(type->getExactSize(0, 0, 0, 0, 1), 0);
    EXPECT_EQ(type->getExactSize(0, 0, 0, -1, 0), 0);
}

TEST_F(PhasePictureTest, CustomImageFallsBackAndStaysInsideItsPicture)
{
    ThingTypePtr type = readType(entryOf(2, 2, 1, {1, 2, 3, 4}));
    write("small.png", pngBytes(solidImage(Size(16, 16), kBlue)));
    // A picture that does not load leaves the sprites.
    QVMLNodePtr missing = QVMLNode::create("100");
    // No file of this name is written. The type still reports the name, yet composes its picture
    // from the sprites, so (40, 40) lies in the red bottom-right cell.
    missing->addChild(QVMLNode::create("image", "missing.png"));
    type->unserializeQvml(missing);
    EXPECT_EQ(type->getCustomImage(), "missing.png");
    ThingType::PhasePicture picture = type->composePhase(0);
    ASSERT_TRUE(picture.image);
    EXPECT_EQ(at(picture.image, 40, 40), kRed);

    // A smaller picture: the frame reaches past it, the trim scan does not.
    QVMLNodePtr small = QVMLNode::create("100");
    small->addChild(QVMLNode::create("image", "small.png"));
    // The same type is read a second time, and the new image replaces the missing one.
    type->unserializeQvml(small);
    picture = type->composePhase(0);
    ASSERT_TRUE(picture.image);
    // The picture keeps its own size although the type's frame is 64 x 64; the frame rectangle
    // must end at the picture's edge, as scanning further would read past its pixels.
    EXPECT_EQ(picture.image->getSize(), Size(16, 16));
    EXPECT_EQ(picture.frameRects[0], Rect(0, 0, 16, 16));
}

TEST_F(PhasePictureTest, ExportedPictureReadsBackWithImageMagick)
{
    // 2 x 1 cells, two phases: phase 0 red (w 0) and green (w 1), phase 1 blue and yellow.
    ThingTypePtr type = readType(entryOf(2, 1, 1, {1, 2, 3, 4}, 2));
    // Phases are stacked downwards, each 64 x 32. Sprite index is phase * 2 + w, so (10, 40) is
    // phase 1, w 1: index 3, the yellow sprite 4.
    type->exportImage("export.png");
    const std::string path = (dir.path / "export.png").string();
    int status = -1;
    // Needs the ImageMagick commands on the machine. An outside decoder reads the file, so a
    // mistake shared by the program's own writer and reader would still show.
    EXPECT_EQ(readCommand("identify -format '%w %h' '" + path + "'", &status), "64 64");
    EXPECT_EQ(status, 0);
    const std::string rgba = readCommand("convert '" + path + "' -depth 8 rgba:-", &status);
    ASSERT_EQ(status, 0);
    // pixelAt indexes the buffer without a check, so a wrong length has to stop the test here.
    ASSERT_EQ(rgba.size(), 64u * 64u * 4u);
    auto pixelAt = [&](int x, int y) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(rgba.data()) + (y * 64 + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixelAt(40, 10), kRed);
    EXPECT_EQ(pixelAt(10, 10), kGreen);
    EXPECT_EQ(pixelAt(40, 40), kBlue);
    EXPECT_EQ(pixelAt(10, 40), kYellow);
}

TEST_F(PhasePictureTest, ExportRefusesPicturesAboveTheLimit)
{
    // 255 x 16 cells wide: 130,560 pixels.
    DatEntry entry = entryOf(255, 1, 16, {});
    // One sprite id for each of the 255 * 16 = 4080 cells. The layers lie side by side, so the
    // width is 4080 * 32 = 130,560.
    entry.group().sprites.assign(255 * 16, 1);
    ThingTypePtr type = readType(entry);
    EXPECT_THROW(type->exportImage("wide.png"), stdext::exception);
    // The refusal must come before anything is written to the file.
    EXPECT_EQ(read("wide.png"), "");
}

namespace {

// Needs a real window. Teardown undoes the setup in reverse: sprites first, then Lua, then the
// graphics of the base fixture.
class ThingTypeDrawTest : public TextureFilesTest {
protected:
    void SetUp() override
    {
        TextureFilesTest::SetUp();
        g_lua.init();
        useClientVersion(1098);
        writeFile(files.path / "things.spr", spriteFile());
        ASSERT_TRUE(g_sprites.loadSpr("things"));
    }
    void TearDown() override
    {
        g_sprites.unload();
        g_lua.terminate();
        TextureFilesTest::TearDown();
    }
};

} // namespace

TEST_F(ThingTypeDrawTest, BothPaintersAtScaleOneAndTwo)
{
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
        // Textures belong to the painter's context state: a fresh type per engine.
        ThingTypePtr square = readType(entryOf(2, 2, 1, {1, 2, 3, 4}));
        ThingTypePtr small = readType(entryOf(1, 1, 1, {9}));
        clearTo(kBlack);
        g_painter->setColor(Color::white);

        // Scale 1: the trimmed block, placed by its offset.
        small->draw(Point(100, 100), 1.0f, 0, 0, 0, 0, 0);
        // The block covers x 20 to 29 and y 16 to 23 of its sprite, so it lands on 120..129 by
        // 116..123. The black probes sit one pixel outside.
        EXPECT_TRUE(near(pixel(120, 116), kGreen, 2)) << pixel(120, 116);
        EXPECT_TRUE(near(pixel(129, 123), kGreen, 2)) << pixel(129, 123);
        EXPECT_EQ(pixel(119, 116), kBlack);
        EXPECT_EQ(pixel(130, 123), kBlack);
        EXPECT_EQ(pixel(120, 124), kBlack);

        // A 2 x 2 type reaches up and left of its point; cell (0, 0) covers the point.
        square->draw(Point(200, 200), 1.0f, 0, 0, 0, 0, 0);
        // The cell at the point covers 200..231 and the type reaches 32 further left and up, to
        // 168; 167 and 232 are the first pixels outside.
        EXPECT_TRUE(near(pixel(215, 215), kRed, 2));
        EXPECT_TRUE(near(pixel(185, 215), kGreen, 2));
        EXPECT_TRUE(near(pixel(215, 185), kBlue, 2));
        EXPECT_TRUE(near(pixel(185, 185), kYellow, 2));
        EXPECT_EQ(pixel(167, 185), kBlack);
        EXPECT_EQ(pixel(232, 215), kBlack);

        // Scale 2: the whole frame, no offset.
        small->draw(Point(400, 100), 2.0f, 0, 0, 0, 0, 0);
        // Doubled, the block spans x 440..459 and y 132..147. The probes stay four pixels off its
        // edges and the tolerance is wider, which leaves room for blending when the texture is
        // scaled.
        EXPECT_TRUE(near(pixel(450, 140), kGreen, 8)) << pixel(450, 140);
        EXPECT_EQ(pixel(436, 140), kBlack);
        EXPECT_EQ(pixel(463, 140), kBlack);
        square->draw(Point(250, 350), 2.0f, 0, 0, 0, 0, 0);
        // Each cell is now 64 wide: the one at the point covers 250..313 by 350..413, and the
        // others reach left to 186 and up to 286.
        EXPECT_TRUE(near(pixel(280, 380), kRed, 8));
        EXPECT_TRUE(near(pixel(220, 380), kGreen, 8));
        EXPECT_TRUE(near(pixel(280, 320), kBlue, 8));
        EXPECT_TRUE(near(pixel(220, 320), kYellow, 8));
        EXPECT_EQ(pixel(184, 320), kBlack);
        EXPECT_EQ(pixel(280, 415), kBlack);

        // The size runs from the trimmed offset to the end of the full frame, not over the 10 x 8
        // block alone: 32 - 20 = 12 and 32 - 16 = 16. With offset 0 the square keeps its full 64.
        EXPECT_EQ(small->getExactSize(0, 0, 0, 0, 0), 16) << "the larger of 32 - 20 across and 32 - 16 down";
        EXPECT_EQ(square->getExactSize(0, 0, 0, 0, 0), 64);
    }
}
