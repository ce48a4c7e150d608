// The graphics device: what the window's OpenGL context can do, the switches that veto it, and the painter choice.
#pragma once

#include <string>

#include "graphics/declarations.h"
#include "stdext/size.h"

class Graphics {
public:
    enum PainterEngine : int {
        PainterAny = 0,
        PainterOpenGL1 = 1,
        PainterOpenGL2 = 2
    };

    // Objects destroyed after the device at exit delete nothing through GL: the context may be gone.
    ~Graphics() { m_ok = false; }

    // Needs the window's context current.
    void init();
    void terminate();
    void resize(const Size& size);

    bool selectPainterEngine(PainterEngine engine);
    bool isPainterEngineAvailable(PainterEngine engine);
    PainterEngine getPainterEngine() const { return m_selectedPainterEngine; }

    // Asked afresh on every call; the switches below can veto each.
    bool canCacheBackbuffer();
    bool canUseBilinearFiltering();
    bool canUseBlendEquation();
    bool canUseClampToEdge();
    bool canUseClientArrays();
    bool canUseFramebufferObjects();
    bool canUseVertexBufferObjects();
    bool canGenerateMipmaps();
    bool canUseNonPowerOfTwoTextures();
    bool canUseShaders();
    bool isOpenGL11Only();

    // The switches; nothing reads them from files or scripts.
    void setUseClientArrays(bool use) { m_useClientArrays = use; }
    void setUseFramebufferObjects(bool use) { m_useFramebufferObjects = use; }
    void setUseVertexBufferObjects(bool use) { m_useVertexBufferObjects = use; }
    void setUseBilinearFiltering(bool use) { m_useBilinearFiltering = use; }
    void setUseNonPowerOfTwoTextures(bool use) { m_useNonPowerOfTwoTextures = use; }
    void setUseMipmapGeneration(bool use) { m_useMipmapGeneration = use; }
    void setUseClampToEdge(bool use) { m_useClampToEdge = use; }
    void setCacheBackbuffer(bool cache) { m_cacheBackbuffer = cache; }
    void setPreferredPainterEngine(PainterEngine engine) { m_preferredPainterEngine = engine; }
    // Init keeps a smaller limit set before it.
    void setMaxTextureSize(int size) { m_maxTextureSize = size; }

    int getMaxTextureSize() const { return m_maxTextureSize; }
    const Size& getViewportSize() const { return m_viewportSize; }
    int getAlphaBits() const { return m_alphaBits; }
    bool shouldUseShaders() const { return m_shouldUseShaders; }
    void setShouldUseShaders(bool enable) { m_shouldUseShaders = enable; }

    std::string getVendor();
    std::string getRenderer();
    std::string getVersion();

    // GL objects are deleted by their owners only while this holds.
    bool isOk() const { return m_ok; }

    // A texture going away: no painter may take a later one at its address or GL name for it.
    void forgetTexture(Texture* texture, unsigned int glName);

    PainterOGL1* getPainterOGL1() const { return m_painterOGL1; }
    PainterOGL2* getPainterOGL2() const { return m_painterOGL2; }

private:
    Size m_viewportSize{-1, -1};
    int m_maxTextureSize = -1;
    int m_alphaBits = 0;
    bool m_ok = false;
    bool m_useClientArrays = true;
    bool m_useFramebufferObjects = true;
    bool m_useVertexBufferObjects = false;
    bool m_useBilinearFiltering = true;
    bool m_useNonPowerOfTwoTextures = true;
    bool m_useMipmapGeneration = true;
    bool m_useClampToEdge = true;
    bool m_shouldUseShaders = true;
    bool m_cacheBackbuffer = true;
    PainterEngine m_preferredPainterEngine = PainterAny;
    PainterEngine m_selectedPainterEngine = PainterAny;
    PainterOGL1* m_painterOGL1 = nullptr;
    PainterOGL2* m_painterOGL2 = nullptr;
};

extern Graphics g_graphics;
