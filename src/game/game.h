// The game session: so far the versions, the game features and the login OS code it keeps.
#pragma once

#include "world/const.h"

// The versions, features and OS live in g_features, which the world's readers ask; the
// session refuses changes while online and tells the scripts of each change.
class Game {
public:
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

private:
    bool m_online = false;
};

extern Game g_game;
