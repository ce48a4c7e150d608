// Attraction: toward its point (away with "repelish"), in the particles' upward-positive velocity space.
#include "graphics/attractionaffector.h"

#include <cmath>

#include "graphics/particle.h"
#include "markup/qvmlnode.h"

// Changes a particle's velocity by a pull along the line to a point, then by a drag. load takes
// the settings from child nodes, keeping the current value for an absent tag, and updateParticle
// scales both effects by the elapsed time.
AttractionAffector::AttractionAffector() = default;
AttractionAffector::~AttractionAffector() = default;

void AttractionAffector::load(const QVMLNodePtr& node)
{
    ParticleAffector::load(node);
    for(const QVMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        if(tag == "position")
            m_position = child->value<Point>();
        else if(tag == "acceleration")
            m_acceleration = child->value<float>();
        else if(tag == "velocity-reduction-percent")
            m_reduction = child->value<float>();
        else if(tag == "repelish")
            m_repelish = child->value<bool>();
    }
}

void AttractionAffector::updateParticle(Particle& particle, float elapsedTime)
{
    if(!m_active)
        return;
    const PointF& position = particle.getPosition();
    // Screen y grows downward while velocity y grows upward.
    const float dx = float(m_position.x) - position.x;
    const float dy = position.y - float(m_position.y);
    const float d = std::sqrt(dx * dx + dy * dy);
    // At the point itself there is no direction, and d divides below.
    if(d == 0)
        return;
    const float sign = m_repelish ? -1.0f : 1.0f;
    PointF velocity = particle.getVelocity();
    // Dividing by d makes the pull equally strong at any distance: offsets 3 and 4 with
    // acceleration 32 over 0.5 add 9.6 and 12.8.
    velocity.x += (dx / d) * m_acceleration * elapsedTime * sign;
    velocity.y += (dy / d) * m_acceleration * elapsedTime * sign;
    // Drag acts on the velocity after the pull: 100 at 50 percent over 0.1 becomes 95.
    velocity.x -= velocity.x * m_reduction / 100.0f * elapsedTime;
    velocity.y -= velocity.y * m_reduction / 100.0f * elapsedTime;
    particle.setVelocity(velocity);
}
