// Something that pushes particles for a while after a delay; gravity and attraction are its kinds.
#pragma once

#include "graphics/declarations.h"
#include "markup/declarations.h"
#include "stdext/sharedobject.h"

class ParticleAffector : public stdext::shared_object {
public:
    ParticleAffector();
    ~ParticleAffector() override;

    // The delay and duration keys; each is drawn from its range at the end.
    virtual void load(const QVMLNodePtr& node);
    virtual void updateParticle(Particle& particle, float elapsedTime);

    void update(float elapsedTime);

    bool hasFinished() const { return m_finished; }
    bool isActive() const { return m_active; }
    float getDelay() const { return m_delay; }
    float getDuration() const { return m_duration; }

protected:
    bool m_finished = false;
    bool m_active = false;
    float m_delay = 0;
    float m_duration = -1;
    float m_elapsedTime = 0;
};
