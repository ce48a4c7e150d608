// Positions: the invalid one, the map's range and the text form.
#include "world/position.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(Position, TheDefaultIsTheInvalidPosition)
{
    EXPECT_EQ(Position(), Position(65535, 65535, 255));
    EXPECT_FALSE(Position().isValid());
    EXPECT_TRUE(Position(65535, 65535, 254).isValid());
    EXPECT_TRUE(Position(65535, 0x41, 3).isValid()) << "a container slot";
}

TEST(Position, MapRange)
{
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
