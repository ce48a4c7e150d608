// QVBM map files: written from the map and read back, the reader's refusals and hostile files.
#include <gtest/gtest.h>

#include <functional>

#include "core/outputbinarytree.h"
#include "world/house.h"
#include "world/mapfilesfixture.h"
#include "world/tile.h"
#include "world/town.h"

using namespace qvtest;

namespace {

// A QVBM file: identifier, root payload, then the map data node whose payload and children body writes.
std::string qvbmFile(uint32_t version, const std::function<void(const OutputBinaryTreePtr&)>& body,
                     const std::string& identifier = std::string(4, '\0'), uint32_t major = 10, uint32_t minor = 57)
{
    // Built in memory without the map's own writer, so that tests can make files saveQvbm would
    // not write, such as a wrong version or a cut-off node.
    FileStreamPtr stream = memoryStream();
    // The identifier goes straight to the stream ahead of the tree, since it is not part of a
    // node.
    stream->write(identifier.data(), uint32_t(identifier.size()));
    OutputBinaryTreePtr tree(new OutputBinaryTree(stream));
    tree->addU32(version);
    // Width 64 and height 32; a test reads the width back to tell that the header was taken over.
    tree->addU16(64);
    tree->addU16(32);
    // The major version has to equal that of the loaded QVB, 10 by default, or the file is
    // refused. A minor version above 57 only brings a warning.
    tree->addU32(major);
    tree->addU32(minor);
    tree->startNode(2);
    body(tree);
    // The first call ends the map data node. The second ends the root, which has no startNode here
    // because the tree opens it itself.
    tree->endNode();
    tree->endNode();
    return streamBytes(stream);
}

// One tile area at base (bx, by, z) with one tile whose payload and items tile writes.
void tileArea(const OutputBinaryTreePtr& t, uint16_t bx, uint16_t by, uint8_t z, uint8_t type,
              const std::function<void(const OutputBinaryTreePtr&)>& tile)
{
    // A tile stores its place as one byte each for x and y, added to the area's base: base 256
    // with offset 1 gives x 257. An area therefore spans 256 squares each way and one floor. The
    // callbacks write these two offsets first; after them a type 14 tile needs its house id as 32
    // bits, which a type 5 tile lacks.
    t->startNode(4);
    t->addU16(bx);
    t->addU16(by);
    t->addU8(z);
    t->startNode(type);
    tile(t);
    t->endNode();
    t->endNode();
}

// Leaves the item types unloaded after SetUp, because one test checks what loading a map does
// without them; the others call loadItems first.
class QvbmTest : public MapFilesTest {
protected:
    void SetUp() override
    {
        MapFilesTest::SetUp();
        // Several tests save under maps/, so the directory has to exist before them.
        std::filesystem::create_directories(dir.path / "maps");
    }
    void loadItems(uint32_t major = 10) { loadQvb(mapQvb(major)); }

    // A map of every kind of thing the file holds.
    void buildMap()
    {
        g_map.setWidth(512);
        g_map.setHeight(256);
        g_map.setDescription("a small world");
        g_map.addThing(qvb(SGround), Position(100, 100, 7));
        g_map.addThing(qvb(SLoose), Position(100, 100, 7));
        // One zone bit, 1, with two others, 8 and 32, that may stand beside it; a second zone bit
        // would not survive the loading.
        g_map.getTile(Position(100, 100, 7))->setFlags(1 | 8 | 32);

        // The name and entry are set here to differ from what a loaded house gets, as the map file
        // carries only the house's id with its tile.
        const HousePtr house(new House(5, "Sea View", Position(101, 101, 7)));
        g_houses.addHouse(house);
        g_map.addThing(qvb(SGround), Position(101, 100, 7));
        g_map.addThing(qvb(SFixed), Position(101, 100, 7));
        house->setTile(g_map.getTile(Position(101, 100, 7)));

        const ItemPtr letter = qvb(SLetter);
        letter->setText("dear reader");
        g_map.addThing(letter, Position(102, 100, 7));

        // A bag in a bag, across an area's edge and on another floor.
        const ItemPtr bag = qvb(SBag), inner = qvb(SBag);
        // The inner bag goes in second, and its place in the list is checked after loading. x 300
        // falls in the area with base 256, x 255 in the one with base 0, so two areas are written
        // for this floor.
        inner->addContainerItem(qvb(SLoose));
        bag->addContainerItem(qvb(SLoose));
        bag->addContainerItem(inner);
        g_map.addThing(bag, Position(300, 100, 6));
        g_map.addThing(qvb(SGround), Position(255, 100, 6));

        // Town 2 is added before town 1, so that a writer or reader sorting by id would show.
        g_towns.addTown(TownPtr(new Town(2, "Ashby", Position(100, 100, 7))));
        g_towns.addTown(TownPtr(new Town(1, "Brook", Position(120, 90, 7))));
        g_map.addWaypoint(Position(100, 101, 7), "well");
        g_map.addWaypoint(Position(99, 101, 7), "gate");
    }
};

// Goes through the writer, the reader and the writer again. The single checks name what went wrong
// when something is lost; the final comparison of bytes also covers what they leave out, such as
// the waypoints and the order of everything written.
TEST_F(QvbmTest, SavedLoadedAndSavedAgainGiveTheSameBytesAndMap)
{
    loadItems();
    buildMap();
    const std::vector<std::string> errors = errorsDuring([] { g_map.saveQvbm("maps/world.qvbm"); });
    // The message is only evaluated when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    const std::string first = read("maps/world.qvbm");
    ASSERT_GT(first.size(), 4u);
    EXPECT_EQ(first.substr(0, 4), std::string(4, '\0'));

    // Everything is emptied first, including both companion file names, so that what is found
    // afterwards can only come from the file.
    g_map.clean();
    g_map.setSpawnFile("");
    g_map.setHouseFile("");
    EXPECT_TRUE(errorsDuring([] { g_map.loadQvbm("maps/world.qvbm"); }).empty());

    EXPECT_EQ(g_map.getHouseFile(), "maps/world-houses.xml");
    EXPECT_EQ(g_map.getSpawnFile(), "maps/world-spawns.xml");
    EXPECT_EQ(g_map.getSize().width(), 512);
    EXPECT_EQ(g_map.getDescriptions(), std::vector<std::string>{"a small world"});

    const TilePtr plain = g_map.getTile(Position(100, 100, 7));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getFlags(), 1u | 8u | 32u);
    ASSERT_EQ(plain->getItems().size(), 2u);
    EXPECT_EQ(plain->getGround()->getServerId(), SGround);

    const TilePtr houseTile = g_map.getTile(Position(101, 100, 7));
    ASSERT_TRUE(houseTile);
    EXPECT_TRUE(houseTile->isHouseTile());
    EXPECT_EQ(houseTile->getHouseId(), 5u);
    const HousePtr house = g_houses.getHouse(5);
    ASSERT_TRUE(house);
    EXPECT_EQ(house->getTile(Position(101, 100, 7)), houseTile);
    // A new house was made for the id found on the tile; its name is not in the map file.
    EXPECT_EQ(house->getName(), "");

    const TilePtr letterTile = g_map.getTile(Position(102, 100, 7));
    ASSERT_TRUE(letterTile && letterTile->getItems().size() == 1);
    EXPECT_EQ(letterTile->getItems()[0]->getText(), "dear reader");

    const TilePtr bagTile = g_map.getTile(Position(300, 100, 6));
    ASSERT_TRUE(bagTile && bagTile->getItems().size() == 1);
    const std::vector<ItemPtr> contents = bagTile->getItems()[0]->getContainerItems();
    // The order inside the bag is kept: the loose item at 0, the inner bag at 1.
    ASSERT_EQ(contents.size(), 2u);
    ASSERT_EQ(contents[1]->getContainerItems().size(), 1u);
    EXPECT_EQ(contents[1]->getContainerItems()[0]->getServerId(), SLoose);

    ASSERT_EQ(g_towns.getTowns().size(), 2u);
    EXPECT_EQ(g_towns.getTowns().front()->getName(), "Ashby");
    EXPECT_EQ(g_towns.getTown(1)->getPos(), Position(120, 90, 7));

    g_map.saveQvbm("maps/world.qvbm");
    EXPECT_EQ(read("maps/world.qvbm"), first);
}

TEST_F(QvbmTest, TheCompanionFileNamesFollowTheMapName)
{
    loadItems();
    // the name saved, the houses file name it writes
    const struct {
        const char* file;
        const char* houses;
    } cases[] = {
        {"maps/world.qvbm", "world-houses.xml"},
        {"maps/world.map", "-houses.xml"},
    };
    for(const auto& c : cases) {
        // With both names empty, saving derives them from the map's file name. They must be
        // emptied in each round, or the names of the previous save would be written again.
        g_map.setHouseFile("");
        g_map.setSpawnFile("");
        g_map.saveQvbm(c.file);
        const std::string bytes = read(c.file);
        EXPECT_NE(bytes.find(c.houses), std::string::npos) << c.file;
    }

    g_map.setHouseFile("");
    g_map.setSpawnFile("");
    // A version 2 file whose map data holds only a spawn file name, given without a directory.
    write("maps/s.qvbm", qvbmFile(2, [](const OutputBinaryTreePtr& t) {
              t->addU8(11);
              t->addString("s.xml");
          }));
    g_map.loadQvbm("maps/s.qvbm");
    // Loading puts the map's directory before the name and saving takes it off again. If it stayed
    // in the file, the next load would look for maps/maps/s.xml.
    EXPECT_EQ(g_map.getSpawnFile(), "maps/s.xml");
    g_map.saveQvbm("maps/again.qvbm");
    EXPECT_NE(read("maps/again.qvbm").find("s.xml"), std::string::npos);
    EXPECT_EQ(read("maps/again.qvbm").find("maps/s.xml"), std::string::npos);
}

TEST_F(QvbmTest, RefusalsAreLoggedWithTheirTexts)
{
    // An empty node of type 15, which version 1 does not know and version 2 accepts.
    auto waypoints = [](const OutputBinaryTreePtr& t) {
        t->startNode(15);
        t->endNode();
    };
    write("abcd.qvbm", qvbmFile(
                           1, [](const OutputBinaryTreePtr&) {}, "ABCD"));
    write("v4.qvbm", qvbmFile(4, [](const OutputBinaryTreePtr&) {}));
    write("v1.qvbm", qvbmFile(1, waypoints));
    write("short.qvbm", "QV");
    write("newer.qvbm", qvbmFile(
                            1, [](const OutputBinaryTreePtr&) {}, "QVBM", 11));

    // Loaded before the item types on purpose: the missing QVB is reported ahead of the file's bad
    // version, which the same file gets once the types are there.
    EXPECT_EQ(errorsDuring([] { g_map.loadQvbm("v4.qvbm"); }),
              std::vector<std::string>{"Failed to load 'v4.qvbm': QVB isn't loaded yet to load a map."});
    loadItems();
    // Each file breaks one rule and must log exactly one error. The four zero bytes that qvbmFile
    // writes by default pass as an identifier just as QVBM does.
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"abcd.qvbm", "Failed to load 'abcd.qvbm': Invalid file identifier detected: ABCD"},
        {"v4.qvbm", "Failed to load 'v4.qvbm': Unknown QVBM version detected: 4."},
        {"v1.qvbm", "Failed to load 'v1.qvbm': Unknown map data node 15"},
        {"short.qvbm", "Failed to load 'short.qvbm': Could not read file identifier"},
        {"newer.qvbm", "Failed to load 'newer.qvbm': This map was saved with different QVB version. read 11 what "
                       "it's supposed to be: 10"},
    };
    for(const auto& c : cases)
        EXPECT_EQ(errorsDuring([&] { g_map.loadQvbm(c.file); }), std::vector<std::string>{c.error}) << c.file;
    // A newer minor version only warns.
    write("minor.qvbm", qvbmFile(2, waypoints, "QVBM", 10, 99));
    // Set to 0 so that the 64 found afterwards proves the header was read in spite of the warning.
    g_map.setWidth(0);
    EXPECT_EQ(warningsDuring([] { g_map.loadQvbm("minor.qvbm"); }),
              std::vector<std::string>{"This map needs an updated QVB. read 99 what it's supposed to be: 57 or less"});
    EXPECT_EQ(g_map.getSize().width(), 64);
    // A version 2 file takes the same node.
    write("v2.qvbm", qvbmFile(2, waypoints));
    EXPECT_TRUE(errorsDuring([] { g_map.loadQvbm("v2.qvbm"); }).empty());
}

// Of the bits 1, 4 and 16 a tile keeps one, with 1 going before 4 and 4 before 16. Bits 8 and 32
// stay beside it, while 2 and 64 are dropped. For 29, which is 1 + 4 + 8 + 16, the zone is 1 and 8
// stays, giving 9.
TEST_F(QvbmTest, TileFlagsKeepOneZone)
{
    loadItems();
    // flags in the file, flags the tile gets
    const std::pair<uint32_t, uint32_t> cases[] = {{5, 1}, {40, 40}, {20, 4}, {16 | 2 | 64, 16}, {1 | 4 | 16 | 8, 9}};
    for(const auto& [value, flags] : cases) {
        // Each case uses the same square, so the tile of the case before must be gone.
        g_map.clean();
        // The capture is spelled out because C++17 lambdas cannot capture a structured binding by
        // its plain name.
        write("f.qvbm", qvbmFile(2, [value = value](const OutputBinaryTreePtr& t) {
                  tileArea(t, 0, 0, 7, 5, [value](const OutputBinaryTreePtr& tile) {
                      // Offsets 3 and 4 on base (0, 0) give the square (3, 4). After them, byte 3
                      // announces 32 bits of flags and byte 9 the id of an item with nothing
                      // further attached.
                      tile->addU8(3);
                      tile->addU8(4);
                      tile->addU8(3);
                      tile->addU32(value);
                      tile->addU8(9);
                      tile->addU16(SGround);
                  });
              }));
        g_map.loadQvbm("f.qvbm");
        const TilePtr tile = g_map.getTile(Position(3, 4, 7));
        ASSERT_TRUE(tile) << value;
        EXPECT_EQ(tile->getFlags(), flags) << value;
    }
}

TEST_F(QvbmTest, AMoveableItemIsKeptOutOfAHouse)
{
    loadItems();
    // A tile of house 9 at 256 + 1 = 257 and 0 + 2 = 2, with two items as nodes of their own. The
    // moveable one is skipped with a warning and loading goes on, so the fixed one after it is
    // still placed.
    write("h.qvbm", qvbmFile(2, [](const OutputBinaryTreePtr& t) {
              tileArea(t, 256, 0, 7, 14, [](const OutputBinaryTreePtr& tile) {
                  tile->addU8(1);
                  tile->addU8(2);
                  tile->addU32(9);
                  for(unsigned id : {SLoose, SFixed}) {
                      tile->startNode(6);
                      tile->addU16(uint16_t(id));
                      tile->endNode();
                  }
              });
          }));
    EXPECT_EQ(warningsDuring([] { g_map.loadQvbm("h.qvbm"); }),
              std::vector<std::string>{"Moveable item found in house: 104 at pos 257 2 7 - escaping..."});
    const TilePtr tile = g_map.getTile(Position(257, 2, 7));
    ASSERT_TRUE(tile);
    ASSERT_EQ(tile->getItems().size(), 1u);
    EXPECT_EQ(tile->getItems()[0]->getServerId(), SFixed);
    EXPECT_TRUE(tile->isHouseTile());
    // Nobody added house 9: the loader makes it on meeting its id. Its entry stays invalid because
    // the tile says nothing about it.
    ASSERT_TRUE(g_houses.getHouse(9));
    EXPECT_FALSE(g_houses.getHouse(9)->getEntry().isValid());
}

// Covers files that end too early, point off the map or nest too deeply. For the cut files
// returning from the load is the whole check.
TEST_F(QvbmTest, HostileFilesLogWithoutACrash)
{
    loadItems();
    buildMap();
    g_map.saveQvbm("maps/world.qvbm");
    const std::string whole = read("maps/world.qvbm");
    g_map.clean();
    // Cuts at every third length, among them the empty file. The map is not cleaned between
    // rounds, so each load also meets what the previous one left.
    for(size_t cut = 0; cut < whole.size(); cut += 3) {
        write("cut.qvbm", whole.substr(0, cut));
        g_map.loadQvbm("cut.qvbm");
    }

    // A house tile at x 65535 and one on floor 16: the null tile is never a house's.
    g_map.clean();
    // Base 65280 with offset 255 gives x 65535, one past the last column, and floor 16 is one past
    // the last floor. No tile can be made at either, so house 3 must not appear and its ground
    // must not be placed.
    const std::vector<std::pair<uint16_t, uint8_t>> places = {{65280, 7}, {0, 16}};
    for(const auto& [base, z] : places) {
        write("edge.qvbm", qvbmFile(2, [base = base, z = z](const OutputBinaryTreePtr& t) {
                  tileArea(t, base, 0, z, 14, [](const OutputBinaryTreePtr& tile) {
                      tile->addU8(255);
                      tile->addU8(0);
                      tile->addU32(3);
                      tile->addU8(9);
                      tile->addU16(SGround);
                  });
              }));
        g_map.loadQvbm("edge.qvbm");
    }
    EXPECT_FALSE(g_houses.getHouse(3));
    EXPECT_TRUE(g_map.getTiles().empty());

    // Each round opens one more node inside the last and none is ever closed. The explicit length
    // 2 keeps the zero byte, which would otherwise end the string.
    std::string nested(4, '\0');
    for(int i = 0; i < 100000; ++i)
        nested += std::string("\xFE\0", 2);
    write("deep.qvbm", nested);
    EXPECT_EQ(errorsDuring([] { g_map.loadQvbm("deep.qvbm"); }).size(), 1u);
}

} // namespace

namespace {

// The showcase's checked-in map over its own checked-in data files (ids of scripts/make-showcase-world.py).
TEST_F(QvbmTest, TheShowcaseMapLoadsWithItsTownAndHouse)
{
    // Client ids counting up from 100, so Floor is 105; they are compared with getId, not with
    // server ids.
    enum ShowcaseItem : int {
        Grass = 100,
        Water,
        Wall,
        Tree,
        Lamp,
        Floor
    };
    // The files are copied into the test's own directory, where the loaders find them by plain
    // name.
    const std::string showcase = std::string(QV_SOURCE_DIR) + "/workdir/modules/showcase/";
    write("world.dat", readFile(showcase + "world/world.dat"));
    write("world.qvb", readFile(showcase + "world/world.qvb"));
    write("world.qvbm", readFile(showcase + "world.qvbm"));
    write("world-houses.xml", readFile(showcase + "world-houses.xml"));
    // The item types have to be complete before the map, which is refused while no QVB is loaded.
    ASSERT_TRUE(g_things.loadDat("world.dat"));
    g_things.loadQvb("world.qvb");
    ASSERT_TRUE(g_things.isQvbLoaded());

    EXPECT_TRUE(errorsDuring([] { g_map.loadQvbm("world.qvbm"); }).empty());
    // The map names its houses file, so this comes after loadQvbm. It supplies the house's name,
    // while the nine house tiles come from the map.
    g_houses.load(g_map.getHouseFile());
    EXPECT_EQ(g_map.getTiles(7).size(), 19u * 15u);
    ASSERT_TRUE(g_towns.getTown(1));
    EXPECT_EQ(g_towns.getTown(1)->getName(), "Showcase");
    EXPECT_EQ(g_towns.getTown(1)->getPos(), Position(109, 107, 7));
    const HousePtr house = g_houses.getHouse(1);
    ASSERT_TRUE(house);
    EXPECT_EQ(house->getName(), "Showcase House");
    EXPECT_EQ(house->getTileCount(), 9u);

    // What lies where: grounds, walls, water, trees and the lamp, by the page's own types.
    const struct {
        const char* what;
        Position pos;
        int ground;
        std::vector<int> items;
        bool house;
    } spots[] = {
        {"the centre", Position(109, 107, 7), Grass, {}, false},
        {"the pond", Position(113, 104, 7), Water, {}, false},
        {"a tree", Position(106, 103, 7), Grass, {Tree}, false},
        {"the house's north wall", Position(105, 108, 7), Grass, {Wall}, false},
        {"the lamp inside", Position(105, 110, 7), Floor, {Lamp}, true},
        {"a corner inside", Position(104, 109, 7), Floor, {}, true},
        {"the door's gap", Position(105, 112, 7), Floor, {}, false},
    };
    for(const auto& spot : spots) {
        SCOPED_TRACE(spot.what);
        const TilePtr tile = g_map.getTile(spot.pos);
        ASSERT_TRUE(tile);
        ASSERT_TRUE(tile->getGround());
        EXPECT_EQ(tile->getGround()->getId(), uint32_t(spot.ground));
        std::vector<int> items;
        // getItems includes the ground, which is checked by itself above, so only what lies on it
        // is compared.
        for(const ItemPtr& item : tile->getItems())
            if(item != tile->getGround())
                items.push_back(int(item->getId()));
        EXPECT_EQ(items, spot.items);
        EXPECT_EQ(tile->isHouseTile(), spot.house);
    }
}

} // namespace
