// The application with its two drawing panes and the frame loop that paces them.
#pragma once

#include "app/application.h"
#include "core/framecounter.h"
#include "stdext/size.h"

namespace Fw {

enum DrawPane {
    ForegroundPane = 1,
    BackgroundPane = 2,
    BothPanes = 3
};

} // namespace Fw

struct InputEvent;

class GraphicalApplication : public Application {
public:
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

private:
    bool m_onInputEvent = false;
    bool m_mustRepaint = false;
    FrameCounter m_backgroundFrameCounter;
    FrameCounter m_foregroundFrameCounter;
};

extern GraphicalApplication g_app;
