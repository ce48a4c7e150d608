// The client registrar: each world subsystem's group in its fixed place of the order.
#include "scriptapi/clientapi.h"

#include "scriptapi/creatureapi.h"
#include "scriptapi/gameapi.h"
#include "scriptapi/localplayerapi.h"
#include "scriptapi/mapapi.h"
#include "scriptapi/mapeditingapi.h"
#include "scriptapi/minimapapi.h"
#include "scriptapi/protocolgameapi.h"
#include "scriptapi/shadersapi.h"
#include "scriptapi/spritesapi.h"
#include "scriptapi/thingsapi.h"
#include "scriptapi/uigameapi.h"
#include "scriptapi/uimapapi.h"
#include "scriptapi/worldobjectsapi.h"

// The groups come in this order, each class after its script base, and each is added with
// the subsystem it binds: g_things, g_houses, g_towns, g_sprites, g_map, g_minimap,
// g_creatures, g_game, g_shaders; the globals getOutfitColor, getAngleFromPos and
// getDirectionFromPos; then the classes ProtocolGame, Container, Thing, House, Spawn, Town,
// CreatureType, Creature, ItemType, ThingType, Item, Effect, Missile, StaticText, AnimatedText,
// Player, Npc, Monster, LocalPlayer, Tile, UIItem, UISprite, UICreature, UIMap, UIMinimap,
// UIProgressRect and UIMapAnchorLayout. A subsystem not built yet is not declared: scripts meet
// nil rather than a table that cannot do its work.
void registerClientLuaApi()
{
    registerThingsApi();
    registerHousesAndTownsApi();
    registerSpritesApi();
    registerMapApi();
    registerMinimapApi();
    registerCreaturesApi();

    registerGameApi();
    registerShadersApi();

    registerWorldGlobalsApi();
    registerProtocolGameApi();
    registerContainerAndThingApi();
    registerMapEditingClassesApi();
    registerCreatureApi();
    registerThingTypeClassesApi();
    registerItemClassesApi();
    registerCreatureSubclassesApi();
    registerLocalPlayerApi();
    registerTileApi();
    registerObjectWidgetsApi();
    registerUIMapClass();
    registerMinimapWidgetsApi();
}
