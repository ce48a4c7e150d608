// Outfit colours by index, in and out of the table, and the colours an outfit keeps with its indices.
#include <array>
#include <gtest/gtest.h>

#include "world/outfit.h"

// Colours are looked up by plain index and compared channel by channel, then through an outfit
// that stores both index and colour. Indices 0 to 132 are the table; 133 and negative ones, down
// to the lowest int, fall back to white, which is also the colour of index 0.
TEST(OutfitColor, TableIndicesAndOutsideIndexesGiveWhite)
{
    const struct {
        int index;
        int r, g, b;
    } cases[] = {
        {0, 255, 255, 255},   {133, 255, 255, 255},
        {1, 255, 212, 191},   {5, 212, 255, 191},
        {9, 191, 255, 255},   {19, 218, 218, 218},
        {95, 72, 72, 72},     {114, 36, 36, 36},
        {94, 255, 0, 0},      {120, 0, 127, 0},
        {132, 127, 0, 0},     {-1, 255, 255, 255},
        {-19, 255, 255, 255}, {-2147483647 - 1, 255, 255, 255},
    };
    for(const auto& c : cases) {
        const Color color = getOutfitColor(c.index);
        // Comparing arrays checks all four channels at once, with alpha expected to be 255 even
        // for the fallback.
        EXPECT_EQ((std::array<int, 4>{color.r8(), color.g8(), color.b8(), color.a8()}),
                  (std::array<int, 4>{c.r, c.g, c.b, 255}))
            << "index " << c.index;
    }
}

TEST(OutfitColor, OutfitKeepsIndicesAndTheirColours)
{
    Outfit outfit;
    EXPECT_EQ(outfit.getId(), 128);
    EXPECT_EQ(outfit.getCategory(), ThingCategoryCreature);
    EXPECT_EQ(outfit.getHeadColor(), Color::white);
    // Each part gets a different index, so a setter writing to the wrong part would show.
    outfit.setHead(94);
    outfit.setBody(120);
    outfit.setLegs(-5);
    outfit.setFeet(132);
    EXPECT_EQ(outfit.getHead(), 94);
    EXPECT_EQ(outfit.getLegs(), -5) << "the index is kept as given";
    EXPECT_EQ(outfit.getHeadColor(), getOutfitColor(94));
    EXPECT_EQ(outfit.getBodyColor(), getOutfitColor(120));
    EXPECT_EQ(outfit.getLegsColor(), Color::white);
    EXPECT_EQ(outfit.getFeetColor(), getOutfitColor(132));
}
