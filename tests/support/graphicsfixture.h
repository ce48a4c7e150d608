// The graphics device on the real window of the test's private Xvfb, with pixels read back from the back buffer.
#pragma once

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/resourcemanager.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "image/image.h"
#include "image/pngencoder.h"
#include "platform/platformwindow.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace qvtest {

// The window lives for the whole test program, shown once: the graphics device comes and goes per test.
class WindowEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        g_clock.update();
        g_window.init("qvtest");
        g_window.show();
        ASSERT_TRUE(stepUntil(
            [] {
                g_clock.update();
                g_window.poll();
            },
            [] { return g_window.isVisible(); }));
    }
    void TearDown() override { g_window.terminate(); }
};

inline testing::Environment* const graphicsXServer = testing::AddGlobalTestEnvironment(new XServerEnvironment);
inline testing::Environment* const graphicsWindow = testing::AddGlobalTestEnvironment(new WindowEnvironment);

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

inline bool near(const Rgba& a, const Rgba& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// RGBA8 pixels of one colour.
inline ImagePtr solidImage(const Size& size, Rgba c)
{
    ImagePtr image(new Image(size, 4));
    std::vector<uint8_t>& pixels = image->getPixels();
    for(size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = uint8_t(c.r);
        pixels[i + 1] = uint8_t(c.g);
        pixels[i + 2] = uint8_t(c.b);
        pixels[i + 3] = uint8_t(c.a);
    }
    return image;
}

inline void setPixel(const ImagePtr& image, int x, int y, Rgba c)
{
    uint8_t* p = image->getPixelData() + (size_t(y) * image->getWidth() + x) * 4;
    p[0] = uint8_t(c.r);
    p[1] = uint8_t(c.g);
    p[2] = uint8_t(c.b);
    p[3] = uint8_t(c.a);
}

inline std::string pngBytes(const ImagePtr& image)
{
    std::ostringstream out;
    encodePng(out, image->getWidth(), image->getHeight(), 4, image->getPixelData());
    return out.str();
}

class GraphicsTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_clock.update();
        ASSERT_TRUE(g_window.isVisible());
        beforeInit();
        g_graphics.init();
        g_graphics.resize(g_window.getSize());
    }
    void TearDown() override
    {
        g_graphics.terminate();
        g_graphics.setUseNonPowerOfTwoTextures(true);
        g_graphics.setUseBilinearFiltering(true);
        g_graphics.setUseFramebufferObjects(true);
        g_graphics.setUseClientArrays(true);
        g_graphics.setUseVertexBufferObjects(false);
        g_graphics.setCacheBackbuffer(true);
        g_graphics.setPreferredPainterEngine(Graphics::PainterAny);
        g_graphics.setMaxTextureSize(-1);
    }
    // Switches that must hold before the device comes up.
    virtual void beforeInit() {}

    // Window pixels, the origin at the top left, read from the back buffer that is being drawn.
    static Rgba pixel(int x, int y)
    {
        uint8_t p[4] = {};
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, g_window.getHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    static void clearTo(Rgba c)
    {
        g_painter->setAlphaWriting(true);
        g_painter->setClipRect(Rect());
        g_painter->clear(Color(c.r, c.g, c.b, c.a));
    }
};

// The texture manager's files: a directory on disk mounted as the root of the search path.
class TextureFilesTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(files.path.string()));
        GraphicsTest::SetUp();
    }
    void TearDown() override
    {
        GraphicsTest::TearDown();
        g_resources.terminate();
    }

    TempDir files;
};

} // namespace qvtest
