// The benchmarks' window and graphics device, brought up once for every file that draws.
#pragma once

#include <cstdlib>

#include "core/clock.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "platform/platformwindow.h"

// False without a display. An inline function keeps one flag for the whole binary.
inline bool graphicsUp()
{
    static const bool up = [] {
        if(!std::getenv("DISPLAY"))
            return false;
        if(!g_painter) {
            // The same rasteriser threads for every run, whatever the machine.
            setenv("LP_NUM_THREADS", "4", 0);
            g_clock.update();
            g_window.init("qvbench");
            g_window.show();
            for(int i = 0; i < 5000 && !g_window.isVisible(); ++i) {
                g_clock.update();
                g_window.poll();
            }
            g_graphics.init();
            g_graphics.resize(g_window.getSize());
        }
        return g_graphics.selectPainterEngine(Graphics::PainterOpenGL2);
    }();
    return up;
}
