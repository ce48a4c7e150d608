// Script API of the texture cache: the g_textures table.
#include "scriptapi/texturesapi.h"

#include "graphics/texturemanager.h"
#include "scriptapi/bindingtable.h"

void registerTexturesApi()
{
    bindSingleton<"g_textures", g_textures>({
        {"preload", &TextureManager::preload},
        {"clearCache", &TextureManager::clearCache},
        {"liveReload", &TextureManager::liveReload},
    });
}
