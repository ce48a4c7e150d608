// The graphics device on Mesa: what it reads from the context, the switches, and the painter choice on
// contexts that Mesa is told to make older or poorer (this test program run again with its overrides).
#include "graphics/graphics.h"

#include "graphics/coordinatebuffer.h"
#include "graphics/framebuffer.h"
#include "graphics/framebufferpool.h"
#include "graphics/painterogl.h"
#include "graphics/texture.h"
#include "support/command.h"
#include "support/graphicsfixture.h"

#include <cstdio>
#include <sstream>

namespace {

using qvtest::GraphicsTest;

TEST_F(GraphicsTest, TheDeviceReadsItsContext)
{
    // The value is asked of GL directly, as the device should report the context's own limit when
    // no smaller one was set.
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    EXPECT_EQ(g_graphics.getMaxTextureSize(), maxTextureSize);
    EXPECT_EQ(g_graphics.getAlphaBits(), 8) << "the cached foreground needs the back buffer's alpha";
    EXPECT_TRUE(g_graphics.canCacheBackbuffer());
    EXPECT_TRUE(g_graphics.isOk());
    EXPECT_EQ(g_graphics.getViewportSize(), g_window.getSize());
    // The extension is present, so the refusal on the next line comes from the device's setting
    // and not from the context.
    EXPECT_TRUE(GLEW_ARB_vertex_buffer_object);
    EXPECT_FALSE(g_graphics.canUseVertexBufferObjects()) << "vetoed by default";
    EXPECT_TRUE(g_graphics.canUseShaders());
    EXPECT_EQ(g_graphics.getPainterEngine(), Graphics::PainterOpenGL2);
    // PainterAny is a request to pick some engine, so selecting it succeeds although it is not an
    // engine that can be available itself.
    EXPECT_TRUE(g_graphics.selectPainterEngine(Graphics::PainterAny));
    EXPECT_FALSE(g_graphics.isPainterEngineAvailable(Graphics::PainterAny));

    g_graphics.terminate();
    EXPECT_EQ(g_painter, nullptr);
    EXPECT_FALSE(g_graphics.isOk());
    // A texture that outlives the device deletes nothing through GL.
    g_graphics.init();
    TexturePtr survivor(new Texture(Size(4, 4)));
    g_graphics.terminate();
    // Dropping the last reference destroys the texture while no device is running. The device is
    // started again only afterwards, so the destructor can't lean on it.
    survivor = nullptr;
    g_graphics.init();
}

class SmallTexturesTest : public GraphicsTest {
protected:
    // Has to happen before the device starts, because the limit is weighed against the context's
    // own during init. 1000 is less than both sides of the display.
    void beforeInit() override { g_graphics.setMaxTextureSize(1000); }
};

TEST_F(SmallTexturesTest, ALimitBelowTheDisplayKeepsAndEndsCaching)
{
    EXPECT_EQ(g_graphics.getMaxTextureSize(), 1000) << "a smaller limit set before init stays";
    EXPECT_FALSE(g_graphics.canCacheBackbuffer()) << "the display is 1280 x 1024";
}

class VertexBuffersTest : public GraphicsTest {
protected:
    void beforeInit() override { g_graphics.setUseVertexBufferObjects(true); }
};

TEST_F(VertexBuffersTest, OnlyBuffersOf48VerticesOrMoreAreUploadedAndOnlyOnceAChange)
{
    ASSERT_TRUE(g_graphics.canUseVertexBufferObjects());
    CoordinateBuffer small, large;
    small.enableHardwareCaching();
    large.enableHardwareCaching();
    // One vertex short of the threshold, so caching stays off although it was asked for.
    for(int i = 0; i < 47; ++i)
        small.addVertex(float(i), 0);
    small.updateHardwareBuffers();
    EXPECT_FALSE(small.isHardwareCached());
    EXPECT_EQ(small.getHardwareVertexBuffer(), nullptr);

    // Each rectangle is two triangles, 6 vertices, so 8 of them give exactly 48, the smallest
    // number that is uploaded.
    for(int i = 0; i < 8; ++i)
        large.addRect(Rect(10 * i, 0, 10, 10), Rect(0, 0, 4, 4));
    large.updateHardwareBuffers();
    ASSERT_TRUE(large.isHardwareCached());
    HardwareBuffer* vertices = large.getHardwareVertexBuffer();
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(large.getHardwareTextureCoordBuffer(), nullptr);
    GLint bytes = 0;
    vertices->bind();
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    HardwareBuffer::unbind();
    // 48 vertices of two floats, 4 bytes each, make 384 bytes.
    EXPECT_EQ(bytes, 48 * 2 * 4);

    // Drawn from the buffer objects, by both painters.
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        g_graphics.selectPainterEngine(engine);
        clearTo({0, 0, 0, 255});
        g_painter->setColor(Color::green);
        g_painter->fillCoordinates(large);
        // x 75 is in the last of the eight rectangles, which spans 70 to 79, so the draw must have
        // used the buffer to its end.
        EXPECT_EQ(pixel(75, 5), (qvtest::Rgba{0, 255, 0, 255})) << "engine " << engine;
    }
    large.addRect(Rect(0, 20, 10, 10));
    EXPECT_FALSE(large.isHardwareCached()) << "a change waits for the next upload";
    // The pointer must be the same after the upload: the larger data goes into the existing buffer
    // object, and anyone who holds the pointer stays valid.
    large.updateHardwareBuffers();
    EXPECT_TRUE(large.isHardwareCached());
    EXPECT_EQ(large.getHardwareVertexBuffer(), vertices) << "refilled in place";

    // Caching asked for while the device takes no buffer objects is kept for when it does.
    g_graphics.setUseVertexBufferObjects(false);
    CoordinateBuffer early;
    // The wish is recorded while the switch is off. The first upload attempt does nothing, and the
    // second succeeds without enableHardwareCaching() being called again.
    early.enableHardwareCaching();
    for(int i = 0; i < 8; ++i)
        early.addRect(Rect(10 * i, 0, 10, 10));
    early.updateHardwareBuffers();
    EXPECT_FALSE(early.isHardwareCached());
    g_graphics.setUseVertexBufferObjects(true);
    early.updateHardwareBuffers();
    EXPECT_TRUE(early.isHardwareCached());
}

// Run by the next test in a child with Mesa's overrides; prints what the device made of the context.
TEST_F(GraphicsTest, DISABLED_ReportTheDevice)
{
    // Asked before the selection below, so the report shows both whether the engine is offered and
    // what happens when it is requested anyway.
    const bool fixedOnly = !g_graphics.isPainterEngineAvailable(Graphics::PainterOpenGL2);
    const bool selectedShaders = g_graphics.selectPainterEngine(Graphics::PainterOpenGL2);
    FrameBufferPtr framebuffer = g_framebuffers.createFrameBuffer();
    framebuffer->resize(Size(16, 16));
    framebuffer->bind();
    g_painter->setAlphaWriting(true);
    // The green travels through a frame buffer onto a blue window. "drawn=1" therefore means that
    // the frame buffer path in use works, not merely that it was chosen.
    g_painter->clear(Color::green);
    framebuffer->release();
    clearTo({0, 0, 255, 255});
    framebuffer->draw(Rect(0, 0, 16, 16), Rect(0, 0, 16, 16));
    // The parent test compares this line as a whole, so its words, spacing and field order must
    // match the strings there.
    std::printf("report fixedOnly=%d selectShaders=%d engine=%d cache=%d fbo=%d drawn=%d\n", fixedOnly, selectedShaders,
                int(g_graphics.getPainterEngine()), g_graphics.canCacheBackbuffer(),
                g_graphics.canUseFramebufferObjects(), pixel(8, 8) == qvtest::Rgba{0, 255, 0, 255});
    // Pushes the line out of the stdio buffer at once, before the fixture's teardown runs in the
    // child.
    std::fflush(stdout);
}

// A plain TEST without the graphics fixture: the device under examination is made in the child
// process, where the overrides take effect as the context is created.
TEST(GraphicsDevice, ThePainterChoiceFollowsWhatTheContextOffers)
{
    // An empty environment comes first as the reference, and each other case takes something away
    // from it. "engine" is the number of the painter in use, 1 for fixed functions and 2 for
    // shaders.
    const struct {
        const char* environment;
        const char* report;
    } cases[] = {
        {"", "report fixedOnly=0 selectShaders=1 engine=2 cache=1 fbo=1 drawn=1"},
        // No OpenGL 2.0: the fixed-function painter alone, caching still on.
        {"MESA_GL_VERSION_OVERRIDE=1.5", "report fixedOnly=1 selectShaders=0 engine=1 cache=1 fbo=1 drawn=1"},
        // No frame buffer objects: frame buffers copy from the back buffer.
        {"MESA_EXTENSION_OVERRIDE='-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object'",
         "report fixedOnly=0 selectShaders=1 engine=2 cache=1 fbo=0 drawn=1"},
    };
    for(const auto& c : cases)
        EXPECT_EQ(qvtest::childReport(c.environment, "GraphicsTest.DISABLED_ReportTheDevice"), c.report)
            << c.environment;
}

} // namespace
