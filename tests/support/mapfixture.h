// Tiles and the map on the things fixture: one item type per stack kind and question, and g_map emptied after each test.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "scriptapi/creatureapi.h"
#include "scriptapi/mapapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "support/thingsfixture.h"
#include "world/effect.h"
#include "world/item.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/monster.h"
#include "world/player.h"
#include "world/sessionlink.h"

namespace qvtest {

// Client ids of the fixture's item types.
enum MapItem : int {
    Ground = 100,
    Border,
    Bottom,
    Top,
    Loose,
    Fixed, // not moveable
    Splash,
    ForceUse,
    IgnoreLook,
    Translucent,
    Lens, // lens help
    Wall, // not walkable
    NotPathable,
    Blocking,   // blocks projectiles
    SlowGround, // speed 150
    HighLoose,  // elevation 20
    FullGround,
    HighGround,    // ground of elevation 20
    Corpse,        // lying corpse, 2 x 2
    ColoredGround, // minimap colour 180
    ItemCount = ColoredGround - Ground + 1
};

// Effect ids: 2 is a top effect, the others to 13 plain.
inline DatBuilder mapDat()
{
    DatBuilder dat;
    auto add = [&](std::initializer_list<int> attrs) { dat.items.push_back(entryWith(attrs)); };
    add({0});  // Ground
    add({1});  // Border
    add({2});  // Bottom
    add({3});  // Top
    add({});   // Loose
    add({13}); // Fixed
    add({11}); // Splash
    add({6});  // ForceUse
    add({31}); // IgnoreLook
    add({23}); // Translucent
    dat.items.push_back(entryWith({}).attr(codeOf(29), u16Bytes(1100)));
    add({12}); // Wall
    add({15}); // NotPathable
    add({14}); // Blocking
    dat.items.push_back(DatEntry().attr(codeOf(0), u16Bytes(150)));
    dat.items.push_back(DatEntry().attr(codeOf(25), u16Bytes(20)));
    add({0, 30}); // FullGround
    dat.items.push_back(DatEntry().attr(codeOf(0), u16Bytes(100)).attr(codeOf(25), u16Bytes(20)));
    DatEntry corpse = entryWith({26});
    corpse.group().width = corpse.group().height = 2;
    corpse.group().realSize = 64;
    dat.items.push_back(corpse);
    dat.items.push_back(DatEntry().attr(codeOf(0), u16Bytes(100)).attr(codeOf(28), u16Bytes(180)));
    dat.effects.push_back(entryWith({}));
    dat.effects.push_back(entryWith({37}));
    // Up to 13, the invisible outfit.
    dat.effects.resize(13, entryWith({}));
    return dat;
}

// A tile of the map holding these items, in this order, each put at the end.
inline TilePtr tileWith(const Position& pos, std::initializer_list<int> ids)
{
    const TilePtr& tile = g_map.createTile(pos);
    for(int id : ids)
        tile->addThing(Item::create(id), tile->getThings().size());
    return tile;
}

class MapTest : public ThingsTest {
protected:
    void SetUp() override
    {
        ThingsTest::SetUp();
        ASSERT_TRUE(loadDat(mapDat()));
        // Creatures tell their scripts of every move: their classes must be declared.
        registerContainerAndThingApi();
        registerCreatureApi();
        registerCreatureSubclassesApi();
        registerTileApi();
        g_map.init();
    }
    void TearDown() override
    {
        SessionLink::setLocalPlayerLookup(nullptr);
        g_map.clean();
        g_minimap.clean();
        g_map.setShowZones(false);
        g_map.setCentralPosition(Position());
        ThingsTest::TearDown();
    }

    static ItemPtr item(int id) { return Item::create(id); }
    static EffectPtr effect(int id)
    {
        const EffectPtr e(new Effect);
        e->setId(uint32_t(id));
        return e;
    }
    static MonsterPtr monster(uint32_t id = 0, bool invisible = false)
    {
        const MonsterPtr m(new Monster);
        m->setId(id);
        if(invisible)
            m->setOutfit(invisibleOutfit());
        return m;
    }
    static PlayerPtr player(uint32_t id = 0, bool invisible = false)
    {
        const PlayerPtr p(new Player);
        p->setId(id);
        if(invisible)
            p->setOutfit(invisibleOutfit());
        return p;
    }
    static Outfit invisibleOutfit()
    {
        Outfit outfit;
        outfit.setCategory(ThingCategoryEffect);
        outfit.setAuxId(13);
        return outfit;
    }
};

} // namespace qvtest
