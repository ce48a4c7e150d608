// The texture cache behind g_textures: loads PNG and APNG files by path, steps animations, reloads changed files.
#pragma once

#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/declarations.h"
#include "graphics/declarations.h"

class TextureManager {
public:
    TextureManager();
    ~TextureManager();

    void init();
    void terminate();
    void poll();

    void clearCache();
    void liveReload();
    void preload(const std::string& fileName);
    // Null only when no texture can be made; a file that fails gives the empty texture.
    TexturePtr getTexture(const std::string& fileName);
    const TexturePtr& getEmptyTexture() const { return m_emptyTexture; }

    // The reload check that liveReload runs every second.
    void reloadChangedTextures();

private:
    TexturePtr loadTexture(std::stringstream& file);

    std::unordered_map<std::string, TexturePtr> m_textures;
    std::vector<AnimatedTexturePtr> m_animatedTextures;
    TexturePtr m_emptyTexture;
    ScheduledEventPtr m_liveReloadEvent;
    // Paths that gave the empty texture, with the time they failed, to be tried afresh once their file changes.
    std::unordered_map<std::string, int64_t> m_failedPaths;
    int64_t m_lastAnimationUpdate = 0;
};

extern TextureManager g_textures;
