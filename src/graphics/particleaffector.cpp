// The common part of affectors: their delay and duration, and when they act.
#include "graphics/particleaffector.h"

#include "markup/qvmlnode.h"
#include "stdext/math.h"

// Reads an affector's timing, then steps it from waiting to active to finished. The base
// updateParticle() does nothing, so any push on a particle comes from a derived class.
ParticleAffector::ParticleAffector() = default;
ParticleAffector::~ParticleAffector() = default;

void ParticleAffector::load(const QVMLNodePtr& node)
{
    float minDelay = 0, maxDelay = 0;
    float minDuration = -1, maxDuration = -1;
    for(const QVMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        if(tag == "delay")
            minDelay = maxDelay = child->value<float>();
        else if(tag == "min-delay")
            minDelay = child->value<float>();
        else if(tag == "max-delay")
            maxDelay = child->value<float>();
        else if(tag == "duration")
            minDuration = maxDuration = child->value<float>();
        else if(tag == "min-duration")
            minDuration = child->value<float>();
        else if(tag == "max-duration")
            maxDuration = child->value<float>();
    }
    // Drawn after the loop, so the keys apply in document order: "delay" 2 followed by "max-delay"
    // 5 gives 2 to 5, while the reverse order gives exactly 2.
    m_delay = stdext::random_range(minDelay, maxDelay);
    m_duration = stdext::random_range(minDuration, maxDuration);
}

void ParticleAffector::updateParticle(Particle&, float) {}

void ParticleAffector::update(float elapsedTime)
{
    // A negative duration acts for ever.
    if(m_duration >= 0 && m_elapsedTime >= m_duration + m_delay) {
        m_finished = true;
        return;
    }
    // The time is tested before this step is added: with a delay of 1 and steps of 0.5, the fourth
    // call sees 1.5 and activates.
    if(!m_active && m_elapsedTime > m_delay)
        m_active = true;
    m_elapsedTime += elapsedTime;
}
