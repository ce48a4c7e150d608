// An effect's systems: built from its type, dropped once finished, drawn in order.
#include "graphics/particleeffect.h"

#include "graphics/particleeffecttype.h"
#include "graphics/particlesystem.h"
#include "markup/qvmlnode.h"

// Builds one particle system per matching child node, then updates and draws those still held. An
// effect whose type has no such node counts as finished at once.
ParticleEffect::ParticleEffect() = default;
ParticleEffect::~ParticleEffect() = default;

void ParticleEffect::load(const ParticleEffectTypePtr& effectType)
{
    if(!effectType)
        throw stdext::exception("effect type not found");
    for(const QVMLNodePtr& child : effectType->getNode()->children()) {
        if(child->tag() != "System")
            continue;
        ParticleSystemPtr system(new ParticleSystem);
        system->load(child);
        m_systems.push_back(system);
    }
}

void ParticleEffect::update()
{
    // Compacts in place and keeps the drawing order: with the second of three finished, the third
    // moves to index 1 and the size becomes 2. A system that finishes during its own update stays
    // until the next call.
    std::size_t kept = 0;
    for(std::size_t i = 0; i < m_systems.size(); ++i) {
        if(m_systems[i]->hasFinished())
            continue;
        m_systems[i]->update();
        if(kept != i)
            m_systems[kept] = std::move(m_systems[i]);
        ++kept;
    }
    m_systems.resize(kept);
}

void ParticleEffect::draw()
{
    for(const ParticleSystemPtr& system : m_systems)
        system->render();
}
