// A creature type of the map editor, and the creature it casts.
#include "world/creaturetype.h"

#include "stdext/string.h"
#include "world/creature.h"

CreatureType::~CreatureType() = default;

std::string CreatureType::normalizedName(std::string name)
{
    stdext::tolower(name);
    stdext::trim(name);
    stdext::ucwords(name);
    return name;
}

CreaturePtr CreatureType::cast() const
{
    const CreaturePtr creature(new Creature);
    creature->setName(normalizedName(getName()));
    creature->setDirection(getDirection());
    creature->setOutfit(getOutfit());
    return creature;
}
