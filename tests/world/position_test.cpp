// Positions: the invalid one, the map's range and the text form.
#include "world/position.h"

#include <gtest/gtest.h>

#include <sstream>

// Positions are checked as plain values: validity, map range, text and single steps. Being valid
// is weaker than being on the map, since only the default value is refused by the first, while the
// second also bounds each coordinate.
TEST(Position, TheDefaultIsTheInvalidPosition)
{
    EXPECT_EQ(Position(), Position(65535, 65535, 255));
    EXPECT_FALSE(Position().isValid());
    // One floor away from the default is enough to be valid, though it is far outside the map's
    // floors.
    EXPECT_TRUE(Position(65535, 65535, 254).isValid());
    EXPECT_TRUE(Position(65535, 0x41, 3).isValid()) << "a container slot";
}

TEST(Position, MapRange)
{
    // On the map x and y run from 0 to 65534 and z from 0 to 15; most failing cases break one
    // bound alone.
    struct Case {
        Position position;
        bool onMap;
    } cases[] = {
        {{0, 0, 0}, true},   {{65534, 65534, 15}, true}, {{100, 200, 7}, true}, {{65535, 0, 7}, false},
        {{-1, 0, 7}, false}, {{0, 65535, 7}, false},     {{0, -1, 7}, false},   {{0, 0, 16}, false},
        {{0, 0, -1}, false}, {{65535, 0x41, 3}, false},  {Position(), false},
    };
    for(const Case& c : cases) {
        std::ostringstream text;
        text << c.position;
        EXPECT_EQ(c.position.isMapPosition(), c.onMap) << text.str();
    }
}

TEST(Position, TextForm)
{
    // Text is written as stored, without clamping: 70000 and -1 come out unchanged.
    struct Case {
        Position position;
        const char* text;
    } cases[] = {
        {{1, 2, 3}, "1 2 3"},
        {{-1, 70000, 15}, "-1 70000 15"},
        {Position(), "65535 65535 255"},
    };
    for(const Case& c : cases) {
        std::ostringstream text;
        text << c.position;
        EXPECT_EQ(text.str(), c.text);
    }
}

TEST(Position, AdjacentMovesOneStepOnItsFloor)
{
    const Position from(100, 200, 7);
    struct Case {
        // An int, so that 9 and -1, which are no direction, can stand in the table; both leave the
        // position where it was.
        int direction;
        Position to;
    } cases[] = {
        {Qvc::North, {100, 199, 7}},
        {Qvc::East, {101, 200, 7}},
        {Qvc::South, {100, 201, 7}},
        {Qvc::West, {99, 200, 7}},
        {Qvc::NorthEast, {101, 199, 7}},
        {Qvc::SouthEast, {101, 201, 7}},
        {Qvc::SouthWest, {99, 201, 7}},
        {Qvc::NorthWest, {99, 199, 7}},
        {Qvc::InvalidDirection, from},
        {9, from},
        {-1, from},
    };
    for(const Case& c : cases)
        EXPECT_EQ(from.adjacent(static_cast<Qvc::Direction>(c.direction)), c.to) << "direction " << c.direction;
}
