// Gravity: a constant pull along its angle.
#include "graphics/gravityaffector.h"

#include <cmath>

#include "graphics/particle.h"
#include "markup/qvmlnode.h"

namespace {

// Adds a fixed acceleration to a particle's velocity: load reads direction and strength, turning
// degrees into radians, and updateParticle splits the pull into x and y shares scaled by the
// elapsed time.
float radians(float degrees)
{
    static const float pi = std::acos(-1.0f);
    return degrees * pi / 180.0f;
}

} // namespace

GravityAffector::GravityAffector() : m_angle(radians(270)) {}
GravityAffector::~GravityAffector() = default;

void GravityAffector::load(const QVMLNodePtr& node)
{
    ParticleAffector::load(node);
    // A tag that is absent leaves its value as it was, and of repeated tags the last one wins.
    for(const QVMLNodePtr& child : node->children()) {
        if(child->tag() == "angle")
            m_angle = radians(child->value<float>());
        else if(child->tag() == "gravity")
            m_gravity = child->value<float>();
    }
}

void GravityAffector::updateParticle(Particle& particle, float elapsedTime)
{
    if(!m_active)
        return;
    PointF velocity = particle.getVelocity();
    // With the defaults, cos is about 0 and sin is -1, so an elapsedTime of 0.5 takes 4.9 off
    // velocity.y.
    velocity.x += std::cos(m_angle) * elapsedTime * m_gravity;
    velocity.y += std::sin(m_angle) * elapsedTime * m_gravity;
    particle.setVelocity(velocity);
}
