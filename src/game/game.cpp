// The game session: login and logout, the connection checks, the ping cycle, the bot-call rule, versions and features.
#include "game/game.h"

#include <boost/asio/error.hpp>

#include <algorithm>

#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "core/scheduledevent.h"
#include "game/botcallpass.h"
#include "game/messagemodetable.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "net/connection.h"
#include "stdext/exception.h"
#include "stdext/string.h"
#include "stdext/time.h"
#include "world/container.h"
#include "world/gamefeatures.h"
#include "world/localplayer.h"
#include "world/map.h"
#include "world/sessionlink.h"

Game::Game() : m_pingSendTime(stdext::micros()) {}
Game::~Game() = default;

// The hooks are plain functions without captures, so they reach the session through g_game and not
// through this object. They let the world code ask for the player, containers and walking through
// SessionLink; terminate takes them out again.
void Game::init()
{
    resetGameStates();
    SessionLink::setExtendedOpcodeSender([](uint8_t opcode, const std::string& buffer) {
        // Extended opcodes sent while offline or without a protocol are dropped without an error.
        if(g_game.m_online && g_game.m_protocolGame)
            g_game.m_protocolGame->sendExtendedOpcode(opcode, buffer);
    });
    SessionLink::setLocalPlayerLookup([]() -> CreaturePtr { return g_game.m_localPlayer; });
    // A thing asking for its container finds the open one and leaves no entry behind.
    SessionLink::setContainerLookup([](int id) -> ContainerPtr {
        const auto it = g_game.m_containers.find(id);
        return it != g_game.m_containers.end() ? it->second : nullptr;
    });
    SessionLink::setWalkActions([](Qvc::Direction direction, bool dash) { return g_game.walk(direction, dash); },
                                [](const std::vector<Qvc::Direction>& directions) { g_game.autoWalk(directions); },
                                [] { g_game.stop(); });
}

void Game::terminate()
{
    // Events are cancelled and containers closed while the SessionLink hooks are still installed;
    // the hooks go last.
    resetGameStates();
    // Closed before it goes, so that its handlers cannot call back into a session that is shutting down.
    dropProtocol();
    SessionLink::setExtendedOpcodeSender(nullptr);
    SessionLink::setLocalPlayerLookup(nullptr);
    SessionLink::setContainerLookup(nullptr);
    SessionLink::setWalkActions(nullptr, nullptr, nullptr);
    SessionLink::setServerBeat(50);
}

// Brings the session back to its offline values at init, before a login, at game end and at
// terminate. The protocol, the character and world names and m_connectionFailing are left alone,
// so callers that need those cleared do it themselves.
void Game::resetGameStates()
{
    m_online = false;
    m_denyBotCall = false;
    m_dead = false;
    setServerBeat(50);
    m_attackSequence = 0;
    // -1 means that no ping has been measured yet, and getPing passes it on as such.
    m_ping = -1;
    m_safeFight = true;
    m_canReportBugs = false;
    m_fightMode = 2;
    m_chaseMode = 0;
    m_pvpMode = 0;
    m_followingCreature = nullptr;
    m_attackingCreature = nullptr;
    m_localPlayer = nullptr;
    // Both counters go back together: ping sends only while they are equal, so resetting just one
    // would stop the ping cycle.
    m_pingsSent = 0;
    m_pingsAnswered = 0;
    m_unjustifiedPoints = UnjustifiedPoints();
    cancelEvent(m_pingEvent);
    cancelEvent(m_walkEvent);
    cancelEvent(m_checkConnectionEvent);
    m_gmActions.clear();
    m_vips.clear();
    g_map.resetAwareRange();
    closeContainers();
}

// The member is emptied before disconnect, so a handler that comes back here finds no protocol and
// returns. The local pointer keeps the object alive until disconnect is done.
void Game::dropProtocol()
{
    if(!m_protocolGame)
        return;
    const ProtocolGamePtr protocol = std::move(m_protocolGame);
    m_protocolGame = nullptr;
    protocol->disconnect();
}

void Game::setServerBeat(int beat)
{
    m_serverBeat = beat;
    SessionLink::setServerBeat(beat);
}

// Every check comes before the first change, so a refused login leaves the session as it was. The
// protocol version must be set beforehand, since 0 counts as unset.
void Game::loginWorld(const std::string& account, const std::string& password, const std::string& worldName,
                      const std::string& worldHost, int worldPort, const std::string& characterName,
                      const std::string& authenticatorToken, const std::string& sessionKey)
{
    if(m_protocolGame || m_online)
        throw stdext::exception("Unable to login into a world while already online or logging.");
    if(getProtocolVersion() == 0)
        throw stdext::exception("Must set a valid game protocol version before logging.");
    // A port out of range would otherwise be cut to another one.
    if(worldPort < 0 || worldPort > 0xFFFF)
        throw stdext::exception("The world port must be between 0 and 65535.");
    resetGameStates();
    m_localPlayer = LocalPlayerPtr(new LocalPlayer);
    m_localPlayer->setName(characterName);
    m_protocolGame = ProtocolGamePtr(new ProtocolGame);
    // The protocol keeps the secrets only until its login packet has left.
    m_protocolGame->login(account, password, worldHost, static_cast<uint16_t>(worldPort), characterName,
                          authenticatorToken, sessionKey);
    m_characterName = characterName;
    m_worldName = worldName;
}

// Works both during a login and in the game. The logout goes out first, while there is still a
// protocol to carry it; the game end then runs its callbacks, and the protocol is dropped last.
void Game::cancelLogin()
{
    if(m_protocolGame)
        m_protocolGame->sendLogout();
    if(m_online)
        processGameEnd();
    dropProtocol();
}

void Game::forceLogout()
{
    // Offline, there is no game to end and a login under way goes on.
    if(m_online)
        cancelLogin();
}

// Only sends the request. Unlike forceLogout it neither ends the game nor drops the protocol here.
void Game::safeLogout()
{
    if(m_online && m_protocolGame)
        m_protocolGame->sendLogout();
}

void Game::debugReport(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    if(m_protocolGame)
        m_protocolGame->sendDebugReport(a, b, c, d);
}

bool Game::canPerformGameAction()
{
    // The bot check stands last so that its error is logged only when nothing else already
    // prevents the action. A true result also guarantees callers a protocol that is not null.
    return m_online && m_localPlayer && m_localPlayer->getHealthPercent() > 0 && !m_dead && m_protocolGame &&
           m_protocolGame->isConnected() && checkBotProtection();
}

// A call passes when the rule is not armed, when no native call from Lua is running, or when the
// input check reports true. With the rule armed, a depth of 1 and no input check set, the call is
// logged with its traceback and refused.
bool Game::checkBotProtection()
{
    if(!m_denyBotCall || g_lua.getNativeCallDepth() <= 0 || (m_inputEventCheck && m_inputEventCheck()))
        return true;
    g_logger.error(g_lua.traceback("caught a lua call to a bot protected game function, the call was cancelled"));
    return false;
}

// No protocol counts as failing, but a protocol that has no connection object counts as fine.
// Otherwise the limit is exclusive: 4999 ms is still ok, 5000 ms is not.
bool Game::isConnectionOk()
{
    if(!m_protocolGame)
        return false;
    const ConnectionPtr connection = m_protocolGame->getConnection();
    return !connection || connection->getElapsedMillis() < 5000;
}

// Runs every second but tells scripts only about a change: ten failing checks in a row give one
// call with true, and the first good one after them gives one call with false. The flag is set
// before the callback, so a game end from inside it sees the failure as already announced.
void Game::processConnectionFailing()
{
    const bool ok = isConnectionOk();
    if(!ok && !m_connectionFailing) {
        m_connectionFailing = true;
        g_lua.callGlobalField("g_game", "onConnectionFailing", true);
    } else if(ok && m_connectionFailing) {
        m_connectionFailing = false;
        g_lua.callGlobalField("g_game", "onConnectionFailing", false);
    }
}

// Equal counters mean that no ping is waiting for its answer. With 3 sent and 2 answered, the call
// does nothing.
void Game::ping()
{
    if(!m_protocolGame || !m_protocolGame->isConnected() || m_pingsAnswered != m_pingsSent)
        return;
    {
        BotCallPass pass(*this);
        m_protocolGame->sendPing();
    }
    // Counted only after the send returns, so an exception from it does not leave the session
    // waiting for an answer.
    ++m_pingsSent;
    m_pingSendTime = stdext::micros();
}

int Game::getPing()
{
    if(m_ping < 0)
        return -1;
    const int64_t sinceSent = (stdext::micros() - m_pingSendTime) / 1000;
    // The larger value wins so that a late answer shows: with a last ping of 40 ms and one sent
    // 900 ms ago still unanswered, the result is 900.
    return std::max(static_cast<int>(m_ping), static_cast<int>(sinceSent));
}

void Game::processPing()
{
    g_lua.callGlobalField("g_game", "onPing");
    // Checked after the callback, since a script may have dropped the protocol from it.
    if(!m_protocolGame)
        return;
    BotCallPass pass(*this);
    m_protocolGame->sendPingBack();
}

void Game::processPingBack()
{
    // An answer with no ping out is not counted, so the next ping still leaves.
    // One ping is out at a time, so a counted answer is always the answer to the last one.
    if(m_pingsAnswered == m_pingsSent) {
        g_logger.error("got an invalid ping from server");
    } else {
        ++m_pingsAnswered;
        m_ping = (stdext::micros() - m_pingSendTime) / 1000;
    }
    // After an uncounted answer this is still the previous measurement, or -1 when there was none.
    g_lua.callGlobalField("g_game", "onPingBack", m_ping);
    cancelEvent(m_pingEvent);
    // The next ping is timed from the answer and not from a fixed cycle. The pending event is
    // cancelled first, so an extra answer does not leave two pings scheduled.
    m_pingEvent = g_dispatcher.scheduleEvent([] { g_game.ping(); }, m_pingDelay);
}

// The order matters: the session is online before scripts hear of the start, and the bot-call rule
// is armed only after onGameStart, so that callback may still call protected functions.
void Game::processGameStart()
{
    m_online = true;
    if(m_protocolGame)
        m_protocolGame->sendChangeFightModes(m_fightMode, m_chaseMode, m_safeFight, m_pvpMode);
    {
        BotCallPass pass(*this);
        g_lua.callGlobalField("g_game", "onGameStart");
    }
    // A script may have ended the game from its callback.
    if(!m_online)
        return;
    m_denyBotCall = true;
    if(getFeature(Qvc::GameServerPing) || getFeature(Qvc::GameClientPing)) {
        cancelEvent(m_pingEvent);
        // Only the first ping is scheduled here; each later one is scheduled by processPingBack.
        m_pingEvent = g_dispatcher.scheduleEvent([] { g_game.ping(); }, m_pingDelay);
    }
    cancelEvent(m_checkConnectionEvent);
    m_checkConnectionEvent = g_dispatcher.cycleEvent([] { g_game.processConnectionFailing(); }, 1000);
}

// Goes offline before the callback but resets afterwards, so onGameEnd can still read the player,
// the names and the other state of the ended game. The protocol stays; cancelLogin and
// processConnectionError drop it after this returns.
void Game::processGameEnd()
{
    m_online = false;
    g_lua.callGlobalField("g_game", "onGameEnd");
    // Scripts that were told of a failing connection get the matching false here, because the
    // reset below cancels the check that would have sent it.
    if(m_connectionFailing) {
        m_connectionFailing = false;
        g_lua.callGlobalField("g_game", "onConnectionFailing", false);
    }
    resetGameStates();
    m_worldName.clear();
    m_characterName.clear();
    g_map.cleanDynamicThings();
}

void Game::processConnectionError(const ProtocolGamePtr& protocol, const boost::system::error_code& error)
{
    // An error from a protocol that is no longer the current one is ignored, or it would end a
    // newer session.
    if(!m_protocolGame || protocol != m_protocolGame)
        return;
    // The server closing the connection is no error to tell.
    if(error != boost::asio::error::eof)
        g_lua.callGlobalField("g_game", "onConnectionError", error.message(), error.value());
    // Tested after the callback, which may already have ended the game. An error during login
    // finds the session offline and just drops the protocol.
    if(m_online)
        processGameEnd();
    dropProtocol();
}

std::string Game::formatCreatureName(const std::string& name) const
{
    std::string formatted = name;
    if(getFeature(Qvc::GameCapitalisedNames))
        stdext::ucwords(formatted);
    return formatted;
}

// This handler and the login ones below, down to processUpdateNeeded, just pass the news to Lua
// and change no session state.
void Game::processLogin()
{
    g_lua.callGlobalField("g_game", "onLogin");
}

void Game::processEnterGame()
{
    g_lua.callGlobalField("g_game", "onEnterGame");
}

void Game::processLoginError(const std::string& message)
{
    g_lua.callGlobalField("g_game", "onLoginError", message);
}

void Game::processLoginAdvice(const std::string& message)
{
    g_lua.callGlobalField("g_game", "onLoginAdvice", message);
}

void Game::processLoginWait(const std::string& message, int seconds)
{
    g_lua.callGlobalField("g_game", "onLoginWait", message, seconds);
}

void Game::processLoginToken(bool unknown)
{
    g_lua.callGlobalField("g_game", "onLoginToken", unknown);
}

void Game::processUpdateNeeded(const std::string& signature)
{
    g_lua.callGlobalField("g_game", "onUpdateNeeded", signature);
}

void Game::processPendingGame()
{
    g_lua.callGlobalField("g_game", "onPendingGame");
    // Scripts hear of the pending state before the request to enter leaves, and may have dropped
    // the protocol by then.
    if(m_protocolGame)
        m_protocolGame->sendEnterGame();
}

void Game::processGMActions(const std::vector<uint8_t>& actions)
{
    // Stored before the callback so that scripts asking the session see the new list; the next
    // reset empties it.
    m_gmActions = actions;
    g_lua.callGlobalField("g_game", "onGMActions", m_gmActions);
}

void Game::setClientVersion(int version)
{
    // Setting the current version again is accepted even while online, and gives neither an
    // exception nor a callback.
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
    // The message modes depend on the version, so they are rebuilt before scripts are told and may
    // start using them.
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

void Game::changeMapAwareRange(int xrange, int yrange)
{
    // A script's call falls under the bot-call rule here. When refused, the request is dropped and
    // the caller gets no result to tell it so.
    if(!canPerformGameAction())
        return;
    m_protocolGame->sendChangeMapAwareRange(xrange, yrange);
}

void Game::processPlayerHelpersUpdate(int helpers)
{
    g_lua.callGlobalField("g_game", "onPlayerHelpersUpdate", helpers);
}
