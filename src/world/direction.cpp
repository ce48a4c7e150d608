// Angles and sectors between positions.
#include "world/direction.h"

#include <cmath>

// Turns the x and y difference of two positions into an angle, and an angle into one of eight
// 45-degree sectors. getDirectionFromPos chains the other two functions and converts radians to
// degrees between them.
float getAngleFromPos(const Position& from, const Position& to)
{
    const int32_t dx = to.x - from.x;
    const int32_t dy = to.y - from.y;
    if(dx == 0 && dy == 0)
        return -1.0f;
    // The y difference is from minus to because y grows southward: (5, 5) to (5, 4) gives atan2(1,
    // 0), about 1.57, which is north.
    float angle = static_cast<float>(std::atan2(static_cast<double>(from.y - to.y), static_cast<double>(dx)));
    // atan2 returns -pi to pi, so due south comes out as about -1.57 and is shifted to 4.71.
    if(angle < 0)
        angle += 6.2831855f;
    return angle;
}

Qvc::Direction getDirectionFromPos(const Position& from, const Position& to)
{
    const float angle = getAngleFromPos(from, to);
    // The -1 for equal x and y becomes about -57.3 degrees, which the first sector test takes as
    // below 22.5.
    return getDirectionFromDegrees(static_cast<float>((180.0 / std::acos(-1.0)) * angle));
}

Qvc::Direction getDirectionFromDegrees(float degrees)
{
    if(degrees >= 337.5f || degrees < 22.5f)
        return Qvc::East;
    if(degrees >= 22.5f && degrees < 67.5f)
        return Qvc::NorthEast;
    if(degrees >= 67.5f && degrees < 112.5f)
        return Qvc::North;
    if(degrees >= 112.5f && degrees < 157.5f)
        return Qvc::NorthWest;
    if(degrees >= 157.5f && degrees < 202.5f)
        return Qvc::West;
    if(degrees >= 202.5f && degrees < 247.5f)
        return Qvc::SouthWest;
    if(degrees >= 247.5f && degrees < 292.5f)
        return Qvc::South;
    if(degrees >= 292.5f && degrees < 337.5f)
        return Qvc::SouthEast;
    return Qvc::InvalidDirection;
}
