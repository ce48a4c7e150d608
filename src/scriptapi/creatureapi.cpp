// Script API of creatures: the Creature class, and its Player, Npc and Monster subclasses.
#include "scriptapi/creatureapi.h"

#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/monster.h"
#include "world/npc.h"
#include "world/player.h"

// Makes creatures usable from scripts in two steps, so that the client registrar can place other
// groups between them. The first step declares Creature on top of Thing and gives it its methods;
// the second declares the three subclasses on top of Creature. Thing has to be registered before
// the first step, and the first step has to run before the second.
void registerCreatureApi()
{
    // The create entry has no object to work on, so it is a plain function: it builds a Creature
    // and hands it over already wrapped in a CreaturePtr, which leaves no raw pointer to free. The
    // getId entry points at Thing's method.
    bindClass<Creature, Thing>({
        {"create", [] { return CreaturePtr(new Creature); }},
        {"getId", &Thing::getId},
        {"getName", &Creature::getName},
        {"getHealthPercent", &Creature::getHealthPercent},
        {"getSpeed", &Creature::getSpeed},
        {"getBaseSpeed", &Creature::getBaseSpeed},
        {"getSkull", &Creature::getSkull},
        {"getShield", &Creature::getShield},
        {"getEmblem", &Creature::getEmblem},
        {"getType", &Creature::getType},
        {"getIcon", &Creature::getIcon},
        {"setOutfit", &Creature::setOutfit},
        {"getOutfit", &Creature::getOutfit},
        {"setOutfitColor", &Creature::setOutfitColor},
        {"getDirection", &Creature::getDirection},
        {"getStepDuration", &Creature::getStepDuration},
        {"getStepProgress", &Creature::getStepProgress},
        {"getWalkTicksElapsed", &Creature::getWalkTicksElapsed},
        {"getStepTicksLeft", &Creature::getStepTicksLeft},
        {"setDirection", &Creature::setDirection},
        {"setSkullTexture", &Creature::setSkullTexture},
        {"setShieldTexture", &Creature::setShieldTexture},
        {"setEmblemTexture", &Creature::setEmblemTexture},
        {"setTypeTexture", &Creature::setTypeTexture},
        {"setNameBall", &Creature::setNameBall},
        {"setGenderTexture", &Creature::setGenderTexture},
        {"setIconTexture", &Creature::setIconTexture},
        {"showStaticSquare", &Creature::showStaticSquare},
        {"hideStaticSquare", &Creature::hideStaticSquare},
        {"isWalking", &Creature::isWalking},
        {"isInvisible", &Creature::isInvisible},
        {"isDead", &Creature::isDead},
        {"isRemoved", &Creature::isRemoved},
        {"canBeSeen", &Creature::canBeSeen},
        {"jump", &Creature::jump},
    });
}

// Declares the subclasses without methods of their own, so what scripts can call on them through
// this group comes from Creature and its bases.
void registerCreatureSubclassesApi()
{
    declareLuaClass<Player, Creature>();
    declareLuaClass<Npc, Creature>();
    declareLuaClass<Monster, Creature>();
}
