// A named kind of particle read from a descriptor: its sizes, spawn ranges, lifetime, colours over time and texture.
#pragma once

#include <string>
#include <vector>

#include "graphics/declarations.h"
#include "graphics/painter.h"
#include "lua/luaobject.h"
#include "markup/declarations.h"
#include "stdext/color.h"
#include "stdext/size.h"

class ParticleType : public LuaObject {
public:
    ParticleType();
    ~ParticleType() override;

    // Keys in file order, a later one overriding an earlier one; a texture that cannot be loaded refuses the type.
    void load(const QVMLNodePtr& node);

    const std::string& getName() const { return m_name; }
    const Size& getStartSize() const { return m_startSize; }
    const Size& getFinalSize() const { return m_finalSize; }
    float getMinPositionRadius() const { return m_minPositionRadius; }
    float getMaxPositionRadius() const { return m_maxPositionRadius; }
    float getMinPositionAngle() const { return m_minPositionAngle; }
    float getMaxPositionAngle() const { return m_maxPositionAngle; }
    float getMinVelocity() const { return m_minVelocity; }
    float getMaxVelocity() const { return m_maxVelocity; }
    float getMinVelocityAngle() const { return m_minVelocityAngle; }
    float getMaxVelocityAngle() const { return m_maxVelocityAngle; }
    float getMinAcceleration() const { return m_minAcceleration; }
    float getMaxAcceleration() const { return m_maxAcceleration; }
    float getMinAccelerationAngle() const { return m_minAccelerationAngle; }
    float getMaxAccelerationAngle() const { return m_maxAccelerationAngle; }
    float getMinDuration() const { return m_minDuration; }
    float getMaxDuration() const { return m_maxDuration; }
    float getIgnorePhysicsAfter() const { return m_ignorePhysicsAfter; }
    const std::vector<Color>& getColors() const { return m_colors; }
    const std::vector<float>& getColorsStops() const { return m_colorsStops; }
    const TexturePtr& getTexture() const { return m_texture; }
    Painter::CompositionMode getCompositionMode() const { return m_compositionMode; }

private:
    void loadTexture(const QVMLNodePtr& node);

    std::string m_name;
    Size m_startSize{32, 32};
    Size m_finalSize{32, 32};
    float m_minPositionRadius = 0;
    float m_maxPositionRadius = 3;
    // The maxima start at 360 as they stand, not turned into radians.
    float m_minPositionAngle = 0;
    float m_maxPositionAngle = 360;
    float m_minVelocity = 32;
    float m_maxVelocity = 64;
    float m_minVelocityAngle = 0;
    float m_maxVelocityAngle = 360;
    float m_minAcceleration = 32;
    float m_maxAcceleration = 64;
    float m_minAccelerationAngle = 0;
    float m_maxAccelerationAngle = 360;
    float m_minDuration = 0;
    float m_maxDuration = 10;
    float m_ignorePhysicsAfter = -1;
    std::vector<Color> m_colors;
    std::vector<float> m_colorsStops;
    TexturePtr m_texture;
    // Without a "composition-mode" key particles blend normally.
    Painter::CompositionMode m_compositionMode = Painter::CompositionNormal;
};
