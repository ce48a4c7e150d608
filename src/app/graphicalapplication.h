// The application with its two drawing panes and the frame loop that paces them.
#pragma once

#include <functional>

#include "app/application.h"
#include "core/framecounter.h"
#include "graphics/declarations.h"
#include "stdext/size.h"

struct InputEvent;

class GraphicalApplication : public Application {
public:
    using PaneRenderer = std::function<void(Fw::DrawPane)>;

    GraphicalApplication();
    ~GraphicalApplication() override;

    void start(std::vector<std::string>& args) override;
    void stopScripts() override;
    void release() override;
    void run() override;
    void poll() override;
    void close() override;

    void resize(const Size& size);
    void inputEvent(const InputEvent& event);

    void setForegroundPaneMaxFps(int maxFps) { m_foregroundFrameCounter.setMaxFps(maxFps); }
    void setBackgroundPaneMaxFps(int maxFps) { m_backgroundFrameCounter.setMaxFps(maxFps); }
    int getForegroundPaneFps() const { return m_foregroundFrameCounter.getFps(); }
    int getBackgroundPaneFps() const { return m_backgroundFrameCounter.getFps(); }
    int getForegroundPaneMaxFps() const { return m_foregroundFrameCounter.getMaxFps(); }
    int getBackgroundPaneMaxFps() const { return m_backgroundFrameCounter.getMaxFps(); }

    bool isOnInputEvent() const { return m_onInputEvent; }
    void repaint() { m_mustRepaint = true; }

    // What draws each pane: the widget tree once it exists; tests stand in for it.
    void setPaneRenderer(PaneRenderer renderer) { m_paneRenderer = std::move(renderer); }
    // True when the last drawn frame took the foreground from its cached texture.
    bool isForegroundCached() const { return m_lastFrameCached; }
    const TexturePtr& getForegroundTexture() const { return m_foregroundTexture; }

private:
    bool canCacheForeground();
    void drawFrame(bool cache, bool redrawForeground);
    void drawPane(Fw::DrawPane pane);

    bool m_onInputEvent = false;
    bool m_mustRepaint = false;
    bool m_lastFrameCached = false;
    FrameCounter m_backgroundFrameCounter;
    FrameCounter m_foregroundFrameCounter;
    TexturePtr m_foregroundTexture;
    PaneRenderer m_paneRenderer;
};

extern GraphicalApplication g_app;
