// A projectile flying from one tile to another, taken off the map when it lands.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "world/const.h"
#include "world/thing.h"

class Missile : public Thing {
public:
    void draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView = nullptr) override;
    void setId(uint32_t id) override;
    uint32_t getId() override { return m_id; }
    bool isMissile() override { return true; }
    const ThingTypePtr& getThingType() override;
    ThingType* rawGetThingType() override;

    void setPath(const Position& fromPosition, const Position& toPosition);

    Qvc::Direction getDirection() const { return m_direction; }
    float getDuration() const { return m_duration; }
    const Point& getDelta() const { return m_delta; }
    // The drawing offset from the start tile now, in pixels at the scale factor.
    Point currentOffset(float scaleFactor) const;

private:
    Timer m_animationTimer;
    Point m_delta;
    float m_duration = 0;
    uint16_t m_id = 0;
    Qvc::Direction m_direction = Qvc::InvalidDirection;
};
