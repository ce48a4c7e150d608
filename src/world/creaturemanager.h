// The creature types of the map editor, read from monster and NPC files, and the spawns with their XML file.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "world/creaturetype.h"
#include "world/spawn.h"

// Declares the map editor's store of creature types and spawns, shared through the global
// g_creatures. Types sit in a vector in the order they were loaded, and spawns are hashed by
// centre, so two can't share one.
class TiXmlElement;

class CreatureManager {
public:
    CreatureManager();

    void terminate();

    const std::vector<CreatureTypePtr>& getCreatures() const { return m_creatures; }
    const CreatureTypePtr& getCreatureByName(std::string name);
    const CreatureTypePtr& getCreatureByLook(int look);
    const CreatureTypePtr& getNullCreatureType() const { return m_nullCreatureType; }

    SpawnPtr getSpawn(const Position& center);
    SpawnPtr getSpawnForPlacePos(const Position& pos);
    SpawnPtr addSpawn(const Position& center, int radius);
    void deleteSpawn(const SpawnPtr& spawn);
    std::vector<SpawnPtr> getSpawns() const;

    // Leaves m_loaded as it is, so loadSpawns() still runs afterwards with no types held.
    void clear() { m_creatures.clear(); }
    void clearSpawns();

    bool isLoaded() const { return m_loaded; }
    // Stays true after clearSpawns(), which means a second loadSpawns() is refused.
    bool isSpawnLoaded() const { return m_spawnLoaded; }

    void loadMonsters(const std::string& file);
    void loadNpcs(const std::string& folder);
    void loadSingleCreature(const std::string& file);
    void loadSpawns(const std::string& file);
    void saveSpawns(const std::string& file);

private:
    void internalLoadCreatureBuffer(const TiXmlElement* root);
    void readSpawns(const std::string& file);
    void writeSpawns(const std::string& file);

    std::vector<CreatureTypePtr> m_creatures;
    std::unordered_map<Position, SpawnPtr, PositionHash64> m_spawns;
    bool m_loaded = false;
    bool m_spawnLoaded = false;
    // Kept as a member because the lookups return references and need something lasting to refer
    // to.
    CreatureTypePtr m_nullCreatureType;
};

extern CreatureManager g_creatures;
