// The GLX side of the window: the framebuffer configuration, the OpenGL context, buffer swaps and vertical sync.
#pragma once

struct __GLXFBConfigRec;
struct __GLXcontextRec;
class X11Display;

class X11GLContext {
public:
    // An RGBA 8-8-8-8, double-buffered configuration on a depth-24 visual, without depth or stencil buffer.
    bool chooseConfig(X11Display& display);
    // The visual and depth the window must be created with; valid after chooseConfig.
    void* visual() const { return m_visual; }
    unsigned long visualId() const { return m_visualId; }
    int depth() const { return m_depth; }

    bool create(X11Display& display);
    bool makeCurrent(unsigned long window);
    void swapBuffers(unsigned long window);
    void setVerticalSync(unsigned long window, bool enable);
    bool isCreated() const { return m_context != nullptr; }
    // Leaves no context current and destroys this one; false when the unbinding failed.
    bool release();

private:
    X11Display* m_display = nullptr;
    __GLXFBConfigRec* m_config = nullptr;
    __GLXcontextRec* m_context = nullptr;
    void* m_visual = nullptr;
    unsigned long m_visualId = 0;
    int m_depth = 0;
};
