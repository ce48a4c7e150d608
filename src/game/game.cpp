// The game session: so far the versions, the game features and the login OS code it keeps.
#include "game/game.h"

#include "game/messagemodetable.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "stdext/exception.h"
#include "world/gamefeatures.h"

void Game::setClientVersion(int version)
{
    if(version == g_features.getClientVersion())
        return;
    if(m_online)
        throw stdext::exception("Unable to change client version while online");
    g_features.setClientVersion(version);
    g_lua.callGlobalField("g_game", "onClientVersionChange", version);
}

int Game::getClientVersion() const
{
    return g_features.getClientVersion();
}

void Game::setProtocolVersion(int version)
{
    if(version == g_features.getProtocolVersion())
        return;
    if(m_online)
        throw stdext::exception("Unable to change protocol version while online");
    g_features.setProtocolVersion(version);
    g_messageModes.build(version);
    g_lua.callGlobalField("g_game", "onProtocolVersionChange", version);
}

int Game::getProtocolVersion() const
{
    return g_features.getProtocolVersion();
}

bool Game::getFeature(Qvc::GameFeature feature) const
{
    return g_features.getFeature(feature);
}
void Game::setFeature(Qvc::GameFeature feature, bool enabled)
{
    g_features.setFeature(feature, enabled);
}
void Game::enableFeature(Qvc::GameFeature feature)
{
    g_features.enableFeature(feature);
}
void Game::disableFeature(Qvc::GameFeature feature)
{
    g_features.disableFeature(feature);
}

int Game::getOs() const
{
    return g_features.getOs();
}
void Game::setCustomOs(int os)
{
    g_features.setCustomOs(os);
}
