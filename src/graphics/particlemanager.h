// The particle registry behind g_particles: the loaded particle and effect types and every running effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/declarations.h"

class ParticleManager {
public:
    // Most particles all effects hold together: one effect of many systems must not outgrow what a frame can step.
    static constexpr std::size_t kMaxParticles = 100000;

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

    // Kept by the systems as they gain and lose particles.
    void countParticles(int64_t change) { m_particleCount += change; }
    bool hasRoom() const { return m_particleCount < int64_t(kMaxParticles); }
    std::size_t getParticleCount() const { return std::size_t(m_particleCount); }
    // A burst found no room among all particles: said once.
    void refuseBursts();

    ParticleTypePtr getParticleType(const std::string& name) const;
    const std::map<std::string, ParticleEffectTypePtr>& getEffectsTypes() const { return m_effectsTypes; }
    const std::vector<ParticleEffectPtr>& getEffects() const { return m_effects; }

private:
    int64_t m_particleCount = 0;
    bool m_refusedBursts = false;
    std::vector<ParticleEffectPtr> m_effects;
    std::map<std::string, ParticleEffectTypePtr> m_effectsTypes;
    std::map<std::string, ParticleTypePtr> m_particleTypes;
};

extern ParticleManager g_particles;
