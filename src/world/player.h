// A creature that is another player of the world.
#pragma once

#include "world/creature.h"

class Player : public Creature {
public:
    bool isPlayer() override { return true; }
};
