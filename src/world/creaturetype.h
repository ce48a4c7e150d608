// A creature of the map editor's database: a name, an outfit, a spawn time, a direction and a race.
#pragma once

#include <cstdint>
#include <string>

#include "lua/luaobject.h"
#include "stdext/dynamicattributemap.h"
#include "world/const.h"
#include "world/declarations.h"
#include "world/outfit.h"

// Describes an editor creature as a set of attributes, from which cast() makes a new Creature on
// every call. Each setter and getter pair shares one key in m_attribs and must agree on the
// value's type. Direction and race have a fallback when unset; the other getters read their key
// directly.
enum CreatureRace : uint8_t {
    CreatureRaceNpc = 0,
    CreatureRaceMonster = 1
};

enum CreatureTypeAttr : uint8_t {
    CreatureTypeAttrName = 1,
    CreatureTypeAttrOutfit = 2,
    CreatureTypeAttrSpawnTime = 3,
    CreatureTypeAttrDirection = 4,
    CreatureTypeAttrRace = 5
};

class CreatureType : public LuaObject {
public:
    CreatureType() = default;
    explicit CreatureType(const std::string& name) { setName(name); }
    ~CreatureType() override;

    // Stores the name as given. Lookups compare exactly, so pass it through normalizedName()
    // first.
    void setName(const std::string& name) { m_attribs.set(CreatureTypeAttrName, name); }
    std::string getName() const { return m_attribs.get<std::string>(CreatureTypeAttrName); }
    void setOutfit(const Outfit& outfit) { m_attribs.set(CreatureTypeAttrOutfit, outfit); }
    Outfit getOutfit() const { return m_attribs.get<Outfit>(CreatureTypeAttrOutfit); }
    void setSpawnTime(int spawnTime) { m_attribs.set(CreatureTypeAttrSpawnTime, spawnTime); }
    int getSpawnTime() const { return m_attribs.get<int>(CreatureTypeAttrSpawnTime); }
    void setDirection(Qvc::Direction direction) { m_attribs.set(CreatureTypeAttrDirection, direction); }
    Qvc::Direction getDirection() const
    {
        // An unset direction reads as north, so cast() has one to hand on in any case.
        return m_attribs.has(CreatureTypeAttrDirection) ? m_attribs.get<Qvc::Direction>(CreatureTypeAttrDirection)
                                                        : Qvc::North;
    }
    void setRace(CreatureRace race) { m_attribs.set(CreatureTypeAttrRace, race); }
    CreatureRace getRace() const
    {
        // An unset race can't be told from one set to NPC.
        return m_attribs.has(CreatureTypeAttrRace) ? m_attribs.get<CreatureRace>(CreatureTypeAttrRace)
                                                   : CreatureRaceNpc;
    }

    // Carries over name, direction and outfit; spawn time and race stay behind with the type.
    CreaturePtr cast() const;

    // Lower-cased, trimmed, every word capitalised: how names are stored and looked up.
    static std::string normalizedName(std::string name);

private:
    stdext::dynamic_attribute_map m_attribs;
};

using CreatureTypePtr = stdext::shared_object_ptr<CreatureType>;
