// An emitter's keys and its bursts: one at once when it starts, then one every 1 / rate seconds.
#include "graphics/particleemitter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "graphics/particle.h"
#include "graphics/particlemanager.h"
#include "graphics/particlesystem.h"
#include "graphics/particletype.h"
#include "markup/qvmlnode.h"
#include "stdext/math.h"

ParticleEmitter::ParticleEmitter() = default;
ParticleEmitter::~ParticleEmitter() = default;

void ParticleEmitter::load(const QVMLNodePtr& node)
{
    for(const QVMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        if(tag == "position")
            m_position = child->value<Point>();
        else if(tag == "duration")
            m_duration = child->value<float>();
        else if(tag == "delay")
            m_delay = child->value<float>();
        else if(tag == "burst-rate")
            m_burstRate = child->value<float>();
        else if(tag == "burst-count")
            m_burstCount = child->value<int>();
        else if(tag == "particle-type")
            m_particleType = g_particles.getParticleType(child->value());
    }
    if(!m_particleType)
        throw stdext::exception("emitter didn't provide a valid particle type");
}

void ParticleEmitter::update(float elapsedTime, ParticleSystem& system)
{
    m_elapsedTime += elapsedTime;
    // A duration of 0 or less never ends.
    if(m_duration > 0 && m_elapsedTime >= m_duration + m_delay) {
        m_finished = true;
        return;
    }
    if(!m_active) {
        if(!(m_elapsedTime > m_delay))
            return;
        m_active = true;
    }

    // The first burst comes at once. Counted in double: a huge rate must not overflow the count.
    const double due = std::floor(double(m_elapsedTime - m_delay) * double(m_burstRate)) + 1;
    const int nextBurst = int(std::clamp(due, double(m_currentBurst), 2e9));
    const int bursts = nextBurst - m_currentBurst;
    m_currentBurst = nextBurst;
    if(m_burstCount <= 0)
        return;
    for(int i = 0; i < bursts; ++i) {
        if(!system.hasRoom()) {
            // The bursts it has no room for are dropped, not owed.
            system.refuseBursts();
            return;
        }
        burst(system);
    }
}

void ParticleEmitter::burst(ParticleSystem& system)
{
    const ParticleType& type = *m_particleType;
    const float radius = stdext::random_range(type.getMinPositionRadius(), type.getMaxPositionRadius());
    const float angle = stdext::random_range(type.getMinPositionAngle(), type.getMaxPositionAngle());
    // A radius of any float: the offset is held to int, and so is the point it gives.
    auto offset = [](int from, float by) {
        return float(stdext::clamp_to_int(int64_t(from) + Particle::truncate(by)));
    };
    const PointF spawn(offset(m_position.x, std::cos(angle) * radius), offset(m_position.y, std::sin(angle) * radius));

    for(int i = 0; i < m_burstCount; ++i) {
        if(!system.hasRoom()) {
            system.refuseBursts();
            return;
        }
        const float duration = stdext::random_range(type.getMinDuration(), type.getMaxDuration());
        const float speed = stdext::random_range(type.getMinVelocity(), type.getMaxVelocity());
        const float speedAngle = stdext::random_range(type.getMinVelocityAngle(), type.getMaxVelocityAngle());
        const float accel = stdext::random_range(type.getMinAcceleration(), type.getMaxAcceleration());
        const float accelAngle = stdext::random_range(type.getMinAccelerationAngle(), type.getMaxAccelerationAngle());
        const PointF velocity(std::cos(speedAngle) * speed, std::sin(speedAngle) * speed);
        const PointF acceleration(std::cos(accelAngle) * accel, std::sin(accelAngle) * accel);
        system.addParticle(ParticlePtr(new Particle(m_particleType, spawn, velocity, acceleration, duration)));
    }
}
