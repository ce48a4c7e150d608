// Textures and the texture manager on Mesa under Xvfb: sizes, matrices, uploads, animations, the path cache, reloads.
#include "graphics/texture.h"

#include "core/eventdispatcher.h"
#include "graphics/animatedtexture.h"
#include "graphics/painterogl.h"
#include "graphics/texturemanager.h"
#include "image/pngfiles.h"
#include "support/graphicsfixture.h"
#include "support/logcapture.h"
#include "support/manualtime.h"

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

namespace {

using qvtest::GraphicsTest;
using qvtest::Rgba;
using qvtest::TextureFilesTest;

// Black is the cleared background and grey the inside of a picture, so a pixel tells whether
// nothing, the inside or a certain corner was drawn there.
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255},
    kBlack{0, 0, 0, 255}, kGrey{40, 40, 40, 255};

// Tells whether a line of exactly this level contains the text. Errors are the default level, so a
// warning with the same text is not found unless asked for.
bool logged(const std::string& text, Fw::LogLevel level = Fw::LogError)
{
    for(const qvtest::LoggedLine& line : qvtest::logHistory()) {
        if(line.level == level && line.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Unlike logged(), this counts lines of any level, for checks that something is reported once.
int countLogged(const std::string& text)
{
    int n = 0;
    for(const qvtest::LoggedLine& line : qvtest::logHistory())
        n += line.message.find(text) != std::string::npos;
    return n;
}

// GL reads parameters from the bound texture, so the texture is bound for the question and the
// previous one is put back. Otherwise the painter's record of what is bound would no longer match
// GL, and later draws could use the wrong texture.
GLint textureParameter(const Texture& texture, GLenum name)
{
    GLint previous = 0, value = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return value;
}

// A picture with a colour in each corner and grey inside.
ImagePtr cornersImage(int width, int height)
{
    ImagePtr image = qvtest::solidImage(Size(width, height), kGrey);
    qvtest::setPixel(image, 0, 0, kRed);
    qvtest::setPixel(image, width - 1, 0, kGreen);
    qvtest::setPixel(image, 0, height - 1, kBlue);
    qvtest::setPixel(image, width - 1, height - 1, kYellow);
    return image;
}

TEST_F(GraphicsTest, PaddedToPowersOfTwoWithAMatrixThatAddressesThePicture)
{
    // The matrix turns picture pixels into texture coordinates, with the translation in its third
    // row. Padded to 512x256, pixel x = 300 becomes 300/512, the edge of the picture and not of
    // the storage. Upside down, y becomes (200 - y)/256, so row 0 reads from 200/256 and row 200
    // from 0.
    struct Case {
        bool nonPowerOfTwo;
        bool upsideDown;
        Size glSize;
        Matrix3 matrix;
    };
    const Case cases[] = {
        {false, false, Size(512, 256), Matrix3(1 / 512.f, 0, 0, 0, 1 / 256.f, 0, 0, 0, 1)},
        {false, true, Size(512, 256), Matrix3(1 / 512.f, 0, 0, 0, -1 / 256.f, 0, 0, 200 / 256.f, 1)},
        {true, false, Size(300, 200), Matrix3(1 / 300.f, 0, 0, 0, 1 / 200.f, 0, 0, 0, 1)},
    };
    for(const Case& c : cases) {
        for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
            SCOPED_TRACE(testing::Message() << "non-power-of-two " << c.nonPowerOfTwo << ", upside down "
                                            << c.upsideDown << ", engine " << engine);
            // Set before the texture is made, because the size of its storage is settled when it
            // is created.
            g_graphics.setUseNonPowerOfTwoTextures(c.nonPowerOfTwo);
            ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
            TexturePtr texture(new Texture(cornersImage(300, 200)));
            texture->setUpsideDown(c.upsideDown);
            EXPECT_EQ(texture->getSize(), Size(300, 200));
            EXPECT_EQ(texture->getGlSize(), c.glSize);
            EXPECT_EQ(texture->getTextureMatrix(), c.matrix);

            clearTo(kBlack);
            g_painter->drawTexturedRect(Rect(10, 20, 300, 200), texture, Rect(0, 0, 300, 200));
            // Upside down, the picture's rows are read from the bottom.
            const Rgba top = c.upsideDown ? kBlue : kRed, topRight = c.upsideDown ? kYellow : kGreen;
            const Rgba bottom = c.upsideDown ? kRed : kBlue, bottomRight = c.upsideDown ? kGreen : kYellow;
            EXPECT_EQ(pixel(10, 20), top);
            // The picture is drawn from x = 10 and is 300 wide, so 309 is its last column and 310
            // is already background. The same holds for rows 219 and 220.
            EXPECT_EQ(pixel(309, 20), topRight);
            EXPECT_EQ(pixel(10, 219), bottom);
            EXPECT_EQ(pixel(309, 219), bottomRight);
            EXPECT_EQ(pixel(150, 100), kGrey);
            EXPECT_EQ(pixel(310, 20), kBlack) << "the padding is never drawn";
            EXPECT_EQ(pixel(10, 220), kBlack);
        }
    }
}

TEST_F(GraphicsTest, ARefusedSizeIsLoggedAndGivesATextureThatTouchesNoGlState)
{
    // A small limit, so that modest sizes are refused whatever the real device allows.
    g_graphics.setMaxTextureSize(2048);
    g_logger.clearHistory();
    TexturePtr refused(new Texture(qvtest::solidImage(Size(3000, 10), kRed)));
    // A refused texture is still a usable object, but has the GL name 0.
    EXPECT_EQ(refused->getId(), 0u);
    EXPECT_TRUE(logged("loading texture with size 3000x10 failed, the maximum size allowed by the graphics card is "
                       "2048x2048,to prevent crashes the texture will be displayed as a blank texture"));
    // The other constructor, from a size without a picture, has to obey the same limit, here
    // broken by the height.
    TexturePtr refusedEmpty(new Texture(Size(10, 4096)));
    EXPECT_EQ(refusedEmpty->getId(), 0u);
    EXPECT_TRUE(logged("loading texture with size 10x4096 failed"));
    // Padding counts: 1500 wide needs 2048 and fits, 2049 needs 4096 and does not.
    g_graphics.setUseNonPowerOfTwoTextures(false);
    EXPECT_NE(TexturePtr(new Texture(Size(1500, 8)))->getId(), 0u);
    EXPECT_EQ(TexturePtr(new Texture(Size(2049, 8)))->getId(), 0u);

    // Its setters leave whatever texture is bound as it was.
    TexturePtr bound(new Texture(qvtest::solidImage(Size(4, 4), kGreen)));
    // Sampling parameters are set on whatever texture is bound. A setter that did not check for
    // the name 0 would therefore change this one, which the checks below would see as a filter
    // other than nearest or a wrap mode other than clamp.
    g_painter->setTexture(bound);
    refused->setSmooth(true);
    refused->setRepeat(true);
    refusedEmpty->buildMipmaps();
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    EXPECT_EQ(GLuint(binding), bound->getId());
    EXPECT_EQ(textureParameter(*bound, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(textureParameter(*bound, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

    clearTo(kBlack);
    g_painter->drawTexturedRect(Rect(0, 0, 20, 20), refused, Rect(0, 0, 20, 20));
    EXPECT_EQ(pixel(5, 5), kBlack) << "a texture without a name draws nothing";
}

TEST_F(GraphicsTest, SamplingOptionsReachGlAndBilinearFilteringCanBeVetoed)
{
    TexturePtr texture(new Texture(qvtest::solidImage(Size(8, 8), kRed)));
    // Nearest filtering is what a new texture starts with, so the linear values below come from
    // setSmooth().
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    texture->setSmooth(true);
    EXPECT_TRUE(texture->isSmooth());
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    texture->setRepeat(true);
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_WRAP_T), GL_REPEAT);

    // The veto wins over the request: isSmooth() reports what was really applied and not what was
    // asked for.
    g_graphics.setUseBilinearFiltering(false);
    TexturePtr vetoed(new Texture(qvtest::solidImage(Size(8, 8), kRed)));
    vetoed->setSmooth(true);
    EXPECT_FALSE(vetoed->isSmooth());
    EXPECT_EQ(textureParameter(*vetoed, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
}

TEST_F(GraphicsTest, MipmapsAreBuiltFromACopyDownToOnePixel)
{
    ImagePtr image = qvtest::solidImage(Size(8, 4), kRed);
    // A copy taken before the upload. The smaller levels are made by reducing a picture, and doing
    // that on the caller's image would leave it at 1x1.
    const std::vector<uint8_t> before = image->getPixels();
    TexturePtr texture(new Texture(image, true));
    EXPECT_TRUE(texture->hasMipmaps());
    EXPECT_EQ(image->getSize(), Size(8, 4));
    EXPECT_EQ(image->getPixels(), before) << "the caller's image is not reduced";
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);

    // Binds the texture, since the level queries below read from the bound one.
    g_painter->setTexture(texture);
    // Each side halves until it reaches 1 and then stays there: the height gets to 1 at level 2,
    // while the width needs one more level.
    const Size levels[] = {Size(8, 4), Size(4, 2), Size(2, 1), Size(1, 1)};
    for(int level = 0; level < 4; ++level) {
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(Size(width, height), levels[level]) << "level " << level;
        uint8_t texel[4] = {};
        // GL writes the whole level, so the buffer holds width * height texels of four bytes, 128
        // bytes for level 0, although only the first texel is compared. The picture is a single
        // colour, so reducing it must keep that colour exactly.
        std::vector<uint8_t> all(size_t(width) * height * 4);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        std::copy_n(all.begin(), 4, texel);
        EXPECT_EQ((Rgba{texel[0], texel[1], texel[2], texel[3]}), kRed) << "level " << level;
    }

    // A mipmapped picture is padded to powers of two even where the device needs no padding.
    TexturePtr padded(new Texture(qvtest::solidImage(Size(6, 3), kRed), true));
    // Each side is rounded up on its own: 6 becomes 8 and 3 becomes 4.
    EXPECT_EQ(padded->getGlSize(), Size(8, 4));
}

TEST_F(GraphicsTest, ATextureThatGoesAwayIsForgottenByThePainter)
{
    // A later texture may get the old one's GL name or even its address; it must still be bound and filled.
    for(bool unsetFirst : {true, false}) {
        for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
            SCOPED_TRACE(testing::Message() << "unset first " << unsetFirst << ", engine " << engine);
            g_graphics.selectPainterEngine(engine);
            TexturePtr first(new Texture(qvtest::solidImage(Size(4, 4), kRed)));
            clearTo(kBlack);
            g_painter->drawTexturedRect(Rect(0, 0, 4, 4), first, Rect(0, 0, 4, 4));
            ASSERT_EQ(pixel(1, 1), kRed);
            if(unsetFirst)
                g_painter->setTexture(static_cast<Texture*>(nullptr));
            // Drops the last reference, which deletes the GL name. This has to clear the painter's
            // texture pointer as well as its record of the bound name.
            first = nullptr;
            // GL unbinds a deleted name; a record of it would let a later texture of that name go unbound.
            auto* painter = static_cast<PainterOGL*>(g_painter);
            EXPECT_EQ(painter->getBoundTextureId(), 0u);
            EXPECT_EQ(painter->getTexture(), nullptr);
            TexturePtr second(new Texture(qvtest::solidImage(Size(4, 4), kGreen)));
            g_painter->drawTexturedRect(Rect(10, 0, 4, 4), second, Rect(0, 0, 4, 4));
            EXPECT_EQ(pixel(11, 1), kGreen);
            // Asks GL itself, so the painter's record and the real binding are both compared with
            // the new texture and cannot agree on a stale name.
            GLint binding = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
            EXPECT_EQ(GLuint(binding), second->getId());
            EXPECT_EQ(painter->getBoundTextureId(), second->getId());
            GLint width = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            EXPECT_EQ(width, 4) << "the picture went into the texture's own storage";
        }
    }
}

TEST_F(GraphicsTest, AnimatedFramesAreSeparateTexturesFollowingTheirDelays)
{
    qvtest::ManualTime time;
    std::vector<ImagePtr> frames = {qvtest::solidImage(Size(4, 4), kRed), qvtest::solidImage(Size(4, 4), kGreen)};
    AnimatedTexturePtr animated(new AnimatedTexture(Size(4, 4), frames, {100, 50}));
    ASSERT_EQ(animated->getFrameCount(), 2);
    // The name of the first frame. getId() gives that of the current frame later on, so it is kept
    // here for the check after the texture is gone.
    const unsigned int firstName = animated->getId();

    // Each step: milliseconds to move on, then the frame and colour that is drawn.
    const struct {
        int advance;
        unsigned int frame;
        Rgba drawn;
    } steps[] = {{0, 0, kRed}, {99, 0, kRed}, {1, 1, kGreen}, {49, 1, kGreen}, {1, 0, kRed}, {100, 1, kGreen}};
    // The times add up within a frame: red lasts 100 ms, so 99 ms still show it and 1 ms more
    // brings green. Green lasts 50 ms, reached by 49 + 1, and the animation wraps to red. The last
    // 100 ms bring green again.
    for(const auto& step : steps) {
        time.nextFrame(step.advance);
        animated->updateAnimation();
        EXPECT_EQ(animated->getCurrentFrame(), step.frame) << "after " << step.advance << " ms";
        clearTo(kBlack);
        g_painter->drawTexturedRect(Rect(0, 0, 4, 4), animated, Rect(0, 0, 4, 4));
        EXPECT_EQ(pixel(1, 1), step.drawn) << "the painter follows the frame's GL name";
    }
    animated->setSmooth(true);
    EXPECT_TRUE(animated->isSmooth());
    animated = nullptr;
    EXPECT_FALSE(glIsTexture(firstName)) << "the frames delete their textures";
}

// Builds an animated PNG of 4x4 frames, each filled with one colour. Delays are given in
// milliseconds, as the fraction delay/1000 of a second.
std::string apngOf(const std::vector<std::pair<Rgba, uint16_t>>& frames)
{
    std::vector<qvtest::ApngFrame> apng;
    for(const auto& [colour, delay] : frames) {
        qvtest::ApngFrame f;
        f.width = f.height = 4;
        f.delayNum = delay;
        f.delayDen = 1000;
        // Sixteen pixels of four bytes, the full 64 bytes of a 4x4 frame.
        for(int i = 0; i < 16; ++i)
            f.rgba.insert(f.rgba.end(), {uint8_t(colour.r), uint8_t(colour.g), uint8_t(colour.b), uint8_t(colour.a)});
        apng.push_back(f);
    }
    return qvtest::makeApng(4, 4, apng);
}

TEST_F(TextureFilesTest, ThePollStepsAnimatedFilesAtMostEvery16Milliseconds)
{
    qvtest::ManualTime time;
    files.write("anim.png", apngOf({{kRed, 100}, {kGreen, 50}}));
    files.write("still.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), kBlue)));
    TexturePtr texture = g_textures.getTexture("/anim");
    ASSERT_TRUE(texture);
    ASSERT_TRUE(texture->isAnimated());
    EXPECT_FALSE(g_textures.getTexture("/still")->isAnimated());
    // A plain pointer that does not keep the texture alive. Once the test lets go of its own
    // reference below, only the cache holds it.
    auto* animated = static_cast<AnimatedTexture*>(texture.get());

    // Poll times in milliseconds from the start and the frame then shown.
    const struct {
        int at;
        unsigned int frame;
    } steps[] = {{60, 0}, {100, 1}, {149, 1}, {150, 1}, {164, 1}, {165, 0}};
    int now = 0;
    // Green starts at 100 ms and is due to end at 150 ms. The poll at 149 ms updated the
    // animations, so those at 150 and 164 ms, 1 and 15 ms later, do nothing. The one at 165 ms is
    // 16 ms later and shows red again.
    for(const auto& step : steps) {
        time.nextFrame(step.at - now);
        now = step.at;
        g_textures.poll();
        EXPECT_EQ(animated->getCurrentFrame(), step.frame) << "at " << step.at << " ms";
    }

    // Nobody draws it, and it still moves on until the cache lets it go.
    texture = nullptr;
    // Red has been shown since 165 ms, so its 100 ms are over at 265 ms and the second frame is
    // due.
    time.nextFrame(100);
    g_textures.poll();
    EXPECT_EQ(animated->getCurrentFrame(), 1u);
    // Lets go of the last reference, so the plain pointer must not be used after this.
    g_textures.clearCache();
}

TEST_F(TextureFilesTest, ThePathCacheHoldsOneTexturePerResolvedPathAndTheEmptyTextureForFailures)
{
    files.write("a.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), kRed)));
    files.write("broken.png", "not a picture");
    TexturePtr a = g_textures.getTexture("/a");
    ASSERT_TRUE(a);
    EXPECT_NE(a->getId(), 0u);
    EXPECT_TRUE(a->isSmooth());
    // The load time is wall clock time, not the manual clock, because live reload compares it with
    // file times. Two seconds allow for a slow load and for whole-second rounding.
    EXPECT_NEAR(double(a->getTime()), double(std::time(nullptr)), 2.0);
    EXPECT_EQ(g_textures.getTexture("/a"), a);
    TexturePtr withExtension = g_textures.getTexture("/a.png");
    // Both names lead to the same file, but the cache key is the path before the extension is
    // looked up, so there are two textures of equal size.
    EXPECT_NE(withExtension, a) << "cached under its own path";
    EXPECT_EQ(withExtension->getSize(), a->getSize());

    g_logger.clearHistory();
    for(const char* name : {"/missing", "/broken"}) {
        TexturePtr failed = g_textures.getTexture(name);
        // A missing file and an unreadable one end the same way. The shared empty texture is
        // cached under the failed path, so the second request neither tries the file again nor
        // logs again.
        EXPECT_EQ(failed, g_textures.getEmptyTexture()) << name;
        EXPECT_EQ(g_textures.getTexture(name), failed) << name;
        EXPECT_EQ(countLogged(std::string("Unable to load texture '") + name + "': "), 1) << "logged once: " << name;
    }
    g_textures.preload("/a");
    g_textures.clearCache();
    // The test still holds the old texture, so a new one cannot get the same address and the
    // comparison is a real proof that the file was loaded again.
    EXPECT_NE(g_textures.getTexture("/a"), a);
}

// Sets both the access and the modification time of a file. A failed ASSERT leaves only this
// helper: the test is marked as failed but goes on.
void setFileTime(const std::filesystem::path& path, std::time_t when)
{
    utimbuf times{when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

TEST_F(TextureFilesTest, LiveReloadUploadsChangedFilesAndTriesFailedPathsAfresh)
{
    qvtest::ManualTime time;
    files.write("a.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), kRed)));
    files.write("same.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), kRed)));
    files.write("broken.png", "not a picture");
    TexturePtr a = g_textures.getTexture("/a");
    TexturePtr same = g_textures.getTexture("/same");
    ASSERT_EQ(g_textures.getTexture("/broken"), g_textures.getEmptyTexture());
    g_textures.liveReload();
    g_textures.liveReload();

    // File times are compared in whole seconds, so a file rewritten within the second of its load
    // might not look newer. Ten seconds ahead removes the doubt without waiting.
    const std::time_t later = std::time(nullptr) + 10;
    files.write("a.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), kGreen)));
    setFileTime(files.path / "a.png", later);
    files.write("same.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), kGreen)));
    // The content changes but the time lies before the load, so the reload must skip this file: it
    // decides by time and does not compare pictures.
    setFileTime(files.path / "same.png", std::time(nullptr) - 100);
    files.write("broken.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), kBlue)));
    setFileTime(files.path / "broken.png", later);

    // The check is a timed event run by the dispatcher. At 999 ms it is not yet due, and the 1 ms
    // added below completes the second.
    time.nextFrame(999);
    g_dispatcher.poll();
    clearTo(kBlack);
    g_painter->drawTexturedRect(Rect(0, 0, 4, 4), a, Rect(0, 0, 4, 4));
    EXPECT_EQ(pixel(1, 1), kRed) << "the check runs once a second";

    time.nextFrame(1);
    g_dispatcher.poll();
    // Drawn through the pointer taken before the change: widgets that hold a texture see the new
    // picture without asking the cache again.
    g_painter->drawTexturedRect(Rect(0, 0, 4, 4), a, Rect(0, 0, 4, 4));
    g_painter->drawTexturedRect(Rect(10, 0, 4, 4), same, Rect(0, 0, 4, 4));
    EXPECT_EQ(pixel(1, 1), kGreen) << "the same texture holds the new picture";
    EXPECT_EQ(pixel(11, 1), kRed) << "a file no newer than its load stays";
    EXPECT_EQ(g_textures.getTexture("/a"), a);

    // A failed path has only the shared empty texture, which cannot take a picture for one path
    // without showing it for all. A successful retry therefore puts a new texture into the cache.
    TexturePtr fixed = g_textures.getTexture("/broken");
    ASSERT_NE(fixed, g_textures.getEmptyTexture());
    g_painter->drawTexturedRect(Rect(20, 0, 4, 4), fixed, Rect(0, 0, 4, 4));
    EXPECT_EQ(pixel(21, 1), kBlue);
    EXPECT_EQ(g_textures.getEmptyTexture()->getId(), 0u) << "the shared empty texture is never filled";

    // The next pass finds nothing new.
    time.nextFrame(1000);
    g_dispatcher.poll();
    // The entry that replaced the failure must now be treated like any loaded texture and not be
    // replaced again.
    EXPECT_EQ(g_textures.getTexture("/broken"), fixed);
}

} // namespace
