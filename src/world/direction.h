// The angle and the direction from one map position to another, shared by scripts and missiles.
#pragma once

#include "world/const.h"
#include "world/position.h"

// Radians in 0..2 pi with y growing southward (East 0, North pi/2); -1 when x and y are equal.
// z is ignored.
float getAngleFromPos(const Position& from, const Position& to);
// The 45-degree sector of an angle in degrees, each sector holding its lower bound; 8 for none (not a number).
Qvc::Direction getDirectionFromDegrees(float degrees);
// The sector of that angle, each sector holding its lower bound; equal x and y give East.
Qvc::Direction getDirectionFromPos(const Position& from, const Position& to);
