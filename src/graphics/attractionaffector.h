// Draws particles toward a point, or pushes them away, with an optional drag on their speed.
#pragma once

#include "graphics/particleaffector.h"
#include "stdext/point.h"

class AttractionAffector : public ParticleAffector {
public:
    AttractionAffector();
    ~AttractionAffector() override;

    void load(const QVMLNodePtr& node) override;
    void updateParticle(Particle& particle, float elapsedTime) override;

    const Point& getPosition() const { return m_position; }
    float getAcceleration() const { return m_acceleration; }
    float getVelocityReductionPercent() const { return m_reduction; }
    bool isRepelish() const { return m_repelish; }

private:
    Point m_position;
    float m_acceleration = 32;
    float m_reduction = 0;
    bool m_repelish = false;
};
