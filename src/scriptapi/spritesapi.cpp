// Script API of the sprite file: the g_sprites table.
#include "scriptapi/spritesapi.h"

#include "scriptapi/bindingtable.h"
#include "world/spritemanager.h"

// Lets scripts load, save and unload the sprite file held by g_sprites, and ask whether one is
// loaded, its signature and its sprite count.
void registerSpritesApi()
{
    bindSingleton<"g_sprites", g_sprites>({
        {"loadSpr", &SpriteManager::loadSpr},
        {"saveSpr", &SpriteManager::saveSpr},
        {"unload", &SpriteManager::unload},
        {"isLoaded", &SpriteManager::isLoaded},
        {"getSprSignature", &SpriteManager::getSprSignature},
        {"getSpritesCount", &SpriteManager::getSpritesCount},
    });
}
