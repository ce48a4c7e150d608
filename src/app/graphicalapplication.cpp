// The application with its two drawing panes and the frame loop that paces them.
#include "app/graphicalapplication.h"

#include "core/clock.h"
#include "core/logger.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/particlemanager.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "lua/luavaluecasts.h"
#include "platform/mouse.h"
#include "platform/platformwindow.h"
#include "sound/soundmanager.h"
#include "stdext/time.h"
#include "ui/uimanager.h"

GraphicalApplication::GraphicalApplication() = default;
GraphicalApplication::~GraphicalApplication() = default;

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
    g_ui.setRepaintRequest([this] { repaint(); });
    g_ui.init();
    g_graphics.init();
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
    g_particles.terminate();
    // Widgets go while the Lua state that holds their fields is still open.
    g_ui.terminate();
    Application::release();

    // The devices go after the kernel; terminated stands only once they are gone too.
    m_terminated = false;
    g_sounds.terminate();
    g_mouse.terminate();
    // The texture's GL name goes while the device can still delete it.
    m_foregroundTexture = nullptr;
    g_graphics.terminate();
    g_window.terminate();
    m_terminated = true;
}

void GraphicalApplication::poll()
{
    g_sounds.poll();
    g_window.poll();
    g_particles.poll();
    g_textures.poll();
    Application::poll();
}

void GraphicalApplication::resize(const Size& size)
{
    // What the graphics device and the widgets do with the new size runs as if inside an input event.
    m_onInputEvent = true;
    g_graphics.resize(size);
    g_ui.resize(size);
    m_onInputEvent = false;

    if(g_graphics.canCacheBackbuffer()) {
        m_foregroundTexture = TexturePtr(new Texture(size));
        m_foregroundTexture->setUpsideDown(true);
    }
    m_mustRepaint = true;
}

void GraphicalApplication::inputEvent(const InputEvent& event)
{
    // Scripts that the widgets call for this event run inside the flag, which the bot-call rule reads.
    m_onInputEvent = true;
    g_ui.inputEvent(event);
    m_onInputEvent = false;
}

bool GraphicalApplication::canCacheForeground()
{
    // A window larger than a texture may be leaves the texture without a GL name: one pass then.
    return g_graphics.canCacheBackbuffer() && m_foregroundFrameCounter.getMaxFps() != 0 && m_foregroundTexture &&
           m_foregroundTexture->getId() != 0 && m_foregroundTexture->getSize() == g_painter->getResolution();
}

void GraphicalApplication::drawPane(Fw::DrawPane pane)
{
    g_ui.render(pane);
    if(m_paneRenderer)
        m_paneRenderer(pane);
}

void GraphicalApplication::drawFrame(bool cache, bool redrawForeground)
{
    // GLX leaves the back buffer undefined after a swap, so every frame starts from opaque black.
    g_painter->setClipRect(Rect());
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::black);

    if(cache) {
        const Rect viewport(Point(0, 0), g_painter->getResolution());
        if(redrawForeground) {
            m_foregroundFrameCounter.countFrame();
            g_painter->clear(Color::alpha);
            drawPane(Fw::ForegroundPane);
            m_foregroundTexture->copyFromScreen(viewport);
            g_painter->clear(Color::black);
        }
        g_painter->setAlphaWriting(false);
        m_backgroundFrameCounter.countFrame();
        drawPane(Fw::BackgroundPane);
        // The texture's colours already carry the alpha they were drawn with.
        g_painter->setColor(Color::white);
        g_painter->setOpacity(1.0f);
        g_painter->setCompositionMode(Painter::CompositionPremultiplied);
        g_painter->drawTexturedRect(viewport, m_foregroundTexture, viewport);
        g_painter->setCompositionMode(Painter::CompositionNormal);
    } else {
        g_painter->setAlphaWriting(false);
        m_foregroundFrameCounter.countFrame();
        m_backgroundFrameCounter.countFrame();
        drawPane(Fw::BothPanes);
    }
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

        const bool cache = canCacheForeground();
        if(m_backgroundFrameCounter.frameDue()) {
            // A texture that was not kept up while the panes were drawn together is stale.
            bool redrawForeground = cache && !m_lastFrameCached;
            if(m_mustRepaint || m_foregroundFrameCounter.frameDue()) {
                m_mustRepaint = false;
                redrawForeground = true;
            }
            drawFrame(cache, redrawForeground);
            m_lastFrameCached = cache;
            g_window.swapBuffers();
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
