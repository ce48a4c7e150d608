// Creatures on screen: the outfit with its mount, addons and masks, the squares, the light, the name and bars.
#include "world/creature.h"

void Creature::draw(const Point&, float, bool, LightView*) {}

void Creature::drawOutfit(const Point&, float, bool, bool, Qvc::Direction, LightView*) {}

void Creature::drawOutfitInRect(const Rect&, bool) {}

void Creature::drawNameAndBars(const Point&, bool, const Rect&, int) {}

bool Creature::drawnLight(const Point&, float, bool, DrawnLight&)
{
    return false;
}
