// The sprite file: decoding, hostile files and records, writing back, and the script suites' world file.
#include <gtest/gtest.h>

#include <string>

#include "core/resourcemanager.h"
#include "image/image.h"
#include "lua/luainterface.h"
#include "support/logcapture.h"
#include "support/sprbuilder.h"
#include "support/vfsfixture.h"
#include "world/gamefeatures.h"
#include "world/spritemanager.h"

namespace {

using qvtest::SprBuilder;
using qvtest::SprPicture;

// Each test builds a file with SprBuilder, writes it to m_dir and reads it through the global
// g_sprites. The format depends on two global features, which must match the builder's flags when
// the file is loaded.
class SpriteManagerTest : public qvtest::VfsFixture {
protected:
    void SetUp() override
    {
        VfsFixture::SetUp();
        // Makes m_dir a root of the virtual file system, so that "/sprites" finds the file written
        // there.
        ASSERT_TRUE(g_resources.addSearchPath(m_dir));
        g_lua.init();
        useFeatures(false, false);
    }
    void TearDown() override
    {
        // The manager and the features are global, so both are put back here; a test such as the
        // save without a file relies on nothing being loaded.
        g_sprites.unload();
        useFeatures(false, false);
        g_lua.terminate();
        VfsFixture::TearDown();
    }

    // Sets how the next file is read: the width of the sprite count in the header, and whether a
    // pixel has three bytes or four. Call it before load(), with the same values as the builder's.
    static void useFeatures(bool wideCount, bool alpha)
    {
        g_features.setFeature(Qvc::GameLargeSpriteIds, wideCount);
        g_features.setFeature(Qvc::GameSpriteAlpha, alpha);
    }

    // Overwrites the same file on each call. The path has no extension, so this also exercises the
    // loader adding ".spr".
    bool load(const SprBuilder& spr)
    {
        write("sprites.spr", spr.bytes());
        return g_sprites.loadSpr("/sprites");
    }
};

// Reads through the image without a check, so a test that may get a null sprite has to rule it out
// first. Callers compare with == inside EXPECT_TRUE, which keeps 4096 bytes out of a failure
// message.
SprPicture pixelsOf(const ImagePtr& image)
{
    return image->getPixels();
}

// Both count widths, with and without alpha: every picture comes back exactly.
TEST_F(SpriteManagerTest, DecodesEveryPictureUnderEachFormat)
{
    struct Case {
        bool wideCount, alpha;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wide " << c.wideCount << " alpha " << c.alpha);
        useFeatures(c.wideCount, c.alpha);
        SprBuilder spr(0x1234abcd, c.wideCount, c.alpha);
        std::vector<SprPicture> pictures;
        for(int seed = 0; seed < 6; ++seed) {
            pictures.push_back(qvtest::sprPicture(seed, c.alpha));
            spr.add(pictures.back());
        }
        // 32 x 32 pixels of four bytes, all 255: a picture with no transparent pixel at all. It
        // follows the six seeded ones and so becomes sprite 7.
        SprPicture opaque(4096, 255);
        pictures.push_back(opaque);
        spr.add(opaque);

        ASSERT_TRUE(load(spr));
        EXPECT_TRUE(g_sprites.isLoaded());
        EXPECT_EQ(g_sprites.getSprSignature(), 0x1234abcdu);
        EXPECT_EQ(g_sprites.getSpritesCount(), 7);
        // Sprite ids start at 1 while the vector starts at 0, hence pictures[id - 1].
        for(int id = 1; id <= 7; ++id) {
            ImagePtr image = g_sprites.getSpriteImage(id);
            ASSERT_TRUE(image) << id;
            EXPECT_EQ(image->getSize(), Size(32, 32));
            EXPECT_TRUE(pixelsOf(image) == pictures[id - 1]) << "sprite " << id;
        }
    }
}

// Without alpha the three bytes are a fully opaque pixel; with it the fourth byte is the alpha.
TEST_F(SpriteManagerTest, AlphaByteOnlyUnderItsFeature)
{
    // One run: a 16-bit count of transparent pixels, a 16-bit count of coloured ones, then the
    // colour bytes. Here one pixel is skipped and one is drawn.
    std::string run;
    SprBuilder::put16(run, 1);
    SprBuilder::put16(run, 1);
    run += "\x10\x20\x30\x40";
    for(bool alpha : {false, true}) {
        useFeatures(false, alpha);
        SprBuilder spr(1, false, alpha);
        // The two counts take four bytes, so seven bytes hold an RGB pixel and eight an RGBA one.
        spr.addRecord(run.substr(0, alpha ? 8 : 7));
        ASSERT_TRUE(load(spr));
        SprPicture pixels = pixelsOf(g_sprites.getSpriteImage(1));
        // Pixel 0 was skipped and stays all zero; the coloured pixel is number 1, at bytes 4 to 7.
        SprPicture expected(4096, 0);
        expected[4] = 0x10;
        expected[5] = 0x20;
        expected[6] = 0x30;
        expected[7] = alpha ? 0x40 : 255;
        EXPECT_TRUE(pixels == expected) << alpha;
    }
}

TEST_F(SpriteManagerTest, EmptyAndZeroSizedSprites)
{
    // Two kinds of nothing that must stay apart: sprite 1 has no record and answers null, while
    // sprite 2 has a record of size 0 and answers a fully transparent image. Id 0 stands for no
    // sprite and is null as well.
    SprBuilder spr(1, false, false);
    spr.addEmpty();
    spr.addRecord(std::string(), 0);
    ASSERT_TRUE(load(spr));
    EXPECT_FALSE(g_sprites.getSpriteImage(0));
    EXPECT_FALSE(g_sprites.getSpriteImage(1));
    ImagePtr blank = g_sprites.getSpriteImage(2);
    ASSERT_TRUE(blank);
    EXPECT_TRUE(pixelsOf(blank) == SprPicture(4096, 0));
}

// Runs that would pass the last pixel stop there; the runs after them are never read.
TEST_F(SpriteManagerTest, RunsStopAtTheEndOfTheImage)
{
    // The run skips 1020 pixels and claims 10, but the image ends at 1024, so only four of them
    // fit.
    std::string runs;
    SprBuilder::put16(runs, 1020);
    SprBuilder::put16(runs, 10);
    for(int i = 0; i < 4; ++i)
        runs += "\x01\x02\x03";
    // The rest of the first run, and a second run whose pixels the file does not hold.
    runs += std::string(6 * 3, '\x09');
    // Reading this run would fail, since its 500 pixels are not there, and the image would be
    // null. A picture coming back shows that decoding ended with the first run.
    SprBuilder::put16(runs, 0);
    SprBuilder::put16(runs, 500);
    SprBuilder spr(1, false, false);
    // The record holds 4 + 12 + 18 + 4 = 38 bytes but declares 2000, so neither the declared size
    // nor the end of the file is what stops the decoder in time.
    spr.addRecord(runs, 2000);
    ASSERT_TRUE(load(spr));
    ImagePtr image = g_sprites.getSpriteImage(1);
    ASSERT_TRUE(image);
    SprPicture expected(4096, 0);
    // Pixels 1020 to 1023 start at byte 4080. The leftover pixels are all 9s, so reading from the
    // wrong place would show up here.
    for(int p = 1020; p < 1024; ++p) {
        expected[p * 4] = 1;
        expected[p * 4 + 1] = 2;
        expected[p * 4 + 2] = 3;
        expected[p * 4 + 3] = 255;
    }
    EXPECT_TRUE(pixelsOf(image) == expected);
}

// Ids outside the file and records cut short answer null and log the id.
TEST_F(SpriteManagerTest, HostileIdsAndRecordsAnswerNull)
{
    // Claims 40 coloured pixels, 120 bytes, and supplies three.
    std::string cut;
    SprBuilder::put16(cut, 0);
    SprBuilder::put16(cut, 40);
    cut += "\x01\x02\x03";
    // Records run on into the next one, so only the end of the file cuts one short: sprite 2
    // is the last record, 3 starts two bytes before the end and 4 past it.
    SprBuilder spr(1, false, false);
    spr.add(qvtest::sprPicture(1, false));
    spr.addRecord(cut);
    spr.addEmpty();
    spr.addEmpty();
    std::string bytes = spr.bytes();
    std::string offsets;
    // Sprites 3 and 4 were added empty only to get table entries, which are now pointed at places
    // of the test's choosing.
    SprBuilder::put32(offsets, static_cast<uint32_t>(bytes.size() - 2));
    SprBuilder::put32(offsets, static_cast<uint32_t>(bytes.size() + 100));
    // The header is six bytes, a four-byte signature and a two-byte count. Skipping two offsets of
    // four bytes leads to byte 14, and the eight bytes from there are the entries of sprites 3 and
    // 4.
    bytes.replace(6 + 4 * 2, 8, offsets);
    write("sprites.spr", bytes);
    // Loading succeeds because the offset table is complete; a bad record shows only when its
    // image is asked for.
    ASSERT_TRUE(g_sprites.loadSpr("/sprites.spr"));
    ASSERT_TRUE(g_sprites.getSpriteImage(1));

    // The file has four sprites, so 5 is the first id past the end. Multiplied by the four bytes
    // of an offset, 1 << 30 wraps to 0 in 32 bits, so the id itself has to be checked, not the
    // table position worked out from it.
    struct Case {
        int id;
        const char* reason;
    } cases[] = {{-1, "invalid sprite id"}, {5, "invalid sprite id"}, {1 << 30, "invalid sprite id"},
                 {2, "read failed"},        {3, "read failed"},       {4, "read failed"}};
    for(const Case& c : cases) {
        EXPECT_FALSE(g_sprites.getSpriteImage(c.id)) << c.id;
        EXPECT_NE(qvtest::lastLogged().find("Failed to get sprite id " + std::to_string(c.id) + ": "),
                  std::string::npos);
        EXPECT_NE(qvtest::lastLogged().find(c.reason), std::string::npos) << qvtest::lastLogged();
    }
}

TEST_F(SpriteManagerTest, RefusesFilesTooShortForTheirOffsetTable)
{
    SprBuilder spr(7, false, false);
    for(int i = 0; i < 3; ++i)
        spr.add(qvtest::sprPicture(i, false));
    const std::string whole = spr.bytes();
    // Three offsets end at byte 18 and the first case keeps 17. The second has a count of 65535
    // and no table; its length is passed explicitly because the text contains zero bytes. The
    // third stops halfway through the count.
    struct Case {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {whole.substr(0, 6 + 4 * 3 - 1), "file too short for its 3 sprite offsets"},
        {std::string("\x07\x00\x00\x00\xff\xff", 6), "file too short for its 65535 sprite offsets"},
        {whole.substr(0, 5), "read failed"},
    };
    for(const Case& c : cases) {
        // A good file is loaded before each bad one, so the checks below show that a failed load
        // also drops what was there before.
        ASSERT_TRUE(load(spr));
        write("short.spr", c.bytes);
        EXPECT_FALSE(g_sprites.loadSpr("/short.spr"));
        // rfind with position 0 finds the text only at the very start, so this is a test for a
        // prefix.
        EXPECT_EQ(qvtest::lastLogged().rfind("ERROR: Failed to load sprites from '/short.spr': ", 0), 0u)
            << qvtest::lastLogged();
        EXPECT_NE(qvtest::lastLogged().find(c.reason), std::string::npos) << qvtest::lastLogged();
        EXPECT_FALSE(g_sprites.isLoaded());
        EXPECT_EQ(g_sprites.getSpritesCount(), 0);
        EXPECT_EQ(g_sprites.getSprSignature(), 0u);
        EXPECT_FALSE(g_sprites.getSpriteImage(1));
    }
}

// Written back in id order right after the table, a file comes back byte for byte.
TEST_F(SpriteManagerTest, SaveThenLoadIsByteIdentical)
{
    for(int version : {860, 1098}) {
        SCOPED_TRACE(version);
        // A separate GameFeatures is asked what the version implies; of the global features, only
        // the two that shape the file are then set.
        GameFeatures versions;
        versions.setClientVersion(version);
        const bool wide = versions.getFeature(Qvc::GameLargeSpriteIds);
        useFeatures(wide, false);
        SprBuilder spr(0xfeedbeef, wide, false);
        // Mixes drawn pictures with an empty sprite and a zero-sized record, so saving has to keep
        // those two apart for the bytes to match.
        spr.add(qvtest::sprPicture(3, false));
        spr.addEmpty();
        spr.add(SprPicture(4096, 255));
        spr.addRecord(std::string(), 0);
        spr.add(qvtest::sprPicture(9, false));
        ASSERT_TRUE(load(spr));
        g_sprites.saveSpr("/saved.spr");
        EXPECT_TRUE(read("saved.spr") == spr.bytes());
        ASSERT_TRUE(g_sprites.loadSpr("/saved.spr"));
        EXPECT_EQ(g_sprites.getSpritesCount(), 5);
    }
}

TEST_F(SpriteManagerTest, SaveWithoutAFileAndUnload)
{
    // Saving with nothing loaded logs an error instead of throwing.
    g_sprites.saveSpr("/none.spr");
    EXPECT_EQ(qvtest::lastLogged(), "ERROR: Failed to save '/none.spr': failed to save, spr is not loaded");

    SprBuilder spr(5, false, false);
    spr.add(qvtest::sprPicture(0, false));
    ASSERT_TRUE(load(spr));
    g_sprites.unload();
    EXPECT_FALSE(g_sprites.isLoaded());
    EXPECT_EQ(g_sprites.getSpritesCount(), 0);
    EXPECT_EQ(g_sprites.getSprSignature(), 0u);
    EXPECT_FALSE(g_sprites.getSpriteImage(1));
}

// The script suites' sprite file, written by its own script, reads as that script says.
TEST_F(SpriteManagerTest, ReadsTheScriptSuitesWorldFile)
{
    // The file is read with the features of version 1098, which have to be in place before loadSpr
    // because they decide its layout.
    GameFeatures versions;
    versions.setClientVersion(1098);
    useFeatures(versions.getFeature(Qvc::GameLargeSpriteIds), versions.getFeature(Qvc::GameSpriteAlpha));
    ASSERT_TRUE(g_resources.addSearchPath(QV_SOURCE_DIR "/tests/scriptapi/lua"));
    ASSERT_TRUE(g_sprites.loadSpr("/world/world"));
    EXPECT_EQ(g_sprites.getSprSignature(), 0x5a17c0deu);
    ASSERT_EQ(g_sprites.getSpritesCount(), 4);

    SprPicture red(4096, 0);
    for(int p = 0; p < 1024; ++p) {
        red[p * 4] = 255;
        red[p * 4 + 3] = 255;
    }
    SprPicture checker(4096, 0);
    // Coloured where x + y is even, transparent elsewhere. Pixel (2, 0), for example, is 16, 0,
    // 128, 255 at byte 8. The largest value, 31 x 8 = 248, still fits a byte.
    for(int y = 0; y < 32; ++y)
        for(int x = 0; x < 32; ++x)
            if((x + y) % 2 == 0) {
                uint8_t* px = &checker[(y * 32 + x) * 4];
                px[0] = static_cast<uint8_t>(x * 8);
                px[1] = static_cast<uint8_t>(y * 8);
                px[2] = 0x80;
                px[3] = 255;
            }
    EXPECT_TRUE(pixelsOf(g_sprites.getSpriteImage(1)) == red);
    // Null for sprite 2 and a transparent image for sprite 4 are the same two cases as in
    // EmptyAndZeroSizedSprites.
    EXPECT_FALSE(g_sprites.getSpriteImage(2));
    EXPECT_TRUE(pixelsOf(g_sprites.getSpriteImage(3)) == checker);
    EXPECT_TRUE(pixelsOf(g_sprites.getSpriteImage(4)) == SprPicture(4096, 0));
}

} // namespace
