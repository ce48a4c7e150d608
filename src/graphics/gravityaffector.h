// Pulls particles along one direction with a constant acceleration.
#pragma once

#include "graphics/particleaffector.h"

class GravityAffector : public ParticleAffector {
public:
    GravityAffector();
    ~GravityAffector() override;

    void load(const QVMLNodePtr& node) override;
    void updateParticle(Particle& particle, float elapsedTime) override;

    float getAngle() const { return m_angle; }
    float getGravity() const { return m_gravity; }

private:
    // Radians; 270 degrees pulls down the screen.
    float m_angle;
    float m_gravity = 9.8f;
};
