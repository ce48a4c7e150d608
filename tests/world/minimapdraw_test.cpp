// The minimap drawn on the real window by both painters and read back: colour indices, background and clip.
#include <gtest/gtest.h>

#include <limits>

#include "support/graphicsfixture.h"
#include "world/minimap.h"

using namespace qvtest;

namespace {

constexpr Rgba kBlack{0, 0, 0, 255}, kBackground{0, 0, 128, 255}, kOutside{40, 40, 40, 255};

class MinimapDrawTest : public GraphicsTest {
protected:
    // Block textures live in the painter's context: none may outlive the device.
    void TearDown() override
    {
        g_minimap.clean();
        GraphicsTest::TearDown();
    }
};

} // namespace

TEST_F(MinimapDrawTest, ColourIndicesOverTheBackgroundInsideTheScreenRectangleOnBothPainters)
{
    const Position center(1000, 1000, 7);
    const Rect screen(20, 30, 200, 160);
    const float scale = 2.0f;
    const struct {
        Position pos;
        uint8_t color;
        Rgba expected;
    } squares[] = {
        {Position(1000, 1000, 7), 180, {255, 0, 0, 255}},
        {Position(1001, 1000, 7), 30, {0, 255, 0, 255}},
        {Position(1000, 1001, 7), 5, {0, 0, 255, 255}},
        // Beyond the colour cube: black.
        {Position(999, 1000, 7), 220, kBlack},
        {Position(1001, 1001, 7), 254, kBlack},
        // Squares across the block edge at 1024, and on the far side of the one at 960.
        {Position(1024, 1000, 7), 180, {255, 0, 0, 255}},
        {Position(959, 999, 7), 30, {0, 255, 0, 255}},
        // No colour: the background shows.
        {Position(1002, 1002, 7), 255, kBackground},
    };

    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
        g_minimap.clean();
        for(const auto& square : squares)
            g_minimap.updateTile(square.pos, MinimapTile{MinimapTileWasSeen, square.color, 10});
        // A square of another floor never shows.
        g_minimap.updateTile(Position(1003, 1000, 6), MinimapTile{MinimapTileWasSeen, 180, 10});

        clearTo(kOutside);
        g_minimap.draw(screen, center, scale, Color(0, 0, 128));
        for(const auto& square : squares) {
            SCOPED_TRACE(testing::Message() << square.pos);
            const Point at = g_minimap.getTilePoint(square.pos, screen, center, scale);
            ASSERT_TRUE(screen.contains(at));
            EXPECT_EQ(pixel(at.x, at.y), square.expected);
        }
        EXPECT_EQ(pixel(g_minimap.getTilePoint(Position(1003, 1000, 7), screen, center, scale).x,
                        g_minimap.getTilePoint(Position(1003, 1000, 7), screen, center, scale).y),
                  kBackground);
        // The background fills the rectangle and the blocks stop at it.
        EXPECT_EQ(pixel(screen.left(), screen.top()), kBackground);
        EXPECT_EQ(pixel(screen.left() - 1, screen.top()), kOutside);
        EXPECT_EQ(pixel(screen.right() + 1, screen.bottom()), kOutside);

        // A colour change reaches the texture at the next draw; a flag change alone is not drawn.
        g_minimap.updateTile(Position(1000, 1000, 7), MinimapTile{MinimapTileWasSeen, 5, 10});
        clearTo(kOutside);
        g_minimap.draw(screen, center, scale, Color(0, 0, 128));
        const Point first = g_minimap.getTilePoint(Position(1000, 1000, 7), screen, center, scale);
        EXPECT_EQ(pixel(first.x, first.y), (Rgba{0, 0, 255, 255}));

        // Scales that are not finite and positive draw nothing, not even the background.
        clearTo(kOutside);
        for(float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
            g_minimap.draw(screen, center, bad, Color(0, 0, 128));
        EXPECT_EQ(pixel(first.x, first.y), kOutside);
        // A scale too small for a block to cover a pixel draws only the background.
        g_minimap.draw(screen, center, 1.0f / 128, Color(0, 0, 128));
        EXPECT_EQ(pixel(first.x, first.y), kBackground);
    }
}
