// The protocol and client versions, the feature set the client version switches on, and the login OS code.
#pragma once

#include <bitset>
#include <string>
#include <utility>

#include "world/const.h"

// The world's readers ask this object, which sits below the game session; the session forwards
// its version, feature and OS members here, after testing its own state, and fires the callbacks.
class GameFeatures {
public:
    // The operating-system name decides the automatic OS code ("windows", "mac", any other).
    explicit GameFeatures(std::string osName = std::string()) : m_osName(std::move(osName)) {}

    // 0 or 740 to 1099. Another version clears the features and switches on those of its
    // version; the current version changes nothing, so features switched by scripts survive.
    void setClientVersion(int version);
    int getClientVersion() const { return m_clientVersion; }
    // 0 or 740 to 1099; it does not touch the features.
    void setProtocolVersion(int version);
    int getProtocolVersion() const { return m_protocolVersion; }

    // Each refuses a number outside 0..100, negatives too, with "invalid bitset position".
    bool getFeature(Qvc::GameFeature feature) const { return m_features[position(feature)]; }
    // A feature known when compiling, for the drawing paths: no range check to pass.
    template<Qvc::GameFeature Feature>
    bool hasFeature() const
    {
        static_assert(Feature >= 0 && Feature < Qvc::LastGameFeature);
        return m_features[Feature];
    }
    void setFeature(Qvc::GameFeature feature, bool enabled) { m_features[position(feature)] = enabled; }
    void enableFeature(Qvc::GameFeature feature) { setFeature(feature, true); }
    void disableFeature(Qvc::GameFeature feature) { setFeature(feature, false); }

    // The custom OS while it is 0 or more, else the code of the operating system.
    int getOs() const;
    void setCustomOs(int os) { m_customOs = os; }

private:
    static std::size_t position(Qvc::GameFeature feature);

    std::string m_osName;
    std::bitset<Qvc::LastGameFeature> m_features;
    int m_protocolVersion = 0;
    int m_clientVersion = 0;
    int m_customOs = -1;
};

extern GameFeatures g_features;
