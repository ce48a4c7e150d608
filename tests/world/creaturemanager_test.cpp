// Creature types from monster and NPC files, spawns and their XML file.
#include <gtest/gtest.h>

#include "world/creature.h"
#include "world/mapfilesfixture.h"
#include "world/tile.h"

using namespace qvtest;

namespace {

// The texts go in unescaped and the root is free, so a test can also write a file whose root the
// loader refuses.
std::string creatureXml(const std::string& root, const std::string& name, const std::string& look)
{
    return "<?xml version=\"1.0\"?>\n<" + root + " name=\"" + name + "\">" + look + "</" + root + ">\n";
}

std::string spawnsXml(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<spawns>\n" + body + "</spawns>\n";
}

// Each test reads spawns once into a manager of its own: the spawns-loaded flag is never cleared.
class CreatureManagerTest : public MapFilesTest {
protected:
    // One list entry names its file without the extension and the other with it, and loading must
    // find both.
    void writeMonsters()
    {
        write("monsters/monsters.xml", "<monsters><monster file=\"dragon\"/><monster file=\"rat.xml\"/></monsters>");
        // The name has odd capitals and outer spaces and the mount is no number; the first must
        // come out as "Dragon Lord", the second as 0.
        write("monsters/dragon.xml", creatureXml("monster", " dRAGON lord ",
                                                 "<look type=\"39\" head=\"2\" body=\"3\" legs=\"4\" feet=\"5\" "
                                                 "addons=\"1\" mount=\"x\"/>"));
        // With type 0 the typeex counts, and the outfit shows an item instead of a creature.
        write("monsters/rat.xml", creatureXml("monster", "rat", "<look type=\"0\" typeex=\"1500\"/>"));
    }

    // The manager is the test's own, but the creatures its spawns place go onto the shared g_map.
    CreatureManager creatures;
};

TEST_F(CreatureManagerTest, CreatureFilesGiveNamedTypesWithOutfits)
{
    writeMonsters();
    creatures.loadMonsters("monsters/monsters.xml");
    EXPECT_TRUE(creatures.isLoaded());
    ASSERT_EQ(creatures.getCreatures().size(), 2u);

    const CreatureTypePtr& dragon = creatures.getCreatureByName(" DRAGON lord");
    EXPECT_NE(dragon, creatures.getNullCreatureType());
    EXPECT_EQ(creatures.getCreatureByName(" dragon LORD "), dragon);
    EXPECT_EQ(dragon->getName(), "Dragon Lord");
    const Outfit outfit = dragon->getOutfit();
    EXPECT_EQ(outfit.getCategory(), ThingCategoryCreature);
    EXPECT_EQ(outfit.getId(), 39);
    EXPECT_EQ(outfit.getFeet(), 5);
    EXPECT_EQ(outfit.getFeetColor(), getOutfitColor(5));
    EXPECT_EQ(outfit.getAddons(), 1);
    EXPECT_EQ(outfit.getMount(), 0);

    const Outfit rat = creatures.getCreatureByName("rat")->getOutfit();
    EXPECT_EQ(rat.getCategory(), ThingCategoryItem);
    EXPECT_EQ(rat.getAuxId(), 1500);
    EXPECT_EQ(creatures.getCreatureByLook(1500)->getName(), "Rat");
    EXPECT_EQ(warningsDuring([&] { creatures.getCreatureByLook(77); }),
              std::vector<std::string>{"could not find creature with looktype: 77"});

    const CreaturePtr cast = dragon->cast();
    EXPECT_EQ(cast->getName(), "Dragon Lord");
    EXPECT_EQ(cast->getDirection(), Qvc::North);

    // clear empties the list but leaves the loaded flag set.
    creatures.clear();
    EXPECT_TRUE(creatures.isLoaded());
    EXPECT_TRUE(creatures.getCreatures().empty());
}

TEST_F(CreatureManagerTest, AListWithoutADirectoryReadsItsFilesBesideIt)
{
    write("list.xml", "<monsters><monster file=\"bat\"/></monsters>");
    write("bat.xml", creatureXml("monster", "bat", "<look type=\"5\"/>"));
    creatures.loadMonsters("list.xml");
    EXPECT_EQ(creatures.getCreatures().size(), 1u);
}

TEST_F(CreatureManagerTest, LoadersThrowTheirErrors)
{
    // None of the 100000 tags is closed, yet the error must be about depth: reading stops past 64
    // levels, before it gets to the missing ends.
    std::string deep;
    for(int i = 0; i < 100000; ++i)
        deep += "<monster>";
    write("house.xml", creatureXml("house", "x", "<look type=\"1\"/>"));
    write("deep.xml", deep);
    write("nolook.xml", creatureXml("npc", "x", "<outfit/>"));
    write("list.xml", "<list/>");
    // The two loaders wrap the same depth error in words of their own, so deep.xml appears twice.
    const struct {
        std::function<void()> load;
        const char* error;
    } cases[] = {
        {[&] { creatures.loadSingleCreature("house.xml"); }, "invalid root tag name"},
        {[&] { creatures.loadSingleCreature("deep.xml"); },
         "cannot load creature buffer: XML nested deeper than 64 elements"},
        {[&] { creatures.loadMonsters("deep.xml"); },
         "cannot open monsters file 'deep.xml': 'XML nested deeper than 64 elements'"},
        {[&] { creatures.loadMonsters("list.xml"); }, "malformed monsters xml file"},
        {[&] { creatures.loadNpcs("npcs"); }, "NPCs folder 'npcs' was not found."},
    };
    for(const auto& c : cases) {
        try {
            c.load();
            ADD_FAILURE() << "no error: " << c.error;
        } catch(const stdext::exception& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // A creature without a look element is neither an error nor a type.
    creatures.loadSingleCreature("nolook.xml");
    EXPECT_TRUE(creatures.getCreatures().empty());
    EXPECT_FALSE(creatures.isLoaded());

    // Writing the file also creates the folder that the case above did not find.
    write("npcs/a.npc", creatureXml("npc", "sam", "<look type=\"128\"/>"));
    creatures.loadNpcs("npcs");
    EXPECT_EQ(creatures.getCreatureByLook(128)->getName(), "Sam");
}

TEST_F(CreatureManagerTest, SpawnsAreReadOnceAfterTheCreatures)
{
    // x and y are counted from the centre, while z is a floor of its own: the first rat goes to
    // 100 + 3, outside radius 2.
    write("s.xml", spawnsXml("<spawn centerx=\"100\" centery=\"100\" centerz=\"7\" radius=\"2\">"
                             "<monster name=\"rat\" x=\"3\" y=\"0\" z=\"7\"/>"
                             "<monster name=\"RAT\" x=\"1\" y=\"0\" z=\"7\" direction=\"2\" spawntime=\"60\"/>"
                             "<npc name=\"nobody known\" x=\"0\" y=\"-1\" z=\"7\" direction=\"4\"/>"
                             "</spawn>"));
    // Spawns need the creature types first. The refused call leaves the spawns-loaded flag clear,
    // so the later one still reads the file.
    EXPECT_EQ(warningsDuring([&] { creatures.loadSpawns("s.xml"); }),
              std::vector<std::string>{"creatures aren't loaded yet to load spawns."});
    writeMonsters();
    creatures.loadMonsters("monsters/monsters.xml");
    const std::vector<std::string> warnings = warningsDuring([&] { creatures.loadSpawns("s.xml"); });
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "cannot place creature at 103 100 7 (spawn's center position: 100 100 7, spawn radius: 2) "
                            "(increment radius)",
                            "could not find creature with name: Nobody Known"}));
    EXPECT_TRUE(creatures.isSpawnLoaded());
    EXPECT_EQ(warningsDuring([&] { creatures.loadSpawns("s.xml"); }),
              std::vector<std::string>{"attempt to reload spawns."});

    const SpawnPtr spawn = creatures.getSpawn(Position(100, 100, 7));
    ASSERT_TRUE(spawn);
    EXPECT_EQ(spawn->getCreatures().size(), 2u);
    const CreatureTypePtr& rat = creatures.getCreatureByName("rat");
    // The spawn entry's direction and time are written to the type itself, the one the name lookup
    // gives.
    EXPECT_EQ(rat->getDirection(), Qvc::South);
    EXPECT_EQ(rat->getSpawnTime(), 60);
    EXPECT_EQ(rat->getRace(), CreatureRaceMonster);
    // The unknown name has a type of its own: the null type keeps no values.
    EXPECT_FALSE(creatures.getNullCreatureType()->getName().size());
    EXPECT_EQ(creatures.getNullCreatureType()->getRace(), CreatureRaceNpc);
    // Still the dragon and the rat: the type made for the unknown name is not added to the list.
    EXPECT_EQ(creatures.getCreatures().size(), 2u);

    const TilePtr tile = g_map.getTile(Position(101, 100, 7));
    ASSERT_TRUE(tile && tile->getTopCreature());
    EXPECT_EQ(tile->getTopCreature()->getName(), "Rat");
    EXPECT_EQ(tile->getTopCreature()->getDirection(), Qvc::South);
    ASSERT_TRUE(g_map.getTile(Position(100, 99, 7)));
    EXPECT_EQ(g_map.getTile(Position(100, 99, 7))->getTopCreature()->getName(), "Nobody Known");
    // The file says 4, one past West's 3, and the creature faces North.
    EXPECT_EQ(g_map.getTile(Position(100, 99, 7))->getTopCreature()->getDirection(), Qvc::North);

    // 102 and 98 are both 2 away from 100 and thus inside; floor 8 does not matter. One tile
    // further, 103, is outside.
    EXPECT_EQ(creatures.getSpawnForPlacePos(Position(102, 98, 8)), spawn);
    EXPECT_FALSE(creatures.getSpawnForPlacePos(Position(103, 100, 7)));
    // The spawns go but the flag stays, so this manager would refuse to read a file again.
    creatures.clearSpawns();
    EXPECT_TRUE(creatures.isSpawnLoaded());
    EXPECT_TRUE(creatures.getSpawns().empty());
}

TEST_F(CreatureManagerTest, SpawnsSavedLoadedAndSavedAgainGiveTheSameText)
{
    writeMonsters();
    creatures.loadMonsters("monsters/monsters.xml");
    const SpawnPtr a = creatures.addSpawn(Position(100, 100, 7), 3);
    a->addCreature(Position(101, 99, 7), creatures.getCreatureByName("rat"));
    a->addCreature(Position(99, 101, 7), creatures.getCreatureByName("dragon lord"));
    // Radius -1 sets no limit: the stranger below stands 8950 tiles away.
    const SpawnPtr b = creatures.addSpawn(Position(50, 50, 6), -1);
    const CreatureTypePtr stranger(new CreatureType("Stranger"));
    stranger->setRace(CreatureRaceNpc);
    stranger->setDirection(Qvc::West);
    b->addCreature(Position(9000, 9000, 6), stranger);
    // A second spawn at the same centre is not made; the existing one is returned with the new
    // radius.
    EXPECT_EQ(creatures.addSpawn(Position(50, 50, 6), 4), b);
    EXPECT_EQ(b->getRadius(), 4);
    // Back to no limit before saving, or the stranger would be refused when the file is read.
    b->setRadius(-1);

    creatures.saveSpawns("spawns.xml");
    const std::string first = read("spawns.xml");
    // Positions are saved relative to the centre, 9000 - 50 = 8950.
    EXPECT_NE(first.find("<npc name=\"Stranger\" spawntime=\"0\" direction=\"3\" x=\"8950\" y=\"8950\" z=\"6\""),
              std::string::npos)
        << first;
    // Spawns and map are both emptied, so what the second file holds can come only from the first.
    creatures.clearSpawns();
    g_map.clean();
    creatures.loadSpawns("spawns.xml");
    EXPECT_TRUE(creatures.isSpawnLoaded());
    EXPECT_EQ(creatures.getSpawns().size(), 2u);
    creatures.saveSpawns("spawns.xml");
    EXPECT_EQ(read("spawns.xml"), first);
}

TEST_F(CreatureManagerTest, HostileSpawnsPlaceNothingOffTheMap)
{
    writeMonsters();
    creatures.loadMonsters("monsters/monsters.xml");
    std::string deep = spawnsXml("");
    for(int i = 0; i < 100000; ++i)
        deep.insert(0, "<s>");
    write("deep.xml", deep);
    // The centre is the largest 32-bit int. The sum with x 1 is made in a wider type, so the
    // warning says 2147483648 instead of a negative number, and nothing is placed though radius -1
    // sets no limit.
    write("far.xml", spawnsXml("<spawn centerx=\"2147483647\" centery=\"100\" centerz=\"7\" radius=\"-1\">"
                               "<monster name=\"rat\" x=\"1\" y=\"0\" z=\"7\"/></spawn>"
                               "<spawn centerx=\"10\" centery=\"10\" centerz=\"7\" radius=\"1\"><tree/></spawn>"));
    // Unlike the creature loaders, loadSpawns logs its errors and does not throw them.
    EXPECT_EQ(errorsDuring([&] { creatures.loadSpawns("deep.xml"); }),
              std::vector<std::string>{"Failed to load 'deep.xml': cannot load spawns xml file 'deep.xml: 'XML nested "
                                       "deeper than 64 elements'"});
    const std::vector<std::string> errors = errorsDuring([&] {
        EXPECT_EQ(warningsDuring([&] { creatures.loadSpawns("far.xml"); }),
                  std::vector<std::string>{"cannot place creature at 2147483648 100 7 (spawn's center position: "
                                           "2147483647 100 7, spawn radius: -1) (increment radius)"});
    });
    EXPECT_EQ(errors, std::vector<std::string>{"Failed to load 'far.xml': invalid spawn-subnode tree"});
    EXPECT_FALSE(creatures.isSpawnLoaded());
    EXPECT_TRUE(g_map.getTiles().empty());
    // A failed load is not undone: a spawn read from the file stays.
    EXPECT_EQ(creatures.getSpawns().size(), 1u);
}

} // namespace
