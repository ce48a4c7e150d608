// Frame buffers through frame buffer objects and through the back-buffer fallback, read back with glReadPixels.
#include "graphics/framebuffer.h"

#include "graphics/framebufferpool.h"
#include "graphics/painterogl.h"
#include "graphics/texture.h"
#include "support/graphicsfixture.h"
#include "support/logcapture.h"

namespace {

using qvtest::Rgba;

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255};

// Each case runs with frame buffer objects and again with the copies from the back buffer.
class FrameBufferTest : public qvtest::GraphicsTest, public testing::WithParamInterface<bool> {
protected:
    // The choice is made before the device starts, so the whole test runs with one kind of frame
    // buffer.
    void beforeInit() override { g_graphics.setUseFramebufferObjects(GetParam()); }
    bool objects() const { return GetParam(); }

    static void fill(const Rect& rect, Rgba c)
    {
        g_painter->setColor(Color(c.r, c.g, c.b, c.a));
        g_painter->fillRect(rect);
    }
};

// The generator turns the flag into a readable suffix, giving names such as
// Both/FrameBufferTest.NestedBuffersRestoreEachOther/Objects, which can be used in a test filter.
INSTANTIATE_TEST_SUITE_P(Both, FrameBufferTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Objects" : "BackBuffer";
                         });

TEST_P(FrameBufferTest, DrawsIntoItsTextureAndLeavesTheWindowAsItWas)
{
    // Guards the meaning of both runs: if the context had no frame buffer objects, the "Objects"
    // run would otherwise test the fallback a second time without anyone noticing.
    ASSERT_EQ(g_graphics.canUseFramebufferObjects(), objects());
    clearTo(kBlue);
    FrameBufferPtr framebuffer = g_framebuffers.createFrameBuffer();
    framebuffer->resize(Size(64, 32));
    EXPECT_EQ(framebuffer->getSize(), Size(64, 32));
    const TexturePtr texture = framebuffer->getTexture();
    EXPECT_TRUE(texture->isUpsideDown());
    EXPECT_TRUE(texture->isSmooth());
    framebuffer->resize(Size(64, 32));
    EXPECT_EQ(framebuffer->getTexture(), texture) << "the same size makes nothing new";

    framebuffer->bind();
    g_painter->setAlphaWriting(true);
    EXPECT_EQ(g_painter->getResolution(), Size(64, 32));
    fill(Rect(0, 0, 64, 32), kRed);
    // Different colours in opposite corners show a flip in either direction, which one plain fill
    // could not.
    fill(Rect(0, 0, 8, 8), kGreen);
    fill(Rect(56, 24, 8, 8), kYellow);
    if(!objects()) {
        // The fallback draws in the window itself, with the buffer's last row on the window's last
        // row. Buffer row 2 of 32 is therefore window row height - 32 + 2, or height - 30, and
        // buffer row 30 is height - 2.
        EXPECT_EQ(pixel(2, g_window.getHeight() - 30), kGreen) << "drawn in the window's bottom-left corner";
        EXPECT_EQ(pixel(60, g_window.getHeight() - 2), kYellow);
    }
    framebuffer->release();

    EXPECT_EQ(pixel(2, 2), kBlue) << "what the window showed is back";
    EXPECT_EQ(pixel(60, 28), kBlue);
    EXPECT_EQ(g_painter->getResolution(), g_window.getSize());

    // Replace copies the buffer's pixels as they are, so the expected colours don't depend on
    // blending with the blue underneath.
    g_painter->setCompositionMode(Painter::CompositionReplace);
    framebuffer->draw(Rect(100, 100, 64, 32), Rect(0, 0, 64, 32));
    g_painter->setCompositionMode(Painter::CompositionNormal);
    // The copy is drawn at (100, 100) with scale 1, so each probe is a buffer position plus 100:
    // (2, 2) is in the green corner, (60, 28) in the yellow one and (30, 15) in the red between.
    // The last probe, (99, 99), is one pixel outside the copy.
    EXPECT_EQ(pixel(102, 102), kGreen) << "the top-left corner stays at the top left";
    EXPECT_EQ(pixel(160, 128), kYellow);
    EXPECT_EQ(pixel(130, 115), kRed);
    EXPECT_EQ(pixel(99, 99), kBlue);
}

TEST_P(FrameBufferTest, ABufferTallerThanTheWindowKeepsItsTopRows)
{
    const Size window = g_window.getSize();
    clearTo(kBlue);
    FrameBufferPtr framebuffer = g_framebuffers.createFrameBuffer();
    framebuffer->resize(Size(128, 2048));
    // The size is read back after the resize because the fallback cuts the height to the window's.
    // The fills below use this height, so the yellow mark lands in the last row that really exists
    // in both runs.
    const Size usable = framebuffer->getSize();
    EXPECT_EQ(usable, objects() ? Size(128, 2048) : Size(128, window.height()));

    framebuffer->bind();
    g_painter->setAlphaWriting(true);
    fill(Rect(0, 0, 128, usable.height()), kRed);
    fill(Rect(0, 0, 8, 8), kGreen);
    fill(Rect(0, usable.height() - 8, 8, 8), kYellow);
    framebuffer->release();
    EXPECT_EQ(pixel(2, 2), kBlue);

    // Its top rows shown at the top of the window, scale 1.
    g_painter->setCompositionMode(Painter::CompositionReplace);
    framebuffer->draw(Rect(200, 0, 128, 400), Rect(0, 0, 128, 400));
    g_painter->setCompositionMode(Painter::CompositionNormal);
    EXPECT_EQ(pixel(202, 2), kGreen);
    EXPECT_EQ(pixel(202, 20), kRed);
    if(!objects()) {
        // The last usable row drawn is the last row the window gave.
        framebuffer->draw(Rect(400, 0, 8, 8), Rect(0, usable.height() - 8, 8, 8));
        EXPECT_EQ(pixel(402, 2), kYellow);
    }
    // Without objects the fallback never reaches past the window, whatever the texture's size.
    if(!objects()) {
        FrameBufferPtr huge = g_framebuffers.createFrameBuffer();
        huge->resize(Size(2048, 2048));
        EXPECT_EQ(huge->getSize(), window);
    }
}

TEST_P(FrameBufferTest, ReleaseRestoresThePainterStateFromBeforeTheBind)
{
    FrameBufferPtr framebuffer = g_framebuffers.createFrameBuffer();
    framebuffer->resize(Size(16, 16));
    // Every value set here differs from the default the bind must install, so both the reset and
    // the later restore are visible.
    g_painter->setColor(Color(10, 20, 30, 40));
    g_painter->setOpacity(0.5f);
    g_painter->setClipRect(Rect(1, 2, 30, 40));
    g_painter->translate(5, 6);
    const Matrix3 transform = static_cast<PainterOGL*>(g_painter)->getTransformMatrix();

    framebuffer->bind();
    EXPECT_EQ(g_painter->getColor(), Color::white) << "drawing starts from the default state";
    EXPECT_EQ(g_painter->getOpacity(), 1.0f);
    EXPECT_FALSE(g_painter->getClipRect().isValid());
    EXPECT_EQ(static_cast<PainterOGL*>(g_painter)->getTransformMatrix(), Matrix3());
    // Changes the state inside the bind, so that the release has to bring the old colour back and
    // can't pass by leaving things alone.
    g_painter->setColor(Color::red);
    framebuffer->release();

    EXPECT_EQ(g_painter->getColor(), Color(10, 20, 30, 40));
    EXPECT_EQ(g_painter->getOpacity(), 0.5f);
    EXPECT_EQ(g_painter->getClipRect(), Rect(1, 2, 30, 40));
    EXPECT_EQ(static_cast<PainterOGL*>(g_painter)->getTransformMatrix(), transform);
}

TEST_P(FrameBufferTest, NestedBuffersRestoreEachOther)
{
    if(!objects())
        GTEST_SKIP() << "nesting is a matter of frame buffer objects";
    FrameBufferPtr outer = g_framebuffers.createFrameBuffer(), inner = g_framebuffers.createFrameBuffer();
    outer->resize(Size(16, 16));
    inner->resize(Size(8, 8));
    outer->bind();
    // boundFrameBuffer() belongs to the class, not to one buffer, and 0 stands for the window. It
    // is compared with GL's own binding below, since the record and GL must agree for nested
    // releases to work.
    const unsigned int outerName = FrameBuffer::boundFrameBuffer();
    EXPECT_NE(outerName, 0u);
    inner->bind();
    EXPECT_NE(FrameBuffer::boundFrameBuffer(), outerName);
    inner->release();
    EXPECT_EQ(FrameBuffer::boundFrameBuffer(), outerName);
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(GLuint(binding), outerName);
    g_painter->setAlphaWriting(true);
    fill(Rect(0, 0, 16, 16), kGreen);
    outer->release();
    EXPECT_EQ(FrameBuffer::boundFrameBuffer(), 0u);

    clearTo(kBlue);
    outer->draw(Rect(0, 0, 16, 16), Rect(0, 0, 16, 16));
    // Pixel (8, 8) lies outside the 8 by 8 inner buffer, whose last pixel is (7, 7), but inside
    // the outer one. It can only be green if the outer buffer received the fill.
    EXPECT_EQ(pixel(8, 8), kGreen) << "what was drawn after the inner release went to the outer buffer";
}

TEST_P(FrameBufferTest, UnsizedOrRefusedBuffersAreHarmless)
{
    auto* painter = static_cast<PainterOGL*>(g_painter);
    FrameBufferPtr framebuffer = g_framebuffers.createFrameBuffer();
    // Before any size: nothing to bind, draw or release.
    EXPECT_EQ(framebuffer->getSize(), Size(0, 0));
    framebuffer->release();
    // A bind saves the painter's state, so one that has nothing to bind must not save it. The
    // count of 0 shows this, and the release after it must then pop nothing.
    framebuffer->bind();
    EXPECT_EQ(painter->getSavedStateCount(), 0);
    framebuffer->draw(Rect(0, 0, 8, 8), Rect(0, 0, 8, 8));
    framebuffer->release();
    EXPECT_EQ(painter->getSavedStateCount(), 0);

    // A caller's saved state is not popped by a release that had no bind.
    painter->pushState();
    FrameBufferPtr other = g_framebuffers.createFrameBuffer();
    other->resize(Size(8, 8));
    other->release();
    EXPECT_EQ(painter->getSavedStateCount(), 1);
    painter->popState();

    // The limit of 1024 makes 2048 by 16 too wide, while the other two sizes are refused for being
    // empty.
    g_graphics.setMaxTextureSize(1024);
    g_logger.clearHistory();
    for(const Size& size : {Size(0, 0), Size(16, 0), Size(2048, 16)}) {
        framebuffer->resize(size);
        EXPECT_FALSE(framebuffer->isUsable()) << size.width() << "x" << size.height();
        framebuffer->bind();
        EXPECT_EQ(painter->getSavedStateCount(), 0);
        framebuffer->release();
    }
    // Three sizes give three lines, so binding and releasing a refused buffer must log nothing
    // further.
    EXPECT_EQ(qvtest::logHistory().size(), 3u) << "each refusal is logged, and nothing ends the program";
    framebuffer->resize(Size(8, 8));
    EXPECT_TRUE(framebuffer->isUsable()) << "a good size mends it";
}

TEST_P(FrameBufferTest, ThePoolLetsGoOfBuffersNobodyElseHolds)
{
    const FrameBufferPtr kept = g_framebuffers.createFrameBuffer();
    // The count is taken with "kept" already in the pool, so the limit below allows for it.
    const size_t base = g_framebuffers.getFrameBufferCount();
    // The temporary pointer is gone at the end of the statement, so the pool is then the only
    // holder. A pool that never let go would end at base + 100.
    for(int i = 0; i < 100; ++i)
        g_framebuffers.createFrameBuffer()->resize(Size(8, 8));
    EXPECT_LE(g_framebuffers.getFrameBufferCount(), base + 1) << "one dropped buffer at most waits for the next";
    kept->resize(Size(4, 4));
    EXPECT_EQ(kept->getSize(), Size(4, 4)) << "a held buffer stays usable";
}

} // namespace
