// Spawns particles of one type in bursts at a fixed rate, after a delay and for a duration.
#pragma once

#include "graphics/declarations.h"
#include "markup/declarations.h"
#include "stdext/point.h"
#include "stdext/sharedobject.h"

// Turns elapsed time into bursts of new particles, which it adds to the system passed to update().
// load() has to succeed first, since a burst reads the particle type, and it throws when none was
// found.
class ParticleEmitter : public stdext::shared_object {
public:
    ParticleEmitter();
    ~ParticleEmitter() override;

    void load(const QVMLNodePtr& node);
    void update(float elapsedTime, ParticleSystem& system);

    bool hasFinished() const { return m_finished; }
    bool isActive() const { return m_active; }
    float getElapsedTime() const { return m_elapsedTime; }
    int getCurrentBurst() const { return m_currentBurst; }
    const ParticleTypePtr& getParticleType() const { return m_particleType; }

private:
    void burst(ParticleSystem& system);

    Point m_position;
    float m_duration = -1;
    float m_delay = 0;
    float m_elapsedTime = 0;
    bool m_finished = false;
    bool m_active = false;
    float m_burstRate = 1;
    // Bursts due so far, dropped ones included: at rate 2, 1.2 seconds after the delay, it is
    // floor(2.4) + 1 = 3.
    int m_currentBurst = 0;
    int m_burstCount = 32;
    ParticleTypePtr m_particleType;
};
