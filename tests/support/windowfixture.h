// A real X11 window on the test's private Xvfb, shown, focused and pumped frame by frame.
#pragma once

#include "core/clock.h"
#include "platform/x11window.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

inline testing::Environment* const xserver = testing::AddGlobalTestEnvironment(new XServerEnvironment);

class X11WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_clock.update();
        window.init("qvclient");
        window.setOnInputEvent([this](const InputEvent& event) { events.push_back(event); });
        window.setOnResize([this](const Size& size) { resized.push_back(size); });
    }
    void TearDown() override { window.terminate(); }

    void frame()
    {
        g_clock.update();
        window.poll();
    }
    bool frameUntil(const std::function<bool()>& done, int millis = 5000)
    {
        return qvtest::stepUntil([this] { frame(); }, done, millis);
    }
    // Shown, mapped and focused, with the pointer resting inside.
    void showFocused()
    {
        window.show();
        ASSERT_TRUE(frameUntil([this] { return window.isVisible(); }));
        driver.focus(window.windowId());
        ASSERT_TRUE(frameUntil([this] { return window.hasFocus(); }));
        events.clear();
        resized.clear();
    }
    // The server's own view of the client area's top-left corner.
    Point serverPosition()
    {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(driver.display(), window.windowId(), driver.root(), 0, 0, &x, &y, &child);
        return Point(x, y);
    }
    std::string xprop(const char* property)
    {
        std::ostringstream id;
        id << "0x" << std::hex << window.windowId();
        return qvtest::runToEnd({"xprop", "-id", id.str(), property});
    }

    qvtest::XDriver driver;
    X11Window window;
    std::vector<InputEvent> events;
    std::vector<Size> resized;
};

} // namespace qvtest
