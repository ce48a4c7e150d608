// The application with its two drawing panes and the frame loop that paces them.
#include "app/graphicalapplication.h"

#include "core/clock.h"
#include "lua/luavaluecasts.h"
#include "stdext/time.h"

void GraphicalApplication::run()
{
    m_running = true;
    g_clock.update();
    poll();
    g_clock.update();
    poll();
    g_clock.update();
    g_lua.callGlobalField("g_app", "onRun");

    while(!isStopping()) {
        poll();

        if(m_backgroundFrameCounter.frameDue()) {
            m_mustRepaint = false;
            m_foregroundFrameCounter.countFrame();
            m_backgroundFrameCounter.countFrame();
        }

        g_clock.update();
        if(m_backgroundFrameCounter.update())
            g_lua.callGlobalField("g_app", "onFps", m_backgroundFrameCounter.getFps());
        m_foregroundFrameCounter.update();

        int32_t remaining = m_backgroundFrameCounter.remainingMicros();
        if(remaining >= 4000)
            stdext::microsleep(static_cast<uint32_t>(remaining));
    }

    m_running = false;
    m_stopping = false;
}

void GraphicalApplication::close()
{
    // Handlers of a close request run as if inside an input event.
    m_onInputEvent = true;
    Application::close();
    m_onInputEvent = false;
}
