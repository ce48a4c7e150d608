// A creature that the server plays as a merchant or guide.
#pragma once

#include "world/creature.h"

class Npc : public Creature {
public:
    bool isNpc() override { return true; }
};
