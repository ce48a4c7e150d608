// A particle's step: lifetime, colour between stops, size at its whole-pixel rate, motion, rectangle.
#include "graphics/particle.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "graphics/particletype.h"
#include "graphics/texture.h"

namespace {

// Toward zero, held inside int: a particle that never ends must not overflow its size.
int truncated(float value)
{
    if(!(value > float(INT_MIN)))
        return value != value ? 0 : INT_MIN;
    if(value >= float(INT_MAX))
        return INT_MAX;
    return int(value);
}

// start + truncate(rate x elapsed), the rate already in whole pixels per second.
int grown(int start, int end, float duration, float elapsed)
{
    const float rate = float(truncated(float(end - start) / duration));
    const long long size = (long long)start + truncated(rate * elapsed);
    return int(std::clamp<long long>(size, INT_MIN, INT_MAX));
}

} // namespace

Particle::Particle(const ParticleTypePtr& type, const PointF& position, const PointF& velocity,
                   const PointF& acceleration, float duration)
    : m_type(type), m_texture(type->getTexture()), m_position(position), m_velocity(velocity),
      m_acceleration(acceleration), m_startSize(type->getStartSize()), m_finalSize(type->getFinalSize()),
      m_compositionMode(type->getCompositionMode()), m_duration(duration),
      m_ignorePhysicsAfter(type->getIgnorePhysicsAfter())
{
}

Particle::~Particle() = default;

void Particle::update(float elapsedTime)
{
    // A negative duration never ends.
    if(m_duration >= 0 && m_elapsedTime >= m_duration) {
        m_finished = true;
        return;
    }

    updateColor();
    updateSize();

    if(m_ignorePhysicsAfter < 0 || m_elapsedTime < m_ignorePhysicsAfter) {
        // A positive vertical velocity moves up the screen.
        m_position.x += m_velocity.x * elapsedTime;
        m_position.y -= m_velocity.y * elapsedTime;
        m_velocity += m_acceleration * elapsedTime;
    }

    m_rect = Rect(truncated(m_position.x) - m_size.width() / 2, truncated(m_position.y) - m_size.height() / 2,
                  m_size.width(), m_size.height());
    m_elapsedTime += elapsedTime;
}

void Particle::updateColor()
{
    const std::vector<Color>& colors = m_type->getColors();
    const std::vector<float>& stops = m_type->getColorsStops();
    const float t = m_elapsedTime / m_duration;
    // Every stop already passed is left behind in this step, so a short life with many stops keeps up.
    while(m_colorIndex + 1 < colors.size() && !(t < stops[m_colorIndex + 1]))
        ++m_colorIndex;
    if(m_colorIndex + 1 >= colors.size()) {
        m_color = colors[m_colorIndex];
        return;
    }

    // Before the first stop, with equal stops or with a negative duration the blend stays inside the pair.
    const float span = stops[m_colorIndex + 1] - stops[m_colorIndex];
    const float f = span > 0 ? std::clamp((t - stops[m_colorIndex]) / span, 0.0f, 1.0f) : 0.0f;
    const Color& a = colors[m_colorIndex];
    const Color& b = colors[m_colorIndex + 1];
    m_color = Color(a.r() * (1 - f) + b.r() * f, a.g() * (1 - f) + b.g() * f, a.b() * (1 - f) + b.b() * f,
                    a.a() * (1 - f) + b.a() * f);
}

void Particle::updateSize()
{
    // The growth rate is cut to whole pixels per second before it is applied.
    m_size = Size(grown(m_startSize.width(), m_finalSize.width(), m_duration, m_elapsedTime),
                  grown(m_startSize.height(), m_finalSize.height(), m_duration, m_elapsedTime));
}
