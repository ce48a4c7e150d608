// Script API of the game session: the g_game table.
#include "scriptapi/gameapi.h"

#include "game/game.h"
#include "scriptapi/bindingtable.h"

void registerGameApi()
{
    bindSingleton<"g_game", g_game>({
        {"getProtocolVersion", &Game::getProtocolVersion},
        {"setProtocolVersion", &Game::setProtocolVersion},
        {"getClientVersion", &Game::getClientVersion},
        {"setClientVersion", &Game::setClientVersion},
        {"setCustomOs", &Game::setCustomOs},
        {"getOs", &Game::getOs},
        {"getFeature", &Game::getFeature},
        {"setFeature", &Game::setFeature},
        {"enableFeature", &Game::enableFeature},
        {"disableFeature", &Game::disableFeature},
    });
}
