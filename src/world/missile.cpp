// Missiles: direction, flight time and pixel delta of their path, and where they are drawn in flight.
#include "world/missile.h"

#include <cmath>

#include "core/eventdispatcher.h"
#include "core/scheduledevent.h"
#include "world/direction.h"
#include "world/map.h"
#include "world/thingtypemanager.h"

// Animates a projectile by elapsed time and takes it off the map when its flight ends. setId
// chooses the look, and setPath fixes direction, duration and pixel delta, starts the timer and
// schedules the removal. Each drawing then derives the offset from the timer, so no position is
// updated in between.
void Missile::setId(uint32_t id)
{
    m_id = g_things.validDatIdOrZero(id, ThingCategoryMissile);
}

const ThingTypePtr& Missile::getThingType()
{
    return g_things.getThingType(m_id, ThingCategoryMissile);
}

ThingType* Missile::rawGetThingType()
{
    return g_things.rawGetListedType(m_id, ThingCategoryMissile);
}

void Missile::setPath(const Position& fromPosition, const Position& toPosition)
{
    m_direction = getDirectionFromPos(fromPosition, toPosition);
    m_position = fromPosition;
    // In floating point: positions 65535 apart overflow an int's square.
    const double dx = double(toPosition.x) - fromPosition.x;
    const double dy = double(toPosition.y) - fromPosition.y;
    // Time grows with the square root of the distance: 4 tiles take 300 ms and 16 tiles take 600
    // ms.
    m_duration = 150.0f * std::sqrt(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
    m_delta = Point(static_cast<int>(dx * 32.0), static_cast<int>(dy * 32.0));
    m_animationTimer.restart();
    // The captured pointer keeps the missile alive until the event has run.
    const MissilePtr self(this);
    g_dispatcher.scheduleEvent([self] { g_map.removeThing(self); }, static_cast<int32_t>(m_duration));
}

Point Missile::currentOffset(float scaleFactor) const
{
    // A flight of 0 ms has landed: fraction 1, not 0 / 0.
    const float fraction = m_duration > 0 ? static_cast<float>(m_animationTimer.elapsedMillis()) / m_duration : 1.0f;
    // Cuts to whole unscaled pixels before scaling, so movement follows the sprite's own pixels: a
    // delta of 100 at fraction 0.256 gives 25, and at scale 2 that is 50, not 51.
    return Point(static_cast<int>(static_cast<int>(m_delta.x * fraction) * scaleFactor),
                 static_cast<int>(static_cast<int>(m_delta.y * fraction) * scaleFactor));
}

void Missile::draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView)
{
    if(m_id == 0 || !animate)
        return;
    // Column and row in a 3 x 3 set of sprites laid out like a compass. The middle one serves a
    // missile without a listed direction.
    int xPattern = 1, yPattern = 1;
    switch(m_direction) {
    case Qvc::NorthWest:
        xPattern = 0;
        yPattern = 0;
        break;
    case Qvc::North:
        xPattern = 1;
        yPattern = 0;
        break;
    case Qvc::NorthEast:
        xPattern = 2;
        yPattern = 0;
        break;
    case Qvc::West:
        xPattern = 0;
        yPattern = 1;
        break;
    case Qvc::East:
        xPattern = 2;
        yPattern = 1;
        break;
    case Qvc::SouthWest:
        xPattern = 0;
        yPattern = 2;
        break;
    case Qvc::South:
        xPattern = 1;
        yPattern = 2;
        break;
    case Qvc::SouthEast:
        xPattern = 2;
        yPattern = 2;
        break;
    default:
        break;
    }
    rawGetThingType()->draw(dest + currentOffset(scaleFactor), scaleFactor, 0, xPattern, yPattern, 0, 0, lightView);
}
