// The game side of start-up and shutdown.
#include "app/client.h"

#include "app/graphicalapplication.h"
#include "game/game.h"
#include "scriptapi/clientapi.h"
#include "world/creature.h"
#include "world/creaturemanager.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/shadermanager.h"
#include "world/spritemanager.h"
#include "world/thingtypemanager.h"

// The scripts must find every client table before the singletons start: the singletons'
// starts (the map, the minimap, the game session, the shaders, the thing types, in that
// order) follow the registrar as each is built.
void Client::init(const std::vector<std::string>&)
{
    registerClientLuaApi();
    g_map.init();
    g_game.init();
    // The session sits below the application: it learns of input events through this.
    g_game.setInputEventCheck([] { return g_app.isOnInputEvent(); });
    g_shaders.init();
    g_things.init();
}

// Releases the creature types and spawns, the creatures, the game session, the map, the minimap, the thing types, the sprites
// and the shaders, in that order, as each is built.
void Client::terminate()
{
    g_creatures.terminate();
    g_game.terminate();
    g_map.clean();
    // The name balls are textures: they go once the map lets go of its creatures, while the
    // graphics device is still there to free them.
    Creature::clearNameBalls();
    g_minimap.clean();
    g_things.terminate();
    g_sprites.unload();
    g_shaders.terminate();
}
