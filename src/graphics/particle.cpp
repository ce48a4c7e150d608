// A particle's step: lifetime, colour between stops, size at its whole-pixel rate, motion, rectangle.
#include "graphics/particle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "graphics/particletype.h"
#include "graphics/texture.h"
#include "stdext/math.h"

namespace {

// Toward zero into 64 bits, far past any int a size can reach; NaN gives 0.
int64_t truncated64(float value)
{
    constexpr float kLimit = 4e18f;
    if(value != value)
        return 0;
    return int64_t(std::clamp(value, -kLimit, kLimit));
}

// start + truncate(rate x elapsed), the rate already in whole pixels per second. The span of two ints, the rate
// and the growth take 64 bits, so that a size on its way from one end of the int range to the other gets there.
int grown(int start, int end, float duration, float elapsed)
{
    const float rate = float(truncated64(float(int64_t(end) - start) / duration));
    return stdext::clamp_to_int(int64_t(start) + truncated64(rate * elapsed));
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

int Particle::truncate(float value)
{
    return stdext::clamp_to_int(truncated64(value));
}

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

    // Edges in 64 bits and held to int: a particle far away or of any size keeps a rectangle that does not wrap.
    const int64_t left = int64_t(truncate(m_position.x)) - m_size.width() / 2;
    const int64_t top = int64_t(truncate(m_position.y)) - m_size.height() / 2;
    m_rect =
        Rect(Point(stdext::clamp_to_int(left), stdext::clamp_to_int(top)),
             Point(stdext::clamp_to_int(left + m_size.width() - 1), stdext::clamp_to_int(top + m_size.height() - 1)));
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
