// Script API of the world's shader programs: the g_shaders table.
#include "scriptapi/shadersapi.h"

#include "graphics/paintershaderprogram.h"
#include "scriptapi/bindingtable.h"
#include "world/shadermanager.h"

// Hands scripts the ShaderManager behind g_shaders, with rows that create general, fragment, item
// and map shaders and rows that fetch the defaults or another shader.
void registerShadersApi()
{
    // The quoted names are what scripts depend on: renaming a C++ member needs just its pointer
    // changed here.
    bindSingleton<"g_shaders", g_shaders>({
        {"createShader", &ShaderManager::createShader},
        {"createFragmentShader", &ShaderManager::createFragmentShader},
        {"createFragmentShaderFromCode", &ShaderManager::createFragmentShaderFromCode},
        {"createItemShader", &ShaderManager::createItemShader},
        {"createMapShader", &ShaderManager::createMapShader},
        {"getDefaultItemShader", &ShaderManager::getDefaultItemShader},
        {"getDefaultMapShader", &ShaderManager::getDefaultMapShader},
        {"getShader", &ShaderManager::getShader},
    });
}
