// A creature that the server plays as a foe.
#pragma once

#include "world/creature.h"

class Monster : public Creature {
public:
    bool isMonster() override { return true; }
};
