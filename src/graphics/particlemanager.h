// The particle registry behind g_particles: the loaded particle and effect types and every running effect.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "graphics/declarations.h"

class ParticleManager {
public:
    ParticleManager();
    ~ParticleManager();

    // A descriptor file ("qvps"); false after logging why. Types stored before a failure stay.
    bool importParticle(const std::string& file);
    // Null after logging why; nothing is entered then.
    ParticleEffectPtr createEffect(const std::string& name);
    // Takes one effect out of the running list, for the one who showed it and lets it go.
    void removeEffect(const ParticleEffectPtr& effect);
    void terminate();
    // Advances every running effect once per frame; drops those without systems.
    void poll();

    ParticleTypePtr getParticleType(const std::string& name) const;
    const std::map<std::string, ParticleEffectTypePtr>& getEffectsTypes() const { return m_effectsTypes; }
    const std::vector<ParticleEffectPtr>& getEffects() const { return m_effects; }

private:
    std::vector<ParticleEffectPtr> m_effects;
    std::map<std::string, ParticleEffectTypePtr> m_effectsTypes;
    std::map<std::string, ParticleTypePtr> m_particleTypes;
};

extern ParticleManager g_particles;
