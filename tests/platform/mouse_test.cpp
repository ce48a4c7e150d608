// The cursor stack of g_mouse on the real window, the shown cursor read back with XFixes.
#include "platform/mouse.h"

#include "core/resourcemanager.h"
#include "image/image.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/windowfixture.h"

#include <X11/extensions/Xfixes.h>

#include <gtest/gtest.h>

namespace {

class MouseTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.setWriteDir(tmp.path.string()));
        g_clock.update();
        g_x11Window.init("qvclient");
        g_x11Window.show();
        ASSERT_TRUE(frameUntil([] { return g_window.isVisible(); }));
        driver.moveTo(340 + 50, 272 + 50);
        g_window.poll();
        XSync(driver.display(), False);
        XFixesCursorImage* image = XFixesGetCursorImage(driver.display());
        ASSERT_NE(image, nullptr);
        standardSerial = image->cursor_serial;
        XFree(image);
        // Cursors told apart by their colour.
        for(const auto& [name, value] : {std::pair{"white", 255}, {"black", 0}}) {
            std::vector<uint8_t> rgba;
            for(int i = 0; i < 32 * 32; ++i)
                rgba.insert(rgba.end(), {uint8_t(value), uint8_t(value), uint8_t(value), 255});
            Image(Size(32, 32), 4, rgba.data()).savePng(std::string("/") + name + ".png");
            g_mouse.addCursor(name, std::string("/") + name + ".png", Point(0, 0));
        }
    }
    void TearDown() override
    {
        while(g_mouse.isCursorChanged())
            g_mouse.popCursor("");
        g_mouse.terminate();
        g_x11Window.terminate();
        g_resources.terminate();
    }

    bool frameUntil(const std::function<bool()>& done)
    {
        return qvtest::stepUntil(
            [] {
                g_clock.update();
                g_window.poll();
            },
            done);
    }
    // The colour of the cursor shown: "white", "black" or "standard".
    std::string shown()
    {
        g_window.poll();
        XSync(driver.display(), False);
        XFixesCursorImage* image = XFixesGetCursorImage(driver.display());
        std::string name = "none";
        if(image) {
            if(image->cursor_serial == standardSerial)
                name = "standard";
            else if(image->width == 32 && static_cast<uint32_t>(image->pixels[100]) == 0xffffffffu)
                name = "white";
            else if(image->width == 32 && static_cast<uint32_t>(image->pixels[100]) == 0xff000000u)
                name = "black";
            XFree(image);
        }
        return name;
    }

    qvtest::TempDir tmp;
    qvtest::XDriver driver;
    unsigned long standardSerial = 0;
};

TEST_F(MouseTest, PushAndPopFollowTheStack)
{
    EXPECT_EQ(shown(), "standard");
    EXPECT_FALSE(g_mouse.pushCursor("nothing"));
    EXPECT_FALSE(g_mouse.isCursorChanged());

    // Popping a cursor below the top keeps the top shown.
    EXPECT_TRUE(g_mouse.pushCursor("white"));
    EXPECT_TRUE(g_mouse.pushCursor("black"));
    EXPECT_EQ(shown(), "black");
    g_mouse.popCursor("white");
    EXPECT_EQ(shown(), "black");
    g_mouse.popCursor("black");
    EXPECT_EQ(shown(), "standard");
    EXPECT_FALSE(g_mouse.isCursorChanged());

    // Two pushes of one name, one pop: the other stays.
    g_mouse.pushCursor("white");
    g_mouse.pushCursor("black");
    g_mouse.pushCursor("white");
    g_mouse.popCursor("white");
    EXPECT_EQ(shown(), "black");
    g_mouse.popCursor("black");
    EXPECT_EQ(shown(), "white");
    EXPECT_TRUE(g_mouse.isCursorChanged());

    // A known name that is not on the stack changes nothing, not even the shown cursor.
    g_mouse.popCursor("black");
    EXPECT_EQ(shown(), "white");
    EXPECT_TRUE(g_mouse.isCursorChanged());

    // An empty or unknown name removes the top, whatever it is; an empty stack stays as it is.
    g_mouse.pushCursor("black");
    g_mouse.popCursor("");
    EXPECT_EQ(shown(), "white");
    g_mouse.popCursor("unknown");
    EXPECT_EQ(shown(), "standard");
    g_mouse.popCursor("");
    EXPECT_EQ(shown(), "standard");
    EXPECT_FALSE(g_mouse.isCursorChanged());
}

TEST_F(MouseTest, NamesAreForgottenAtTerminateAndReplacedByAddCursor)
{
    g_mouse.pushCursor("white");
    // A name added again points at the new cursor.
    g_mouse.addCursor("white", "/black.png", Point(0, 0));
    g_mouse.pushCursor("white");
    EXPECT_EQ(shown(), "black");

    // A missing file is logged twice and registers nothing.
    g_logger.clearHistory();
    g_mouse.addCursor("ghost", "/ghost.png", Point(0, 0));
    const std::vector<qvtest::LoggedLine> lines = qvtest::logHistory();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message.rfind("ERROR: unable to load image '/ghost.png'", 0), 0u);
    EXPECT_EQ(lines[1].message.rfind("ERROR: unable to load cursor image file /ghost.png", 0), 0u);
    EXPECT_EQ(lines[2].message, "ERROR: unable to load cursor ghost");
    EXPECT_FALSE(g_mouse.pushCursor("ghost"));

    g_mouse.terminate();
    EXPECT_FALSE(g_mouse.pushCursor("black"));
    EXPECT_TRUE(g_mouse.isCursorChanged()) << "the stack outlives the names";
    EXPECT_EQ(shown(), "black");
}

TEST_F(MouseTest, ButtonStatesComeFromTheWindow)
{
    driver.button(Button3, true);
    ASSERT_TRUE(frameUntil([] { return g_mouse.isPressed(Fw::MouseRightButton); }));
    EXPECT_EQ(g_mouse.isPressed(Fw::MouseRightButton), g_window.isMouseButtonPressed(Fw::MouseRightButton));
    EXPECT_FALSE(g_mouse.isPressed(static_cast<Fw::MouseButton>(9)));
    driver.button(Button3, false);
    ASSERT_TRUE(frameUntil([] { return !g_mouse.isPressed(Fw::MouseRightButton); }));
}

} // namespace
