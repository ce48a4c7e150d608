// Script API of the font registry: the g_fonts table.
#include "scriptapi/fontsapi.h"

#include "graphics/fontmanager.h"
#include "scriptapi/bindingtable.h"

void registerFontsApi()
{
    bindSingleton<"g_fonts", g_fonts>({
        {"clearFonts", &FontManager::clearFonts},
        {"importFont", &FontManager::importFont},
        {"fontExists", &FontManager::fontExists},
        {"setDefaultFont", &FontManager::setDefaultFont},
    });
}
