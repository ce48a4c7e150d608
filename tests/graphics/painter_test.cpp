// Both painters draw one scene on Mesa under Xvfb, read back and compared with the expected pixels and each other;
// their shared state: the saved states, transforms, clipping, and the GL calls that unchanged setters spare.
#include "graphics/painterogl.h"

#include "graphics/coordinatebuffer.h"
#include "graphics/painterogl1.h"
#include "graphics/painterogl2.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/texture.h"
#include "support/glcalls.h"
#include "support/graphicsfixture.h"
#include "support/logcapture.h"

#include <cmath>

QV_COUNTED_GL_FUNCTIONS

namespace {

using qvtest::GraphicsTest;
using qvtest::Rgba;

constexpr Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kYellow{255, 255, 0, 255}, kMagenta{255, 0, 255, 255};
// Both colours are partly transparent so that the six modes give six different results. For the
// red channel, source 200 over background 100, they are Normal 175, Multiply 104, Add 255, Replace
// 200, DestinationAlpha 150 and Modulate 78. A mix-up of two modes can't go unseen.
constexpr Rgba kBackground{100, 150, 200, 128}, kSource{200, 100, 50, 191};

Color colorOf(Rgba c)
{
    return Color(c.r, c.g, c.b, c.a);
}

// The cast reaches getters that the general painter doesn't have. It looks at g_painter on every
// call, so it follows a change of engine; a reference kept across selectPainterEngine() would not.
PainterOGL& painter()
{
    return *static_cast<PainterOGL*>(g_painter);
}

// A 4 x 4 picture in four 2 x 2 quadrants: red, green on top; blue, white below.
ImagePtr quadrants()
{
    ImagePtr image = qvtest::solidImage(Size(4, 4), kWhite);
    for(int y = 0; y < 4; ++y)
        for(int x = 0; x < 4; ++x)
            qvtest::setPixel(image, x, y, y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite));
    return image;
}

// The blend functions of the composition modes, on 0..1 channels, alpha writing off.
double blend(Painter::CompositionMode mode, double s, double sa, double d, double da)
{
    // Add is the only mode that can pass 1 with the colours of the scene, 200 + 100 in red, and so
    // the only one limited by hand. A mode not listed leaves the destination as it was.
    switch(mode) {
    case Painter::CompositionNormal:
        return s * sa + d * (1 - sa);
    case Painter::CompositionMultiply:
        return s * d + d * (1 - sa);
    case Painter::CompositionAdd:
        return std::min(1.0, s + d);
    case Painter::CompositionReplace:
        return s;
    case Painter::CompositionDestinationAlpha:
        return s * (1 - da) + d * da;
    case Painter::CompositionModulate:
        return d * s;
    default:
        return d;
    }
}

Rgba expectedBlend(Painter::CompositionMode mode, Rgba src, double opacity, Rgba dst)
{
    // Opacity scales the source's alpha and nothing else. For red at opacity 0.5 the alpha is 191
    // / 255 * 0.5 = 0.3745, and 200 * 0.3745 + 100 * 0.6255 rounds to 137. The result keeps the
    // destination's alpha because alpha writing is off when the scene blends.
    const double sa = src.a / 255.0 * opacity, da = dst.a / 255.0;
    auto channel = [&](int s, int d) { return int(std::lround(255 * blend(mode, s / 255.0, sa, d / 255.0, da))); };
    return {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b), dst.a};
}

// The order decides where each mode is drawn in the scene, since its index sets the column.
constexpr Painter::CompositionMode kModes[] = {
    Painter::CompositionNormal,  Painter::CompositionMultiply,         Painter::CompositionAdd,
    Painter::CompositionReplace, Painter::CompositionDestinationAlpha, Painter::CompositionModulate};

// One place to look at, with the colour due there. The text only serves the failure message.
struct Probe {
    const char* what;
    int x, y;
    Rgba expected;
};

class PainterTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because creating the texture needs a running device.
        GraphicsTest::SetUp();
        qvtest::countGlewCalls();
        texture = new Texture(quadrants());
    }
    void TearDown() override
    {
        // Counting is switched off first, as the counter is shared and a test may have ended with
        // it on. The texture goes before the base class's teardown, while the device can still
        // delete it.
        glCalls.counting = false;
        texture = nullptr;
        GraphicsTest::TearDown();
    }

    static void fill(const Rect& rect, Rgba c)
    {
        g_painter->setColor(colorOf(c));
        g_painter->fillRect(rect);
    }

    // One picture of everything the painters draw; returns what to look for where.
    std::vector<Probe> drawScene()
    {
        std::vector<Probe> probes;
        clearTo(kBlack);
        // The background the modes compose over carries an alpha of its own.
        g_painter->setCompositionMode(Painter::CompositionReplace);
        // Replace stores the background as it is, without mixing it with the black below.
        fill(Rect(0, 0, 600, 100), kBackground);
        g_painter->setCompositionMode(Painter::CompositionNormal);
        // Off for the rest of the scene, so the alpha of 128 stays in the strip. DestinationAlpha
        // reads it, and an earlier draw must not have changed it.
        g_painter->setAlphaWriting(false);

        // The squares are 40 wide and 60 apart, so the probe at 30 + 60 * i is the middle of each,
        // well away from its edges. For i = 5 the square spans x 310 to 349 and the probe is at
        // 330.
        for(int i = 0; i < 6; ++i) {
            g_painter->setCompositionMode(kModes[i]);
            fill(Rect(10 + 60 * i, 20, 40, 40), kSource);
            probes.push_back({"composition mode", 30 + 60 * i, 40, expectedBlend(kModes[i], kSource, 1, kBackground)});
        }
        g_painter->setCompositionMode(Painter::CompositionNormal);
        g_painter->setOpacity(0.5f);
        fill(Rect(400, 20, 40, 40), kSource);
        probes.push_back({"opacity", 420, 40, expectedBlend(Painter::CompositionNormal, kSource, 0.5, kBackground)});
        g_painter->setOpacity(1.0f);

        g_painter->setColor(Color::white);
        // Stretched ten times, each quadrant covers 20 by 20 pixels. The probes sit 5 pixels in
        // from the outer corners, far from the seams at x 30 and y 160, where filtering could mix
        // two colours.
        g_painter->drawTexturedRect(Rect(10, 140, 40, 40), texture, Rect(0, 0, 4, 4));
        probes.insert(probes.end(), {{"stretched top left", 15, 145, kRed},
                                     {"stretched top right", 45, 145, kGreen},
                                     {"stretched bottom left", 15, 175, kBlue},
                                     {"stretched bottom right", 45, 175, kWhite}});
        // The flip is vertical only: blue from the lower left appears at the top left, and red at
        // the bottom left.
        g_painter->drawFlippedTexturedRect(Rect(60, 140, 40, 40), texture, Rect(0, 0, 4, 4));
        probes.insert(probes.end(), {{"flipped top left", 65, 145, kBlue}, {"flipped bottom left", 65, 175, kRed}});
        g_painter->drawTexturedRect(Rect(110, 140, 20, 20), texture, Rect(2, 0, 2, 2));
        probes.push_back({"a source rectangle", 120, 150, kGreen});
        // Half transparent white over black: red becomes 255 * 128 / 255 = 128, and the window's
        // alpha stays 255 as alpha writing is off.
        g_painter->setColor(Color(255, 255, 255, 128));
        g_painter->drawTexturedRect(Rect(140, 140, 8, 8), texture, Rect(0, 0, 2, 2));
        probes.push_back({"textured times colour", 144, 144, {128, 0, 0, 255}});
        g_painter->setColor(Color::white);

        // 4-pixel tiles over 10 pixels: two whole tiles and a clipped one in each direction.
        g_painter->drawRepeatedTexturedRect(Rect(160, 140, 10, 10), texture, Rect(0, 0, 4, 4));
        // The tiles begin at 160, 164 and 168. The third has room for only 2 of its 4 pixels in
        // each direction, so it shows nothing but its red quadrant, and 170 and 150 are the first
        // positions outside.
        probes.insert(probes.end(), {{"tile 1", 160, 140, kRed},
                                     {"tile 2", 164, 140, kRed},
                                     {"tile 2 right half", 166, 140, kGreen},
                                     {"clipped tile", 168, 148, kRed},
                                     {"clipped tile edge", 169, 149, kRed},
                                     {"past the tiles", 170, 140, kBlack},
                                     {"below the tiles", 160, 150, kBlack}});

        g_painter->setColor(colorOf(kYellow));
        // The line lies inside the rectangle: the left side takes x 200 to 202 and the right side
        // 237 to 239. The probe at 203 is the first pixel that must stay black.
        g_painter->drawRectOutline(Rect(200, 140, 40, 40), 3);
        probes.insert(probes.end(), {{"outline top", 220, 141, kYellow},
                                     {"outline right", 238, 160, kYellow},
                                     {"outline bottom left", 200, 179, kYellow},
                                     {"outline inside", 220, 160, kBlack},
                                     {"outline inner edge", 203, 160, kBlack}});

        g_painter->setClipRect(Rect(300, 140, 20, 20));
        // The fill is larger than the clip on all sides. What remains is x 300 to 319 and y 140 to
        // 159, so the probes at x 299 and y 160 are one pixel outside.
        fill(Rect(290, 130, 50, 50), kGreen);
        g_painter->setClipRect(Rect());
        probes.insert(probes.end(), {{"inside the clip", 305, 145, kGreen},
                                     {"left of the clip", 299, 145, kBlack},
                                     {"below the clip", 305, 160, kBlack}});

        g_painter->setColor(colorOf(kMagenta));
        // The slanted side joins (440, 140) and (400, 180), so a point is inside while its
        // distances from the corner at (400, 140) add up to less than 40. (405, 145) gives 10, and
        // (435, 175) gives 70.
        g_painter->fillTriangle(Point(400, 140), Point(440, 140), Point(400, 180));
        probes.insert(probes.end(), {{"triangle", 405, 145, kMagenta}, {"beside the triangle", 435, 175, kBlack}});

        // A translation after a scale moves by its own pixels: 2 * 250 + 10.
        g_painter->pushTransformMatrix();
        g_painter->scale(2, 2);
        g_painter->translate(10, 0);
        fill(Rect(250, 110, 5, 5), kBlue);
        g_painter->popTransformMatrix();
        probes.insert(probes.end(), {{"transformed", 512, 222, kBlue}, {"transform start", 509, 222, kBlack}});

        // A buffer of texture coordinates with no texture set is drawn in the colour.
        CoordinateBuffer coords;
        coords.addRect(Rect(500, 140, 10, 10), Rect(0, 0, 4, 4));
        // Clears what the earlier draws left set, so that the null passed to the draw is not
        // answered with an old texture.
        g_painter->setTexture(static_cast<Texture*>(nullptr));
        g_painter->setColor(colorOf(kGreen));
        g_painter->drawTexturedCoordinates(coords, nullptr);
        probes.push_back({"coordinates without a texture", 505, 145, kGreen});
        // Mode 6 is no primitive the painters know.
        g_painter->setColor(colorOf(kRed));
        CoordinateBuffer six;
        six.addRect(Rect(520, 140, 10, 10));
        g_painter->drawCoordinates(six, Painter::DrawMode(6));
        probes.push_back({"draw mode 6", 525, 145, kBlack});
        return probes;
    }

    static std::vector<uint8_t> screen()
    {
        // Four bytes a pixel for the whole window. The rows come from GL bottom first, which
        // doesn't matter here because both pictures are read the same way.
        std::vector<uint8_t> pixels(size_t(g_window.getWidth()) * g_window.getHeight() * 4);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, g_window.getWidth(), g_window.getHeight(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    TexturePtr texture;
    // The counter belongs to the whole program, so each measurement clears the counts before it
    // switches counting on.
    qvtest::GlCalls& glCalls = qvtest::glCalls;
};

TEST_F(PainterTest, BothPaintersDrawTheSamePicture)
{
    std::vector<uint8_t> pictures[2];
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        // Stops the test if the engine isn't there. Going on would draw both pictures with the
        // same painter and let them agree for nothing.
        ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
        for(const Probe& probe : drawScene())
            EXPECT_TRUE(qvtest::near(pixel(probe.x, probe.y), probe.expected, 1))
                << probe.what << " at " << probe.x << "," << probe.y << ": " << pixel(probe.x, probe.y) << " expected "
                << probe.expected;
        // Relies on the two engines having the values 1 and 2, which become the indexes 0 and 1.
        pictures[engine - 1] = screen();
    }
    int differing = 0, worst = 0;
    for(size_t i = 0; i < pictures[0].size(); ++i) {
        const int d = std::abs(int(pictures[0][i]) - int(pictures[1][i]));
        // Counts channels, not pixels. A difference of 1 is allowed because the two painters may
        // round the same blend differently; this comparison covers the whole window, including
        // places without a probe.
        differing += d > 1;
        worst = std::max(worst, d);
    }
    EXPECT_EQ(differing, 0) << "channels further apart than 1 (worst " << worst << ")";
}

TEST_F(PainterTest, UnchangedSettersMakeNoGlCallAndARepeatedDrawUploadsNothing)
{
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        g_graphics.selectPainterEngine(engine);
        auto setEverything = [this] {
            g_painter->setClipRect(Rect(1, 2, 30, 40));
            g_painter->setCompositionMode(Painter::CompositionAdd);
            g_painter->setBlendEquation(Painter::BlendEquationMax);
            g_painter->setAlphaWriting(true);
            g_painter->setTexture(texture);
            g_painter->setColor(Color(10, 20, 30, 40));
            g_painter->setOpacity(0.5f);
        };
        // The first run brings the painter to these values and may call GL as it likes. Only the
        // second run, with nothing left to change, is counted.
        setEverything();
        glCalls.counts.clear();
        glCalls.counting = true;
        setEverything();
        // Colours that differ only below 1/255 are the same colour.
        g_painter->setColor(Color(10 / 255.0f + 0.001f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f));
        glCalls.counting = false;
        EXPECT_EQ(glCalls.total(), 0) << "unchanged setters";

        // These draws settle whatever the setters left pending, with a texture and without. The
        // last one is textured like those counted below, so the measurement starts with the right
        // program, texture and colour in place.
        g_painter->setColor(Color::white);
        g_painter->drawTexturedRect(Rect(0, 0, 8, 8), texture, Rect(0, 0, 4, 4));
        g_painter->fillRect(Rect(10, 0, 8, 8));
        g_painter->drawTexturedRect(Rect(0, 0, 8, 8), texture, Rect(0, 0, 4, 4));
        glCalls.counts.clear();
        glCalls.counting = true;
        g_painter->drawTexturedRect(Rect(0, 0, 8, 8), texture, Rect(0, 0, 4, 4));
        // A new position alone must not cost a uniform, a program change or a texture binding.
        g_painter->drawTexturedRect(Rect(20, 0, 8, 8), texture, Rect(0, 0, 4, 4));
        glCalls.counting = false;
        EXPECT_EQ(glCalls["glUniform"], 0) << "repeated draws";
        EXPECT_EQ(glCalls["glUseProgram"], 0);
        EXPECT_EQ(glCalls["glBindTexture"], 0);
        EXPECT_EQ(glCalls["glColor4f"], 0);
        // Drops the clip, opacity and blending set above before the other engine takes its turn.
        g_painter->resetState();
    }

    // A change reaches GL once: the clip's scissor, the program's colour.
    g_graphics.selectPainterEngine(Graphics::PainterOpenGL2);
    // Uploads what the program still needs after the change of engine. Otherwise the first counted
    // draw would add those uniforms to the one expected for the colour.
    g_painter->fillRect(Rect(0, 0, 4, 4));
    glCalls.counts.clear();
    glCalls.counting = true;
    g_painter->setClipRect(Rect(10, 20, 100, 50));
    g_painter->setColor(Color::red);
    g_painter->fillRect(Rect(0, 0, 4, 4));
    g_painter->fillRect(Rect(0, 0, 4, 4));
    glCalls.counting = false;
    EXPECT_EQ(glCalls["glScissor"], 1);
    // Two draws follow the colour change, but only the first has something new to send.
    EXPECT_EQ(glCalls["glUniform"], 1);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // GL measures from the bottom of the window: the clip ends at row 20 + 50 = 70 from the top,
    // so its box starts at height - 70.
    EXPECT_EQ((std::vector<GLint>(box, box + 4)), (std::vector<GLint>{10, g_window.getHeight() - 70, 100, 50}));
}

TEST_F(PainterTest, SavedStatesComeBackWholeAndTheStacksRefuseMisuse)
{
    PainterShaderProgramPtr program(new PainterShaderProgram);
    // The values from here on all differ from the defaults, so a member left out of the saved
    // state would show up after the pop.
    g_painter->setColor(Color(1, 2, 3, 4));
    g_painter->setOpacity(0.25f);
    g_painter->setClipRect(Rect(5, 6, 7, 8));
    g_painter->setCompositionMode(Painter::CompositionMultiply);
    g_painter->setBlendEquation(Painter::BlendEquationMax);
    g_painter->setTexture(texture);
    g_painter->setShaderProgram(program.get());
    g_painter->setAlphaWriting(true);
    g_painter->translate(3, 4);
    const Matrix3 transform = painter().getTransformMatrix(), projection = painter().getProjectionMatrix();
    const Matrix3 textureMatrix = painter().getTextureMatrix();

    g_painter->pushAndResetState();
    EXPECT_EQ(g_painter->getColor(), Color::white);
    EXPECT_EQ(g_painter->getShaderProgram(), nullptr);
    EXPECT_EQ(painter().getTexture(), nullptr);
    EXPECT_EQ(painter().getTransformMatrix(), Matrix3());
    // The saved program outlives its last outside reference.
    const PainterShaderProgram* saved = program.get();
    program = nullptr;
    // A resolution of its own also changes the projection matrix, so the pop has to restore the
    // two together.
    g_painter->setResolution(Size(64, 32));
    g_painter->popState();

    EXPECT_EQ(g_painter->getColor(), Color(1, 2, 3, 4));
    EXPECT_EQ(g_painter->getOpacity(), 0.25f);
    EXPECT_EQ(g_painter->getClipRect(), Rect(5, 6, 7, 8));
    EXPECT_EQ(g_painter->getCompositionMode(), Painter::CompositionMultiply);
    EXPECT_EQ(painter().getBlendEquation(), Painter::BlendEquationMax);
    EXPECT_EQ(painter().getTexture(), texture.get());
    EXPECT_EQ(g_painter->getShaderProgram(), saved);
    EXPECT_TRUE(painter().getAlphaWriting());
    EXPECT_EQ(painter().getTransformMatrix(), transform);
    EXPECT_EQ(painter().getProjectionMatrix(), projection);
    EXPECT_EQ(painter().getTextureMatrix(), textureMatrix);
    EXPECT_EQ(g_painter->getResolution(), g_window.getSize());
    g_painter->resetState();

    // Ten saved states fit; an eleventh is refused, and its pop restores nothing so that the others stay paired.
    g_logger.clearHistory();
    for(int i = 0; i < 11; ++i) {
        // The red value marks each state with its number, so the pops below can tell that they
        // come back in reverse order. The eleventh push, with i = 10, is the one refused.
        g_painter->setColor(Color(i, 0, 0));
        g_painter->pushState();
    }
    EXPECT_EQ(painter().getSavedStateCount(), 10);
    g_painter->setColor(Color::blue);
    g_painter->popState();
    EXPECT_EQ(g_painter->getColor(), Color::blue) << "the refused state's pop";
    for(int i = 9; i >= 0; --i) {
        g_painter->popState();
        EXPECT_EQ(g_painter->getColor(), Color(i, 0, 0));
    }
    // Both stacks are empty by now, so each of these pops is refused and leaves the painter as it
    // was.
    g_painter->popState();
    g_painter->popTransformMatrix();
    EXPECT_EQ(g_painter->getColor(), Color(0, 0, 0));
    const std::vector<qvtest::LoggedLine> lines = qvtest::logHistory();
    // One line for the eleventh push and one for each of the two pops on an empty stack. The pop
    // that belonged to the refused push is expected, so it logs nothing.
    ASSERT_EQ(lines.size(), 3u);
    for(const qvtest::LoggedLine& line : lines)
        EXPECT_EQ(line.level, Fw::LogError) << line.message;
}

TEST_F(PainterTest, ResolutionProjectionAndClipRectangles)
{
    g_painter->setResolution(Size(800, 600));
    const Matrix3 projection = painter().getProjectionMatrix();
    // x is scaled by 2 / 800 = 0.0025 and moved by -1, so 0 maps to -1 and 800 to 1. y is scaled
    // by -2 / 600 and moved by 1, which puts row 0 at the top of GL's range and row 600 at the
    // bottom.
    const float expected[9] = {0.0025f, 0, 0, 0, -2.0f / 600, 0, -1, 1, 1};
    for(int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(projection[i], expected[i]) << i;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    g_painter->setClipRect(Rect(10, 20, 100, 50));
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // The box starts at 600 - (20 + 50) = 530, reckoned from the resolution set above and not from
    // the window's height.
    EXPECT_EQ((std::vector<GLint>(box, box + 4)), (std::vector<GLint>{10, 530, 100, 50}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // An invalid rectangle means no clipping: the scissor test goes off and the box returns to the
    // full resolution.
    g_painter->setClipRect(Rect());
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ((std::vector<GLint>(box, box + 4)), (std::vector<GLint>{0, 0, 800, 600}));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // The painter that is not current follows the device's resize too, and gets its viewport when bound.
    g_graphics.resize(Size(320, 200));
    EXPECT_EQ(g_graphics.getPainterOGL1()->getResolution(), Size(320, 200));
    EXPECT_EQ(g_graphics.getPainterOGL2()->getResolution(), Size(320, 200));
    // GL has one viewport for both painters, so the one that was not current can only apply its
    // size when it is selected.
    g_graphics.selectPainterEngine(Graphics::PainterOpenGL1);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    // Gives the device the window's real size again, which the rest of this test had replaced.
    g_graphics.resize(g_window.getSize());
}

TEST_F(PainterTest, SettingNoTextureKeepsGlsBinding)
{
    g_painter->setTexture(texture);
    g_painter->setTexture(static_cast<Texture*>(nullptr));
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    // Setting no texture changes only what the painter remembers. Leaving GL's binding alone is
    // what makes the next setTexture() free of calls.
    EXPECT_EQ(GLuint(binding), texture->getId());
    glCalls.counts.clear();
    glCalls.counting = true;
    g_painter->setTexture(texture);
    glCalls.counting = false;
    EXPECT_EQ(glCalls["glBindTexture"], 0) << "the same GL name is bound already";

    // The painter notices a texture it has set turned upside down.
    texture->setUpsideDown(true);
    // The pointer is the one already set, so comparing pointers alone would miss the change. The
    // texture's matrix has to be looked at again on each call.
    g_painter->setTexture(texture);
    EXPECT_EQ(painter().getTextureMatrix(), texture->getTextureMatrix());
}

} // namespace
