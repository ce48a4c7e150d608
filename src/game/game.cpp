// The game session: so far the versions, the game features, the login OS code and the bot-call rule.
#include "game/game.h"

#include <boost/asio/error.hpp>

#include "core/logger.h"
#include "game/messagemodetable.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "stdext/exception.h"
#include "stdext/string.h"
#include "world/gamefeatures.h"
#include "world/localplayer.h"

Game::Game() = default;
Game::~Game() = default;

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

bool Game::checkBotProtection()
{
    if(!m_denyBotCall || g_lua.getNativeCallDepth() <= 0 || (m_inputEventCheck && m_inputEventCheck()))
        return true;
    g_logger.error(g_lua.traceback("caught a lua call to a bot protected game function, the call was cancelled"));
    return false;
}

void Game::processConnectionError(const ProtocolGamePtr& protocol, const boost::system::error_code& error)
{
    if(!m_protocolGame || protocol != m_protocolGame)
        return;
    // The server closing the connection is no error to tell.
    if(error != boost::asio::error::eof)
        g_lua.callGlobalField("g_game", "onConnectionError", error.message(), error.value());
    // While online, the game ends here.
    if(m_protocolGame) {
        const ProtocolGamePtr current = std::move(m_protocolGame);
        m_protocolGame = nullptr;
        current->disconnect();
    }
}

std::string Game::formatCreatureName(const std::string& name) const
{
    std::string formatted = name;
    if(getFeature(Qvc::GameCapitalisedNames))
        stdext::ucwords(formatted);
    return formatted;
}

void Game::processPlayerHelpersUpdate(int helpers)
{
    g_lua.callGlobalField("g_game", "onPlayerHelpersUpdate", helpers);
}
