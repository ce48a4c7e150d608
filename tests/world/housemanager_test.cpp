// Houses and towns: the houses XML file written and read back, its refusals, doors and tiles.
#include <gtest/gtest.h>

#include <functional>

#include "world/mapfilesfixture.h"
#include "world/tile.h"

using namespace qvtest;

namespace {

// Takes houses through the XML file and back, and checks what the loader accepts, what it refuses
// and where the savers may write. Below that, doors, house tiles and towns are tested on the
// objects directly. The tests work on the global managers g_houses, g_towns, g_creatures and
// g_map, and failures of load and save are read from the log through errorsDuring, as these calls
// report there instead of throwing. This helper wraps a body in a root element whose name can be
// changed to provoke a refusal.
std::string housesXml(const std::string& body, const std::string& root = "houses")
{
    return "<?xml version=\"1.0\"?>\n<" + root + ">\n" + body + "</" + root + ">\n";
}

class HouseManagerTest : public MapFilesTest {};

TEST_F(HouseManagerTest, SavedLoadedAndSavedAgainGiveTheSameText)
{
    const HousePtr a(new House(3, "Harbour Row 1", Position(100, 200, 7)));
    a->setRent(500);
    a->setTownId(2);
    a->setSize(24);
    a->setGuildHall(true);
    g_houses.addHouse(a);
    g_houses.addHouse(HousePtr(new House(4, "Alley", Position())));
    // A load leaves the houses in name order, so they are put in that order before the first save
    // too; otherwise the two texts could differ in order alone.
    g_houses.sort();
    g_houses.save("houses.xml");
    const std::string first = read("houses.xml");
    // A house without an entry is written with the default position's numbers, 65535, 65535 and
    // 255, not left out.
    EXPECT_NE(first.find("<house name=\"Alley\" houseid=\"4\" entryx=\"65535\" entryy=\"65535\" entryz=\"255\" "
                         "rent=\"0\" townid=\"0\" size=\"0\" guildhall=\"0\""),
              std::string::npos)
        << first;

    // Without this the houses looked up below could be the ones added by hand, not those read from
    // the file.
    g_houses.clear();
    EXPECT_TRUE(errorsDuring([] { g_houses.load("houses.xml"); }).empty());
    ASSERT_EQ(g_houses.getHouseList().size(), 2u);
    const HousePtr back = g_houses.getHouseByName("Harbour Row 1");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getEntry(), Position(100, 200, 7));
    EXPECT_EQ(back->getRent(), 500u);
    EXPECT_TRUE(back->isGuildHall());
    g_houses.save("houses.xml");
    EXPECT_EQ(read("houses.xml"), first);
}

TEST_F(HouseManagerTest, ElementsAreReadAsTheyStand)
{
    // House 12 has no name and gets one made from its id. In house 13 the guildhall value "true"
    // does not count, unlike "1", and the rent "x" reads as 0. Id 14 comes twice: the list still
    // ends with three houses, and the later element's name and rent stand.
    write("h.xml", housesXml("<house houseid=\"12\"/>\n"
                             "<house houseid=\"13\" name=\"B\" guildhall=\"true\" rent=\"x\"/>\n"
                             "<house houseid=\"14\" name=\"A\" guildhall=\"1\" townid=\"7\"/>\n"
                             "<house houseid=\"14\" name=\"C\" guildhall=\"1\" townid=\"7\" rent=\"9\"/>\n"));
    g_houses.load("h.xml");
    ASSERT_EQ(g_houses.getHouseList().size(), 3u);
    EXPECT_EQ(g_houses.getHouse(12)->getName(), "Unnamed house #12");
    EXPECT_FALSE(g_houses.getHouse(13)->isGuildHall());
    EXPECT_EQ(g_houses.getHouse(13)->getRent(), 0u);
    EXPECT_TRUE(g_houses.getHouse(14)->isGuildHall());
    EXPECT_EQ(g_houses.getHouse(14)->getName(), "C");
    EXPECT_EQ(g_houses.getHouse(14)->getRent(), 9u);
    // B comes before C and "Unnamed house #12", though house 12 is first in the file: the list is
    // sorted by name after loading.
    EXPECT_EQ(g_houses.getHouseList().front()->getName(), "B");
    EXPECT_EQ(g_houses.filterHouses(7).size(), 1u);
    EXPECT_TRUE(g_houses.filterHouses(99).empty());
}

TEST_F(HouseManagerTest, RefusalsAreLoggedAndWhatWasReadStays)
{
    // 100000 open tags, far past the limit of 64. The depth must be refused while reading, as a
    // parser that recurses into each element could run out of stack.
    std::string deep;
    for(int i = 0; i < 100000; ++i)
        deep += "<a>";
    write("root.xml", housesXml("<house houseid=\"1\"/>", "house"));
    // The valid house stands before the bad element, so it has been added by the time the load
    // stops.
    write("tag.xml", housesXml("<house houseid=\"1\" name=\"kept\"/><flat/>"));
    write("deep.xml", deep);
    write("broken.xml", "<houses><house");
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"root.xml", "Failed to load 'root.xml': invalid root tag name"},
        {"tag.xml", "Failed to load 'tag.xml': invalid house tag."},
        {"deep.xml", "Failed to load 'deep.xml': failed to load 'deep.xml': XML nested deeper than 64 elements (House "
                     "XML)"},
    };
    for(const auto& c : cases)
        EXPECT_EQ(errorsDuring([&] { g_houses.load(c.file); }), std::vector<std::string>{c.error});
    // Only the number of errors is checked, as this text depends on the XML parser.
    EXPECT_EQ(errorsDuring([] { g_houses.load("broken.xml"); }).size(), 1u);
    // The house from tag.xml is still there after the deep and the broken file: a failed load does
    // not empty the list.
    ASSERT_EQ(g_houses.getHouseList().size(), 1u);
    EXPECT_EQ(g_houses.getHouse(1)->getName(), "kept");
}

TEST_F(HouseManagerTest, SavesStayInsideTheWriteDirectory)
{
    g_houses.addHouse(HousePtr(new House(1, "a")));
    // The file that the names below would reach if their ".." steps were followed out of the write
    // directory.
    const std::filesystem::path outside = dir.path.parent_path().parent_path() / ".profile";
    const bool existed = std::filesystem::exists(outside);
    // last_write_time throws for a missing file, so it is asked only if the file exists; the other
    // value is never compared.
    const auto before = existed ? std::filesystem::last_write_time(outside) : std::filesystem::file_time_type();
    for(const char* name : {"/../../.profile", "../../.profile", "/a/../../.profile"}) {
        const std::vector<std::string> errors = errorsDuring([&] { g_houses.save(name); });
        ASSERT_EQ(errors.size(), 1u) << name;
        // rfind from position 0 tests for a prefix. The rest of the message is left open, since it
        // tells the cause in the words of the lower layers.
        EXPECT_EQ(errors[0].rfind(std::string("Failed to save '") + name + "': failed to save houses XML", 0), 0u)
            << errors[0];
    }
    // The other writers go the same way.
    const std::pair<std::function<void()>, const char*> writers[] = {
        {[] { g_creatures.saveSpawns("/../../.profile"); },
         "Failed to save '/../../.profile': failed to save spawns XML"},
        {[] { g_map.saveQvbm("/../../.profile"); }, "Failed to save '/../../.profile': failed to create file"},
        {[] { g_map.saveQvcm("/../../.profile"); }, "failed to save QVCM map: failed to create file"},
    };
    for(const auto& [save, error] : writers) {
        const std::vector<std::string> errors = errorsDuring(save);
        ASSERT_EQ(errors.size(), 1u) << error;
        EXPECT_EQ(errors[0].rfind(error, 0), 0u) << errors[0];
    }
    // An error in the log does not prove that nothing was written, so the file itself is checked:
    // not created, or not touched if it was there before.
    EXPECT_EQ(std::filesystem::exists(outside), existed);
    if(existed) {
        EXPECT_EQ(std::filesystem::last_write_time(outside), before);
    }
}

TEST_F(HouseManagerTest, DoorsAndTiles)
{
    const HousePtr house(new House(6));
    const TilePtr& tile = g_map.createTile(Position(10, 10, 7));
    house->setTile(tile);
    // A null tile is ignored, and so is a second Tile object for a position the house already has:
    // the lookup still returns the first. With the corner added below, the count is therefore 2.
    house->setTile(nullptr);
    house->setTile(TilePtr(new Tile(Position(10, 10, 7))));
    EXPECT_EQ(house->getTile(Position(10, 10, 7)), tile);
    EXPECT_TRUE(tile->isHouseTile());
    EXPECT_EQ(tile->getHouseId(), 6u);
    // The far corner's hash lies past 32 bits: kept and found like any other.
    const TilePtr& corner = g_map.createTile(Position(65534, 65534, 15));
    house->setTile(corner);
    EXPECT_EQ(house->getTile(Position(65534, 65534, 15)), corner);
    EXPECT_EQ(house->getTileCount(), 2u);

    const ItemPtr first = item(Fixed), second = item(Fixed);
    // Door ids are given in the order of adding, so these two get 0 and 1, and the null door takes
    // none.
    house->addDoor(first);
    house->addDoor(second);
    house->addDoor(nullptr);
    EXPECT_EQ(second->getDoorId(), 1);
    // The inner catch checks the text and throws again, because EXPECT_THROW sees only the type.
    EXPECT_THROW(
        {
            try {
                house->removeDoorById(3);
            } catch(const stdext::exception& e) {
                EXPECT_STREQ(e.what(), "Failed to remove door of id 3 (would overflow), max id: 2");
                throw;
            }
        },
        stdext::exception);
    house->removeDoor(nullptr);
    // A door is removed by the id it carries, not by being the same object. A fresh item reads as
    // id 0, so it is door 0 that goes, while door 1 stays.
    house->removeDoor(item(Fixed));
    EXPECT_FALSE(house->getDoor(0));
    EXPECT_EQ(house->getDoor(1), second);

    // Ids are one byte: the 257th door would take door 0's id.
    for(int i = 2; i < 256; ++i)
        house->addDoor(item(Fixed));
    // The loop has given out ids 2 to 255. The place of door 0 is empty by now but is not used
    // again, so this door is refused with a warning.
    const ItemPtr extra = item(Fixed);
    EXPECT_EQ(warningsDuring([&] { house->addDoor(extra); }), std::vector<std::string>{"house 6 has no free door id"});
    EXPECT_EQ(house->getDoor(255)->getDoorId(), 255);
    EXPECT_EQ(extra->getDoorId(), 0);
    // getDoorId gives 0 both for door 0 and for an item without an id; only the missing attribute
    // shows that none was set.
    EXPECT_FALSE(extra->getAttributes().has(ItemAttrHouseDoorId));
}

TEST_F(HouseManagerTest, TownsAreSortedStablyAndTheNullTownIsLetGo)
{
    g_towns.addTown(TownPtr(new Town(1, "b", Position())));
    g_towns.addTown(TownPtr(new Town(2, "a", Position())));
    g_towns.addTown(TownPtr(new Town(3, "a", Position())));
    // Id 3 is taken, so this town is not added. Had it replaced the first one, the order below
    // would be 2, 1, 3.
    g_towns.addTown(TownPtr(new Town(3, "dup", Position())));
    g_towns.sort();
    std::vector<uint32_t> ids;
    for(const TownPtr& town : g_towns.getTowns())
        ids.push_back(town->getId());
    // Sorted by name: towns 2 and 3 are both "a" and keep the order they were added in, then comes
    // "b".
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 3, 1}));
    g_towns.removeTown(3);
    EXPECT_FALSE(g_towns.getTown(3));
    EXPECT_FALSE(g_towns.getTown(12345));
    // Cleaning the map also empties the towns and drops the null town, so a null town must not be
    // expected after it.
    g_map.clean();
    EXPECT_TRUE(g_towns.getTowns().empty());
    EXPECT_FALSE(g_towns.getNullTown());
}

} // namespace
