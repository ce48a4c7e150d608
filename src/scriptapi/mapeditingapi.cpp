// Script API of the map-editing data: houses, towns, creature types and spawns.
#include "scriptapi/mapeditingapi.h"

#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/creature.h"
#include "world/creaturemanager.h"
#include "world/housemanager.h"
#include "world/item.h"
#include "world/tile.h"
#include "world/townmanager.h"

namespace {

// Scripts are answered the null town where natives get nothing, until the map lets go of it.
TownPtr scriptTown(const TownPtr& town)
{
    // A script that looks up an unknown town gets an object it can call methods on, so testing the
    // result for nil does not show whether the town exists.
    return town ? town : g_towns.getNullTown();
}

} // namespace

// Binds two managers, each to its own table. Neither block uses the other, so their order is free.
void registerHousesAndTownsApi()
{
    bindSingleton<"g_houses", g_houses>({
        {"clear", &HouseManager::clear},
        {"load", &HouseManager::load},
        {"save", &HouseManager::save},
        {"getHouse", &HouseManager::getHouse},
        {"getHouseByName", &HouseManager::getHouseByName},
        {"addHouse", &HouseManager::addHouse},
        {"removeHouse", &HouseManager::removeHouse},
        {"getHouseList", &HouseManager::getHouseList},
        {"filterHouses", &HouseManager::filterHouses},
        {"sort", &HouseManager::sort},
    });

    // The two lookups are lambdas so that scriptTown can step in between the manager and the
    // script. Bound as plain member pointers, they would hand over an empty pointer when no town
    // is found. Any further row that returns a single town should go through scriptTown too.
    bindSingleton<"g_towns", g_towns>({
        {"getTown", [](uint32_t id) { return scriptTown(g_towns.getTown(id)); }},
        {"getTownByName", [](const std::string& name) { return scriptTown(g_towns.getTownByName(name)); }},
        {"addTown", &TownManager::addTown},
        {"removeTown", &TownManager::removeTown},
        {"getTowns", &TownManager::getTowns},
        {"sort", &TownManager::sort},
    });
}

// Binds one table for two kinds of data, the creature types and the spawns that place them,
// because CreatureManager holds the methods for both.
void registerCreaturesApi()
{
    // The two kinds have separate rows for loading, clearing and asking whether they are loaded,
    // so a script has to pick the right one: clear and clearSpawns are different methods, as are
    // isLoaded and isSpawnLoaded.
    bindSingleton<"g_creatures", g_creatures>({
        {"getCreatures", &CreatureManager::getCreatures},
        {"getCreatureByName", &CreatureManager::getCreatureByName},
        {"getCreatureByLook", &CreatureManager::getCreatureByLook},
        {"getSpawn", &CreatureManager::getSpawn},
        {"getSpawnForPlacePos", &CreatureManager::getSpawnForPlacePos},
        {"addSpawn", &CreatureManager::addSpawn},
        {"loadMonsters", &CreatureManager::loadMonsters},
        {"loadNpcs", &CreatureManager::loadNpcs},
        {"loadSingleCreature", &CreatureManager::loadSingleCreature},
        {"loadSpawns", &CreatureManager::loadSpawns},
        {"saveSpawns", &CreatureManager::saveSpawns},
        {"isLoaded", &CreatureManager::isLoaded},
        {"isSpawnLoaded", &CreatureManager::isSpawnLoaded},
        {"clear", &CreatureManager::clear},
        {"clearSpawns", &CreatureManager::clearSpawns},
        {"getSpawns", &CreatureManager::getSpawns},
        {"deleteSpawn", &CreatureManager::deleteSpawn},
    });
}

// Binds the object classes that the manager tables work with. All four stand directly on
// LuaObject, so their order among themselves does not matter.
void registerMapEditingClassesApi()
{
    // The create row only builds a default House and returns it in a counted pointer. It does not
    // hand the house to g_houses; that is what the separate addHouse row is for.
    bindClass<House, LuaObject>({
        {"create", [] { return HousePtr(new House); }},
        {"setId", &House::setId},
        {"getId", &House::getId},
        {"setName", &House::setName},
        {"getName", &House::getName},
        {"setTownId", &House::setTownId},
        {"getTownId", &House::getTownId},
        {"setTile", &House::setTile},
        {"getTile", &House::getTile},
        {"setEntry", &House::setEntry},
        {"getEntry", &House::getEntry},
        {"addDoor", &House::addDoor},
        {"removeDoor", &House::removeDoor},
        {"removeDoorById", &House::removeDoorById},
        {"setSize", &House::setSize},
        {"getSize", &House::getSize},
        {"setRent", &House::setRent},
        {"getRent", &House::getRent},
    });

    // As with House, create returns a default Spawn and calls no manager. Radius and centre have
    // rows of their own and are not arguments of create.
    bindClass<Spawn, LuaObject>({
        {"create", [] { return SpawnPtr(new Spawn); }},
        {"setRadius", &Spawn::setRadius},
        {"getRadius", &Spawn::getRadius},
        {"setCenterPos", &Spawn::setCenterPos},
        {"getCenterPos", &Spawn::getCenterPos},
        {"addCreature", &Spawn::addCreature},
        {"removeCreature", &Spawn::removeCreature},
        {"getCreatures", &Spawn::getCreatures},
    });

    // A town has one position under two names. setPos and setTemplePos call the same method, and
    // so do getPos and getTemplePos, so a script that calls setTemplePos and then getPos gets the
    // same result as with setPos and getPos. Keep both names pointing at one method, or scripts
    // using different names would disagree.
    bindClass<Town, LuaObject>({
        {"create", [] { return TownPtr(new Town); }},
        {"setId", &Town::setId},
        {"setName", &Town::setName},
        {"setPos", &Town::setPos},
        {"setTemplePos", &Town::setPos},
        {"getId", &Town::getId},
        {"getName", &Town::getName},
        {"getPos", &Town::getPos},
        {"getTemplePos", &Town::getPos},
    });

    // The cast row is a method of CreatureType like the others, not a conversion between script
    // classes.
    bindClass<CreatureType, LuaObject>({
        {"create", [] { return CreatureTypePtr(new CreatureType); }},
        {"setName", &CreatureType::setName},
        {"setOutfit", &CreatureType::setOutfit},
        {"setSpawnTime", &CreatureType::setSpawnTime},
        {"getName", &CreatureType::getName},
        {"getOutfit", &CreatureType::getOutfit},
        {"getSpawnTime", &CreatureType::getSpawnTime},
        {"cast", &CreatureType::cast},
    });
}
