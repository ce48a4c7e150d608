// The graphics device: capability picture from GLEW, the painter choice, and the order of start-up and shutdown.
#include "graphics/graphics.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/logger.h"
#include "graphics/fontmanager.h"
#include "graphics/framebufferpool.h"
#include "graphics/painterogl1.h"
#include "graphics/painterogl2.h"
#include "graphics/texturemanager.h"
#include "platform/platformwindow.h"

void Graphics::init()
{
#ifdef __GLIBC__
    // A software GL driver frees and takes back tens of megabytes of frame data every frame; at the C
    // library's default trim threshold each frame hands the top of the heap back to the system and faults
    // it in again, which costs more than the drawing. Up to 64 MB of freed memory stays with the process,
    // unless the user tuned the threshold.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if(!std::getenv("MALLOC_TRIM_THRESHOLD_") && !(tunables && std::strstr(tunables, "trim_threshold")))
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    g_logger.info("GPU %s", getRenderer());
    g_logger.info("OpenGL %s", getVersion());

    const GLenum error = glewInit();
    if(error != GLEW_OK)
        g_logger.fatal("Unable to init GLEW: %s",
                       std::string(reinterpret_cast<const char*>(glewGetErrorString(error))));

    // A context that only knows the EXT names gets them under the core names the frame buffers call.
    if(GLEW_EXT_framebuffer_object && !GLEW_ARB_framebuffer_object) {
        glGenFramebuffers = glGenFramebuffersEXT;
        glDeleteFramebuffers = glDeleteFramebuffersEXT;
        glBindFramebuffer = glBindFramebufferEXT;
        glFramebufferTexture2D = glFramebufferTexture2DEXT;
        glCheckFramebufferStatus = glCheckFramebufferStatusEXT;
        glGenerateMipmap = glGenerateMipmapEXT;
    }

    m_painterOGL1 = new PainterOGL1;
    if(GLEW_VERSION_2_0)
        m_painterOGL2 = new PainterOGL2;

    glEnable(GL_BLEND);

    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if(m_maxTextureSize == -1 || m_maxTextureSize > maxTextureSize)
        m_maxTextureSize = maxTextureSize;

    const Size display = g_window.getDisplaySize();
    if(m_maxTextureSize < display.width() || m_maxTextureSize < display.height())
        m_cacheBackbuffer = false;

    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    m_alphaBits = alphaBits;
    m_ok = true;

    selectPainterEngine(m_preferredPainterEngine);

    g_textures.init();
    g_framebuffers.init();
}

void Graphics::terminate()
{
    // Fonts hold textures, which must go while the device can still delete them.
    g_fonts.terminate();
    g_framebuffers.terminate();
    g_textures.terminate();

    // The painters hold programs whose destructors still need the device.
    if(g_painter)
        g_painter->unbind();
    g_painter = nullptr;
    delete m_painterOGL2;
    m_painterOGL2 = nullptr;
    delete m_painterOGL1;
    m_painterOGL1 = nullptr;
    m_ok = false;
}

void Graphics::resize(const Size& size)
{
    m_viewportSize = size;
    if(m_painterOGL1)
        m_painterOGL1->setResolution(size);
    if(m_painterOGL2)
        m_painterOGL2->setResolution(size);
}

bool Graphics::selectPainterEngine(PainterEngine engine)
{
    Painter* painter = nullptr;
    Painter* fallback = nullptr;
    PainterEngine fallbackEngine = PainterAny;

    if(m_painterOGL2) {
        if(engine == PainterOpenGL2 || engine == PainterAny) {
            painter = m_painterOGL2;
            m_selectedPainterEngine = PainterOpenGL2;
        }
        fallback = m_painterOGL2;
        fallbackEngine = PainterOpenGL2;
    }
    if(m_painterOGL1) {
        if(!painter && (engine == PainterOpenGL1 || engine == PainterAny)) {
            painter = m_painterOGL1;
            m_selectedPainterEngine = PainterOpenGL1;
        }
        fallback = m_painterOGL1;
        fallbackEngine = PainterOpenGL1;
    }
    if(!painter) {
        m_selectedPainterEngine = fallbackEngine;
        painter = fallback;
        if(!painter)
            g_logger.fatal("Neither OpenGL 1.0 nor OpenGL 2.0 painter engine is supported by your platform, "
                           "try updating your graphics drivers or your hardware and then run again.");
    }

    if(painter != g_painter) {
        if(g_painter)
            g_painter->unbind();
        painter->bind();
        g_painter = painter;
    }
    return engine == PainterAny || engine == m_selectedPainterEngine;
}

bool Graphics::isPainterEngineAvailable(PainterEngine engine)
{
    if(engine == PainterOpenGL2)
        return m_painterOGL2 != nullptr;
    if(engine == PainterOpenGL1)
        return m_painterOGL1 != nullptr;
    return false;
}

bool Graphics::canCacheBackbuffer()
{
    return m_alphaBits != 0 && GLEW_VERSION_1_4 && m_cacheBackbuffer;
}

bool Graphics::canUseBilinearFiltering()
{
    return m_useBilinearFiltering;
}

bool Graphics::canUseBlendEquation()
{
    return GLEW_VERSION_1_4;
}

bool Graphics::canUseClampToEdge()
{
    return GLEW_VERSION_1_2 && m_useClampToEdge;
}

bool Graphics::canUseClientArrays()
{
    return GLEW_VERSION_1_1 && m_useClientArrays;
}

bool Graphics::canUseFramebufferObjects()
{
    return GLEW_ARB_framebuffer_object && GLEW_EXT_framebuffer_object && m_useFramebufferObjects;
}

bool Graphics::canUseVertexBufferObjects()
{
    return GLEW_ARB_vertex_buffer_object && m_useVertexBufferObjects;
}

bool Graphics::canGenerateMipmaps()
{
    return GLEW_ARB_framebuffer_object && GLEW_EXT_framebuffer_object && m_useMipmapGeneration;
}

bool Graphics::canUseNonPowerOfTwoTextures()
{
    return GLEW_ARB_texture_non_power_of_two && m_useNonPowerOfTwoTextures;
}

bool Graphics::canUseShaders()
{
    return GLEW_ARB_vertex_program && GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader;
}

bool Graphics::isOpenGL11Only()
{
    return !GLEW_VERSION_1_2;
}

namespace {

std::string glString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

std::string Graphics::getVendor()
{
    return glString(GL_VENDOR);
}

std::string Graphics::getRenderer()
{
    return glString(GL_RENDERER);
}

std::string Graphics::getVersion()
{
    return glString(GL_VERSION);
}

void Graphics::forgetTexture(Texture* texture, unsigned int glName)
{
    if(m_painterOGL1)
        m_painterOGL1->forgetTexture(texture, glName);
    if(m_painterOGL2)
        m_painterOGL2->forgetTexture(texture, glName);
}
