// Cursors on the real server, read back with XFixes: the three colours, the hot spot, hiding and the show count.
#include "platform/x11cursors.h"

#include "image/image.h"
#include "support/logcapture.h"
#include "support/windowfixture.h"

#include <X11/extensions/Xfixes.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Shown {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    unsigned long serial = 0;
    std::vector<uint32_t> pixels;
};

class X11CursorsTest : public qvtest::X11WindowTest {
protected:
    void SetUp() override
    {
        X11WindowTest::SetUp();
        int eventBase, errorBase;
        ASSERT_TRUE(XFixesQueryExtension(driver.display(), &eventBase, &errorBase));
        showFocused();
        driver.moveTo(340 + 100, 272 + 100);
    }
    Shown shown()
    {
        frame();
        XSync(driver.display(), False);
        Shown s;
        XFixesCursorImage* image = XFixesGetCursorImage(driver.display());
        if(!image)
            return s;
        s.width = image->width;
        s.height = image->height;
        s.xhot = image->xhot;
        s.yhot = image->yhot;
        s.serial = image->cursor_serial;
        for(int i = 0; i < image->width * image->height; ++i)
            s.pixels.push_back(static_cast<uint32_t>(image->pixels[i]));
        XFree(image);
        return s;
    }
    // A 32 x 32 image: opaque white, all zero, opaque red and half-transparent white in the first four pixels,
    // opaque black everywhere else.
    static ImagePtr image()
    {
        std::vector<uint8_t> rgba;
        for(int i = 0; i < 32 * 32; ++i)
            rgba.insert(rgba.end(), {0, 0, 0, 255});
        const uint8_t first[] = {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 255, 255, 128};
        std::copy(std::begin(first), std::end(first), rgba.begin());
        return ImagePtr(new Image(Size(32, 32), 4, rgba.data()));
    }
};

TEST_F(X11CursorsTest, ImagesBecomeWhiteTransparentAndBlackCursors)
{
    const Shown standard = shown();
    ASSERT_GT(standard.width, 0);
    const int id = window.loadMouseCursor(image(), Point(3, 5));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(window.loadMouseCursor(image(), Point(0, 0)), 1);
    EXPECT_EQ(shown().serial, standard.serial) << "making a cursor shows nothing yet";

    window.setMouseCursor(id);
    const Shown ours = shown();
    ASSERT_EQ(ours.width, 32);
    ASSERT_EQ(ours.height, 32);
    EXPECT_EQ(ours.xhot, 3);
    EXPECT_EQ(ours.yhot, 5);
    EXPECT_EQ(ours.pixels[0], 0xffffffffu);
    EXPECT_EQ(ours.pixels[1], 0x00000000u);
    EXPECT_EQ(ours.pixels[2], 0xff000000u) << "red is black";
    EXPECT_EQ(ours.pixels[3], 0xff000000u) << "half-transparent white is black";
    EXPECT_EQ(ours.pixels[100], 0xff000000u);

    // Ids the window never handed out change nothing.
    for(int bad : {-1, 2, 100}) {
        window.setMouseCursor(bad);
        EXPECT_EQ(shown().serial, ours.serial);
    }
    window.restoreMouseCursor();
    EXPECT_EQ(shown().serial, standard.serial);
}

TEST_F(X11CursorsTest, HidingKeepsTheShowCount)
{
    const Shown standard = shown();
    const int id = window.loadMouseCursor(image(), Point(0, 0));

    window.hideMouse();
    const Shown blank = shown();
    EXPECT_NE(blank.serial, standard.serial);
    for(uint32_t pixel : blank.pixels)
        EXPECT_EQ(pixel >> 24, 0u) << "hidden means fully transparent";
    window.hideMouse();
    window.showMouse();
    EXPECT_EQ(shown().serial, blank.serial) << "two hides need two shows";
    window.showMouse();
    EXPECT_EQ(shown().serial, standard.serial);

    // A hover shows its cursor without raising the count above zero, so a later hide still hides.
    window.setMouseCursor(id);
    window.restoreMouseCursor();
    window.hideMouse();
    EXPECT_EQ(shown().serial, blank.serial);
    // A cursor change while hidden shows the pointer again, as one step of the count.
    window.setMouseCursor(id);
    EXPECT_EQ(shown().width, 32);
    window.hideMouse();
    EXPECT_EQ(shown().serial, blank.serial);
    window.showMouse();
    EXPECT_EQ(shown().width, 32);

    // Explicit shows do count up.
    window.showMouse();
    window.hideMouse();
    EXPECT_EQ(shown().width, 32);
}

TEST_F(X11CursorsTest, ImagesOfTheWrongShapeAreRefused)
{
    const struct {
        ImagePtr image;
        const char* error;
    } cases[] = {
        {ImagePtr(new Image(Size(32, 32), 3)), "the cursor image must have 4 channels"},
        {ImagePtr(new Image(Size(24, 24), 4)), "the cursor image must have 32x32 dimension"},
        {ImagePtr(new Image(Size(32, 16), 4)), "the cursor image must have 32x32 dimension"},
    };
    for(const auto& c : cases) {
        g_logger.clearHistory();
        EXPECT_EQ(window.loadMouseCursor(c.image, Point(0, 0)), -1);
        const std::vector<qvtest::LoggedLine> lines = qvtest::logHistory();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, Fw::LogError);
        EXPECT_EQ(lines[0].message.substr(0, lines[0].message.find('\n')), std::string("ERROR: ") + c.error);
    }
    // A refused image takes no id: the next good one is still the first.
    EXPECT_EQ(window.loadMouseCursor(image(), Point(0, 0)), 0);
}

} // namespace
