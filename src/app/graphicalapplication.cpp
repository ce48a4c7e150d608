// The application with its two drawing panes and the frame loop that paces them.
#include "app/graphicalapplication.h"

#include "core/clock.h"
#include "core/logger.h"
#include "lua/luavaluecasts.h"
#include "platform/mouse.h"
#include "platform/platformwindow.h"
#include "sound/soundmanager.h"
#include "stdext/time.h"

void GraphicalApplication::start(std::vector<std::string>& args)
{
    // The logger sits below the window, so the window's fatal box is handed down to it.
    g_logger.setFatalBox([](const std::string& text) { g_window.displayFatalError(text); });
    Application::start(args);

    g_window.init(m_compactName);
    g_window.hide();
    g_window.setOnResize([this](const Size& size) { resize(size); });
    g_window.setOnInputEvent([this](const InputEvent& event) { inputEvent(event); });
    g_window.setOnClose([this] { close(); });

    g_mouse.init();
    resize(g_window.getSize());
    // Without a device the program runs on without sound.
    g_sounds.init();
}

void GraphicalApplication::stopScripts()
{
    g_window.hide();
    Application::stopScripts();
}

void GraphicalApplication::release()
{
    Application::release();

    // The devices go after the kernel; terminated stands only once they are gone too.
    m_terminated = false;
    g_sounds.terminate();
    g_mouse.terminate();
    g_window.terminate();
    m_terminated = true;
}

void GraphicalApplication::poll()
{
    g_sounds.poll();
    g_window.poll();
    Application::poll();
}

void GraphicalApplication::resize(const Size&)
{
    // What the graphics device and the widgets do with the new size runs as if inside an input event.
    m_onInputEvent = true;
    m_onInputEvent = false;
    m_mustRepaint = true;
}

void GraphicalApplication::inputEvent(const InputEvent&)
{
    // Scripts that the widgets call for this event run inside the flag, which the bot-call rule reads.
    m_onInputEvent = true;
    m_onInputEvent = false;
}

void GraphicalApplication::run()
{
    m_running = true;
    g_clock.update();
    poll();
    g_clock.update();
    g_window.show();
    poll();
    g_clock.update();
    g_lua.callGlobalField("g_app", "onRun");

    while(!isStopping()) {
        poll();

        // A minimised window, or one the server has not mapped yet, is not drawn into.
        if(!g_window.isVisible()) {
            stdext::millisleep(11);
            g_clock.update();
            continue;
        }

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
