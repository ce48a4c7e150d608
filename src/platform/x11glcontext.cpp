// GLX framebuffer configuration, context, swaps and the swap-control extensions.
#include "platform/x11glcontext.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "platform/x11display.h"

namespace {

// Chooses a framebuffer configuration, creates an OpenGL context for it and controls buffer swaps
// and vertical sync through GLX. chooseConfig comes first: the window must be created with the
// visual and depth it stores, and create() builds the context from the same configuration.
// makeCurrent then ties context and window together, which drawing needs. No destructor frees the
// context, so release() has to be called while the display is still open.
bool hasExtension(const char* extensions, const char* name)
{
    if(!extensions)
        return false;
    const size_t length = std::strlen(name);
    for(const char* p = extensions; (p = std::strstr(p, name)) != nullptr; p += length) {
        // Only whole words count. A search for GLX_EXT_swap_control also hits the start of
        // GLX_EXT_swap_control_tear, but there an underscore follows, so the loop moves on. p[-1]
        // is read only when p is past the start of the list.
        const bool starts = p == extensions || p[-1] == ' ';
        const bool ends = p[length] == ' ' || p[length] == '\0';
        if(starts && ends)
            return true;
    }
    return false;
}

#if defined(__SANITIZE_ADDRESS__)
// The leak checker names a leak by the library it came from; the driver GLX loaded would be gone by then,
// unloaded when the display closes, so in this build every library loaded so far stays to the end.
void keepLoadedLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // The main program is listed with an empty name and needs no pinning. RTLD_NOLOAD
            // loads nothing new; it only lets RTLD_NODELETE be added to a library already in
            // memory.
            if(info->dlpi_name && info->dlpi_name[0])
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#endif

} // namespace

bool X11GLContext::chooseConfig(X11Display& display)
{
    m_display = &display;
    m_config = nullptr;
    // Pairs of name and value, ended by None. The colour sizes are minimums, and a zero for depth
    // or stencil merely prefers configurations without them, so the loop below checks the exact
    // sizes again.
    const int attributes[] = {GLX_X_RENDERABLE,
                              True,
                              GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_X_VISUAL_TYPE,
                              GLX_TRUE_COLOR,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_ALPHA_SIZE,
                              8,
                              GLX_DEPTH_SIZE,
                              0,
                              GLX_STENCIL_SIZE,
                              0,
                              GLX_DOUBLEBUFFER,
                              True,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display.get(), display.screen(), attributes, &count);
    if(!configs)
        return false;
    // The alpha bits belong to the back buffer only: a 32-bit visual would let the desktop show through the window.
    for(int i = 0; i < count && !m_config; ++i) {
        // Null for a configuration without an X visual, which no window could be created with.
        XVisualInfo* info = glXGetVisualFromFBConfig(display.get(), configs[i]);
        if(!info)
            continue;
        int alpha = 0, depthBits = 0, stencilBits = 0;
        glXGetFBConfigAttrib(display.get(), configs[i], GLX_ALPHA_SIZE, &alpha);
        glXGetFBConfigAttrib(display.get(), configs[i], GLX_DEPTH_SIZE, &depthBits);
        glXGetFBConfigAttrib(display.get(), configs[i], GLX_STENCIL_SIZE, &stencilBits);
        // The visual's depth counts 8 + 8 + 8 colour bits and leaves out the 8 alpha bits, which
        // the configuration reports separately. The first match ends the loop, so GLX's order of
        // preference is kept.
        if(info->depth == 24 && alpha == 8 && depthBits == 0 && stencilBits == 0) {
            m_config = configs[i];
            m_visual = info->visual;
            m_visualId = info->visualid;
            m_depth = info->depth;
        }
        // Frees the description only; the Visual that m_visual points to belongs to the Display.
        XFree(info);
    }
    // This releases the array, not the configurations, so m_config stays usable as long as the
    // display is open.
    XFree(configs);
    return m_config != nullptr;
}

bool X11GLContext::create(X11Display& display)
{
    m_display = &display;
    // A context made without attributes is a compatibility-profile context.
    m_context = glXCreateNewContext(display.get(), m_config, GLX_RGBA_TYPE, nullptr, True);
#if defined(__SANITIZE_ADDRESS__)
    // Called after the context is made, so libraries loaded on the way are already in the list.
    keepLoadedLibraries();
#endif
    return m_context != nullptr;
}

bool X11GLContext::makeCurrent(unsigned long window)
{
    return glXMakeContextCurrent(m_display->get(), window, window, m_context);
}

void X11GLContext::swapBuffers(unsigned long window)
{
    glXSwapBuffers(m_display->get(), window);
}

void X11GLContext::setVerticalSync(unsigned long window, bool enable)
{
    const char* extensions = glXQueryExtensionsString(m_display->get(), m_display->screen());
    const int interval = enable ? 1 : 0;
    // The EXT function sets the interval of the given window. The MESA one takes no window and
    // works on the current context, so makeCurrent must have come before. With neither extension
    // nothing changes.
    if(hasExtension(extensions, "GLX_EXT_swap_control")) {
        // The extension list is asked first because glXGetProcAddressARB may return a pointer even
        // for a function the driver does not support.
        auto swapInterval = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        if(swapInterval)
            swapInterval(m_display->get(), window, interval);
    } else if(hasExtension(extensions, "GLX_MESA_swap_control")) {
        auto swapInterval = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        if(swapInterval)
            swapInterval(static_cast<unsigned int>(interval));
    }
}

bool X11GLContext::release()
{
    // Unbound first, because GLX puts off destroying a context while it is current. The context is
    // given up even when this fails; the result only reports it.
    const bool unbound = glXMakeContextCurrent(m_display->get(), None, None, nullptr);
    glXDestroyContext(m_display->get(), m_context);
    m_context = nullptr;
    return unbound;
}
