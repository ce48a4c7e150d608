// Script API of the graphics device and shader programs: the g_graphics table, ShaderProgram, PainterShaderProgram.
#include "scriptapi/graphicsapi.h"

#include "graphics/graphics.h"
#include "graphics/paintershaderprogram.h"
#include "scriptapi/bindingtable.h"

void registerGraphicsApi()
{
    bindSingleton<"g_graphics", g_graphics>({
        {"isPainterEngineAvailable", &Graphics::isPainterEngineAvailable},
        {"selectPainterEngine", &Graphics::selectPainterEngine},
        {"canCacheBackbuffer", &Graphics::canCacheBackbuffer},
        {"canUseShaders", &Graphics::canUseShaders},
        {"shouldUseShaders", &Graphics::shouldUseShaders},
        {"setShouldUseShaders", &Graphics::setShouldUseShaders},
        {"getPainterEngine", &Graphics::getPainterEngine},
        {"getViewportSize", &Graphics::getViewportSize},
        {"getVendor", &Graphics::getVendor},
        {"getRenderer", &Graphics::getRenderer},
        {"getVersion", &Graphics::getVersion},
    });
}

// Scripts only hold programs and hand them back; the script class of PainterShaderProgram stands on LuaObject.
void registerShaderProgramClasses()
{
    declareLuaClass<ShaderProgram, LuaObject>();
    bindClass<PainterShaderProgram, LuaObject>({
        {"addMultiTexture", &PainterShaderProgram::addMultiTexture},
    });
}
