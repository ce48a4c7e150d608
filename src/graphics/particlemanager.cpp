// Importing descriptors, creating and dropping effects, and the per-frame poll.
#include "graphics/particlemanager.h"

#include <algorithm>

#include "core/logger.h"
#include "core/resourcemanager.h"
#include "graphics/particleeffect.h"
#include "graphics/particleeffecttype.h"
#include "graphics/particletype.h"
#include "markup/qvmldocument.h"

// Types read from descriptor files go into two maps keyed by name, and createEffect turns a stored
// effect type into a running effect. poll then steps the running effects and closes the gaps that
// finished ones leave. The particle count is fed by the particle systems, which add and subtract
// as they gain and lose particles; they also enforce the limit, while refuseBursts here only words
// the warning. An effect type has to be imported before createEffect can find it.
ParticleManager::ParticleManager() = default;
ParticleManager::~ParticleManager() = default;

bool ParticleManager::importParticle(const std::string& file)
{
    try {
        QVMLDocumentPtr doc = QVMLDocument::parse(g_resources.guessFilePath(file, "qvps"));
        for(const QVMLNodePtr& node : doc->children()) {
            if(node->tag() == "Effect") {
                ParticleEffectTypePtr effectType(new ParticleEffectType);
                effectType->load(node);
                // Stored only once load has returned, since the key is the name load reads; a type
                // of the same name is replaced.
                m_effectsTypes[effectType->getName()] = effectType;
            } else if(node->tag() == "Particle") {
                ParticleTypePtr particleType(new ParticleType);
                particleType->load(node);
                m_particleTypes[particleType->getName()] = particleType;
            }
        }
        return true;
    } catch(const std::exception& e) {
        g_logger.error("could not load particles file %s: %s", file, std::string(e.what()));
        return false;
    }
}

ParticleEffectPtr ParticleManager::createEffect(const std::string& name)
{
    try {
        auto it = m_effectsTypes.find(name);
        ParticleEffectPtr effect(new ParticleEffect);
        effect->load(it != m_effectsTypes.end() ? it->second : nullptr);
        // Entered after load, so an effect whose load throws never reaches the list that poll
        // walks.
        m_effects.push_back(effect);
        return effect;
    } catch(const std::exception& e) {
        g_logger.error("failed to create effect '%s': %s", name, std::string(e.what()));
        return nullptr;
    }
}

void ParticleManager::removeEffect(const ParticleEffectPtr& effect)
{
    auto it = std::find(m_effects.begin(), m_effects.end(), effect);
    if(it != m_effects.end())
        m_effects.erase(it);
}

void ParticleManager::terminate()
{
    // The particle count is not reset: each system subtracts its own particles when destroyed, so
    // one that is still held elsewhere stays counted.
    m_effects.clear();
    m_effectsTypes.clear();
    m_particleTypes.clear();
    m_refusedBursts = false;
}

void ParticleManager::refuseBursts()
{
    if(m_refusedBursts)
        return;
    m_refusedBursts = true;
    g_logger.warning("particle effects hold their most of %d particles together, further bursts are dropped",
                     int(kMaxParticles));
}

void ParticleManager::poll()
{
    std::size_t kept = 0;
    for(std::size_t i = 0; i < m_effects.size(); ++i) {
        // Asked before the update, so an effect that finishes during its update stays listed until
        // the next poll.
        if(m_effects[i]->hasFinished())
            continue;
        m_effects[i]->update();
        if(kept != i)
            m_effects[kept] = std::move(m_effects[i]);
        ++kept;
    }
    m_effects.resize(kept);
}

ParticleTypePtr ParticleManager::getParticleType(const std::string& name) const
{
    auto it = m_particleTypes.find(name);
    return it != m_particleTypes.end() ? it->second : nullptr;
}
