// One particle: it moves, grows or shrinks and changes colour over its lifetime, in fixed steps.
#pragma once

#include <cstddef>

#include "graphics/declarations.h"
#include "graphics/painter.h"
#include "stdext/color.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "stdext/sharedobject.h"

class Particle : public stdext::shared_object {
public:
    // Sizes, colours, stops, blending, texture and the physics cut-off come from the type, which it keeps.
    Particle(const ParticleTypePtr& type, const PointF& position, const PointF& velocity, const PointF& acceleration,
             float duration);
    ~Particle() override;

    void update(float elapsedTime);

    // Toward zero, held inside int (NaN gives 0): positions and sizes of particles that fly far or never end
    // must not overflow.
    static int truncate(float value);

    bool hasFinished() const { return m_finished; }
    const Color& getColor() const { return m_color; }
    const Size& getSize() const { return m_size; }
    const Rect& getRect() const { return m_rect; }
    const PointF& getPosition() const { return m_position; }
    const PointF& getVelocity() const { return m_velocity; }
    const PointF& getAcceleration() const { return m_acceleration; }
    float getDuration() const { return m_duration; }
    float getElapsedTime() const { return m_elapsedTime; }
    const TexturePtr& getTexture() const { return m_texture; }
    Painter::CompositionMode getCompositionMode() const { return m_compositionMode; }

    void setPosition(const PointF& position) { m_position = position; }
    void setVelocity(const PointF& velocity) { m_velocity = velocity; }

private:
    void updateColor();
    void updateSize();

    ParticleTypePtr m_type;
    TexturePtr m_texture;
    Color m_color{1.0f, 1.0f, 1.0f, 1.0f};
    // The pair of the type's colours and stops in use: passing a stop moves on, never back.
    std::size_t m_colorIndex = 0;
    PointF m_position;
    PointF m_velocity;
    PointF m_acceleration;
    Size m_size{-1, -1};
    Size m_startSize;
    Size m_finalSize;
    Rect m_rect;
    Painter::CompositionMode m_compositionMode;
    float m_duration;
    float m_ignorePhysicsAfter;
    float m_elapsedTime = 0;
    bool m_finished = false;
};
