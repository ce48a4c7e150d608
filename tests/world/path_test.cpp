// Path finding over tiles of the data-files builders' types and over minimap records: results, costs and the heap's ties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mapfixture.h"

using namespace qvtest;

namespace {

using Dirs = std::vector<Qvc::Direction>;
using enum Qvc::Direction;

class PathTest : public MapTest {
protected:
    // One row per y from origin: '.' ground, ',' ground of speed 150, '#' a wall on ground, ' ' no tile.
    void drawMap(const Position& origin, const std::vector<std::string>& rows)
    {
        for(size_t y = 0; y < rows.size(); ++y)
            for(size_t x = 0; x < rows[y].size(); ++x) {
                const Position pos(origin.x + int(x), origin.y + int(y), origin.z);
                switch(rows[y][x]) {
                case '.':
                    tileWith(pos, {Ground});
                    break;
                case ',':
                    tileWith(pos, {SlowGround});
                    break;
                case '#':
                    tileWith(pos, {Ground, Wall});
                    break;
                default:
                    break;
                }
            }
    }
    // One minimap record per character: '.' seen and walkable, '#' seen and not walkable, ' ' never seen.
    static void drawRecords(const Position& origin, const std::vector<std::string>& rows)
    {
        for(size_t y = 0; y < rows.size(); ++y)
            for(size_t x = 0; x < rows[y].size(); ++x) {
                MinimapTile record;
                if(rows[y][x] == '.')
                    record.flags = MinimapTileWasSeen;
                else if(rows[y][x] == '#')
                    record.flags = MinimapTileWasSeen | MinimapTileNotWalkable;
                else
                    continue;
                g_minimap.updateTile(Position(origin.x + int(x), origin.y + int(y), origin.z), record);
            }
    }
    static Dirs path(const Position& from, const Position& to, int flags = 0, int complexity = 100000)
    {
        return std::get<0>(g_map.findPath(from, to, complexity, flags));
    }
    static Qvc::PathFindResult result(const Position& from, const Position& to, int flags = 0, int complexity = 100000)
    {
        return std::get<1>(g_map.findPath(from, to, complexity, flags));
    }
};

} // namespace

TEST_F(PathTest, ResultsBeforeAndAfterTheSearch)
{
    const Position c(1000, 1000, 7);
    g_map.setCentralPosition(c);
    drawMap(Position(998, 998, 7), {
                                       "....#",
                                       ".....",
                                       ".....",
                                   });
    const Position wall(1002, 998, 7), open(1000, 999, 7), next(1001, 999, 7);
    EXPECT_EQ(result(wall, wall), Qvc::PathFindResultSamePosition) << "even blocked";
    EXPECT_TRUE(path(wall, wall).empty());
    EXPECT_EQ(result(open, Position(1001, 999, 6)), Qvc::PathFindResultImpossible);
    EXPECT_EQ(result(open, next, 0, 0), Qvc::PathFindResultTooFar) << "the start node alone exceeds 0";
    EXPECT_EQ(result(open, next, 0, -5), Qvc::PathFindResultTooFar);
    EXPECT_EQ(result(open, wall), Qvc::PathFindResultNoWay) << "a wall as the goal";
    EXPECT_EQ(result(open, Position(1000, 1003, 7)), Qvc::PathFindResultNoWay) << "aware, no tile";

    g_map.addThing(monster(1), next, -1);
    for(int flags = 0; flags < 16; ++flags)
        EXPECT_EQ(result(open, next, flags), Qvc::PathFindResultNoWay) << "a creature on the goal, flags " << flags;
    EXPECT_EQ(path(open, Position(1002, 999, 7)), (Dirs{South, East, East, North}))
        << "around the creature: 4, where the diagonals cost 6 and the way over row 998 5";

    // Aware squares without a tile are seen and blocked, flag 1 or not: the tiles are an island.
    for(int flags : {0, int(Qvc::PathFindAllowNotSeenTiles)})
        EXPECT_EQ(result(open, Position(1020, 999, 7), flags), Qvc::PathFindResultNoWay) << "flags " << flags;
}

TEST_F(PathTest, UnseenGoalOnlyWithFlagOne)
{
    g_map.setCentralPosition(Position(5000, 5000, 7));
    const Position start(100, 100, 7), goal(110, 100, 7);
    EXPECT_EQ(result(start, goal), Qvc::PathFindResultNoWay);
    const auto [dirs, found] = g_map.findPath(start, goal, 100000, Qvc::PathFindAllowNotSeenTiles);
    EXPECT_EQ(found, Qvc::PathFindResultOk);
    EXPECT_EQ(dirs, Dirs(10, East));
}

TEST_F(PathTest, TwoStraightStepsBeatADiagonalAndTheTieGoesByTheHeap)
{
    // Worked by hand: from (0, 0) both (0, 1) and (1, 0) are pushed at total 2, (0, 1) first; it is
    // expanded first and reaches (1, 1) at cost 2, below the diagonal's 3. Then (1, 0) finds 2 there
    // already, and (1, 1) is taken with its way through (0, 1).
    g_map.setCentralPosition(Position(1000, 1000, 7));
    drawMap(Position(1000, 1000, 7), {"..", ".."});
    EXPECT_EQ(path(Position(1000, 1000, 7), Position(1001, 1001, 7)), (Dirs{South, East}));
    EXPECT_EQ(path(Position(1001, 1001, 7), Position(1000, 1000, 7)), (Dirs{West, North}));
}

TEST_F(PathTest, MazeGoldenPath)
{
    g_map.setCentralPosition(Position(1010, 1005, 7));
    // Start at (1001, 1001), goal at (1017, 1009); ',' is ground of speed 150.
    drawMap(Position(1000, 1000, 7), {
                                         "###################",
                                         "#.....#.......#...#",
                                         "#.###.#.#####.#.#.#",
                                         "#.#...#.#...#...#.#",
                                         "#.#.###.#.#.#####.#",
                                         "#.#.....#.#.......#",
                                         "#.#######.#######.#",
                                         "#.........#.....#.#",
                                         "#,,,,,,,,,,,###...#",
                                         "#,,,,,,,,,,,,,,,#.#",
                                         "###################",
                                     });
    const Dirs golden = path(Position(1001, 1001, 7), Position(1017, 1009, 7));
    // Down the west side, then east along row 7, dipping into the slow row 8 round the wall at x 1010
    // (5.5 there, where the diagonals would cost 7.5), east again and down to the goal: 27.5.
    EXPECT_EQ(golden, (Dirs{South, South, South, South, South, South, East, East, East, East,  East, East, East,
                            East,  South, East,  East,  North, East,  East, East, East, South, East, East, South}));
    EXPECT_EQ(result(Position(1001, 1001, 7), Position(1017, 1009, 7), 0, 40), Qvc::PathFindResultTooFar);
}

TEST_F(PathTest, RoutesOverMinimapRecords)
{
    // Far from the aware range: only the minimap knows these squares.
    g_map.setCentralPosition(Position(5000, 5000, 7));
    const Position origin(100, 100, 7);
    drawRecords(origin, {
                            "#######",
                            "#.....#",
                            "#####.#",
                            "#.....#",
                            "#######",
                        });
    const Position start(101, 101, 7), goal(101, 103, 7);
    EXPECT_EQ(path(start, goal), (Dirs{East, East, East, East, South, South, West, West, West, West}));

    MinimapTile cut;
    cut.flags = MinimapTileWasSeen | MinimapTileNotWalkable;
    g_minimap.updateTile(Position(105, 102, 7), cut);
    EXPECT_EQ(result(start, goal), Qvc::PathFindResultNoWay) << "a record that is not walkable cuts it";
    EXPECT_EQ(result(start, Position(105, 102, 7)), Qvc::PathFindResultNoWay) << "nor is it a goal";
    EXPECT_EQ(result(start, goal, Qvc::PathFindAllowNonWalkable), Qvc::PathFindResultOk);
}

TEST_F(PathTest, NoWayRoundAWallThroughSquaresOffTheMap)
{
    // Unseen squares are open with flag 1; the wall closes the corner region but for x -1 and y -1.
    g_map.setCentralPosition(Position(5000, 5000, 7));
    drawRecords(Position(0, 0, 7), {
                                       "     #",
                                       "     #",
                                       "######",
                                   });
    EXPECT_EQ(result(Position(0, 1, 7), Position(0, 3, 7), Qvc::PathFindAllowNotSeenTiles), Qvc::PathFindResultNoWay);
    EXPECT_EQ(result(Position(0, 1, 7), Position(4, 0, 7), Qvc::PathFindAllowNotSeenTiles), Qvc::PathFindResultOk);
}

TEST_F(PathTest, AnswersKeptByATileFollowItsStackTypesAndCreatures)
{
    // One way only, through the middle square: each search after a change must see the change.
    g_map.setCentralPosition(Position(1000, 1000, 7));
    drawMap(Position(1000, 1000, 7), {"..."});
    const Position start(1000, 1000, 7), middle(1001, 1000, 7), goal(1002, 1000, 7);
    const TilePtr& tile = g_map.getTile(middle);
    const auto open = [&](int flags = 0) { return result(start, goal, flags) == Qvc::PathFindResultOk; };
    ASSERT_TRUE(open());

    const ItemPtr wall = item(Wall);
    tile->addThing(wall, -1);
    EXPECT_FALSE(open()) << "a wall put on";
    tile->removeThing(wall);
    EXPECT_TRUE(open()) << "the wall taken off";

    const ItemPtr notPathable = item(NotPathable);
    tile->addThing(notPathable, -1);
    EXPECT_FALSE(open());
    ThingType* notPathableType = g_things.rawGetListedType(NotPathable, ThingCategoryItem);
    notPathableType->setPathable(true);
    EXPECT_TRUE(open()) << "its type made pathable";
    notPathableType->setPathable(false);
    EXPECT_FALSE(open());
    tile->removeThing(notPathable);

    const ItemPtr loose = item(Loose);
    tile->addThing(loose, -1);
    EXPECT_TRUE(open());
    loose->setId(Wall);
    EXPECT_FALSE(open()) << "an item on the tile turned into a wall";
    loose->setId(Loose);
    EXPECT_TRUE(open());

    // Creatures change without the tile knowing: their part is asked at every search.
    const MonsterPtr m = monster(1);
    g_map.addThing(m, middle, -1);
    EXPECT_FALSE(open(Qvc::PathFindAllowCreatures)) << "a visible monster blocks";
    m->setOutfit(invisibleOutfit());
    EXPECT_TRUE(open(Qvc::PathFindAllowCreatures)) << "turned invisible where it stands";
    EXPECT_FALSE(open()) << "still a creature there";
    g_map.removeThing(m);
    EXPECT_TRUE(open());

    // Data loaded again: the loose item's id now names a wall.
    DatBuilder dat = mapDat();
    dat.items[Loose - Ground] = entryWith({12});
    ASSERT_TRUE(loadDat(dat));
    EXPECT_FALSE(open()) << "the types changed under the tile";
}
