// The game session: so far the versions, the game features, the login OS code and the bot-call rule.
#pragma once

#include <boost/system/error_code.hpp>

#include <functional>
#include <string>

#include "game/declarations.h"
#include "world/const.h"
#include "world/declarations.h"

// The versions, features and OS live in g_features, which the world's readers ask; the
// session refuses changes while online and tells the scripts of each change.
class Game {
public:
    Game();
    ~Game();

    // The current version changes nothing, even while online; otherwise "onClientVersionChange".
    void setClientVersion(int version);
    int getClientVersion() const;
    // Also rebuilds the message-mode table; "onProtocolVersionChange".
    void setProtocolVersion(int version);
    int getProtocolVersion() const;

    bool getFeature(Qvc::GameFeature feature) const;
    void setFeature(Qvc::GameFeature feature, bool enabled);
    void enableFeature(Qvc::GameFeature feature);
    void disableFeature(Qvc::GameFeature feature);

    int getOs() const;
    void setCustomOs(int os);

    bool isOnline() const { return m_online; }

    // Refuses a call that a script makes outside an input event while the rule is armed.
    bool checkBotProtection();
    void setDenyBotCall(bool deny) { m_denyBotCall = deny; }
    // The application says through this whether an input event is being delivered.
    void setInputEventCheck(std::function<bool()> check) { m_inputEventCheck = std::move(check); }

    // Made at each login; null before the first and after the game ends.
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }

    // Under feature 22 every word's first letter upper-cased.
    std::string formatCreatureName(const std::string& name) const;
    void processPlayerHelpersUpdate(int helpers);

    // Only the current game protocol's errors count.
    void processConnectionError(const ProtocolGamePtr& protocol, const boost::system::error_code& error);

private:
    LocalPlayerPtr m_localPlayer;
    ProtocolGamePtr m_protocolGame;
    bool m_online = false;
    bool m_denyBotCall = false;
    std::function<bool()> m_inputEventCheck;
};

extern Game g_game;
