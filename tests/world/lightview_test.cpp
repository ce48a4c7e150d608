// The light map: sources merged or kept by blending, the spot's falloff, and the map darkened around a light.
#include "world/lightview.h"

#include "graphics/framebuffer.h"
#include "graphics/framebufferpool.h"
#include "graphics/texture.h"
#include "support/graphicsfixture.h"

namespace {

using qvtest::Rgba;

// Adds nothing to the graphics fixture; it groups these tests under their own name and gives them
// the painter, clearTo and pixel.
class LightViewTest : public qvtest::GraphicsTest {};

// The radius is the intensity, capped at 8, times 32 times the scale: 4 gives 128, and 12 at scale
// 1 gives 8 * 32 = 256. Brightness runs from 0.5 at intensity 0 to 1.0 at 8, so 4 gives 0.75.
TEST_F(LightViewTest, SourcesTakeRadiusAndBrightnessFromIntensity)
{
    const struct {
        Light light;
        float scale;
        int radius;
        Color color;
    } cases[] = {
        // White is index 215; intensity above 8 counts as 8.
        {{12, 215}, 1.0f, 256, Color(1.0f, 1.0f, 1.0f)},
        {{8, 215}, 0.5f, 128, Color(1.0f, 1.0f, 1.0f)},
        {{0, 215}, 1.0f, 0, Color(0.5f, 0.5f, 0.5f)},
        {{4, 180}, 1.0f, 128, Color(0.75f, 0.0f, 0.0f)},
        // Index 0 and indexes above 215 are black.
        {{8, 0}, 1.0f, 256, Color(0.0f, 0.0f, 0.0f)},
        {{8, 216}, 1.0f, 256, Color(0.0f, 0.0f, 0.0f)},
    };
    for(const auto& c : cases) {
        // A new view for each case keeps the list at one source, so the cases cannot merge or
        // shift each other's index.
        LightView view;
        view.addLight(Point(10, 20), c.scale, c.light);
        ASSERT_EQ(view.getLightSources().size(), 1u);
        const LightView::LightSource& source = view.getLightSources()[0];
        EXPECT_EQ(source.radius, c.radius) << int(c.light.intensity) << " " << c.scale;
        EXPECT_EQ(source.color, c.color) << int(c.light.intensity) << " " << int(c.light.color);
        EXPECT_EQ(source.center, Point(10, 20));
    }
}

TEST_F(LightViewTest, IdenticalLightsMergeOnlyWhenLightAddsUp)
{
    for(bool add : {true, false}) {
        LightView view;
        view.setAddLight(add);
        view.addLight(Point(5, 5), 1.0f, Light{8, 215});
        view.addLight(Point(5, 5), 1.0f, Light{8, 215});
        EXPECT_EQ(view.getLightSources().size(), add ? 1u : 2u) << add;
        // Another point, radius or colour is another source.
        view.addLight(Point(6, 5), 1.0f, Light{8, 215});
        // Intensity 7 changes the radius from 256 to 224, so this is a new source at the same
        // point; the next line changes only the colour. With adding on the counts run 1, 2, 3, 4,
        // and without it 2, 3, 4, 5.
        view.addLight(Point(6, 5), 1.0f, Light{7, 215});
        view.addLight(Point(6, 5), 1.0f, Light{7, 214});
        EXPECT_EQ(view.getLightSources().size(), add ? 4u : 5u) << add;
        view.reset();
        EXPECT_TRUE(view.getLightSources().empty());
    }
}

TEST_F(LightViewTest, TheSpotIsFullWithinTheCentreAndBlackFromItsRadius)
{
    ASSERT_GE(g_window.getWidth(), 512);
    ASSERT_GE(g_window.getHeight(), 257) << "the spot's upper half is read";
    const TexturePtr spot = LightView::makeLightTexture();
    ASSERT_EQ(spot->getSize(), Size(512, 512));
    // Blue cannot pass for any grey expected below, so a pixel the spot failed to cover would
    // show. Replace mode writes the texture's own values without blending them into the blue.
    clearTo({0, 0, 255, 255});
    g_painter->setCompositionMode(Painter::CompositionReplace);
    g_painter->drawTexturedRect(Rect(0, 0, 512, 512), spot, Rect(0, 0, 512, 512));
    // The painter is shared, so the mode is put back before anything else draws.
    g_painter->setCompositionMode(Painter::CompositionNormal);
    const struct {
        int x, y, grey;
    } cases[] = {
        {256, 256, 255},
        {256 + 24, 256, 255},
        {256, 256 - 24, 255},
        // Halfway between the centre radius 25 and 256: i = 0.5, 0.25 of full.
        {256 + 140, 256, 63},
        {0, 256, 0},
        {511, 256, 0},
        {256, 0, 0},
        {0, 0, 0},
        {30, 30, 0},
    };
    // At distance 140 the falloff is (256 - 140) / (256 - 25), about 0.502, and its square gives a
    // grey of about 64, within the tolerance of 2 around 63.
    for(const auto& c : cases)
        EXPECT_TRUE(qvtest::near(pixel(c.x, c.y), {c.grey, c.grey, c.grey, 255}, 2))
            << c.x << "," << c.y << ": " << pixel(c.x, c.y);
}

TEST_F(LightViewTest, AnAmbientlessMapIsLitOnlyAroundItsLight)
{
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
        // A white map shows the light values themselves once darkened.
        clearTo({255, 255, 255, 255});
        LightView view;
        view.resize(Size(96, 96));
        view.setGlobalLight(Light{0, 215});
        // Intensity 8 at a quarter scale: radius 64 around (48, 48).
        view.addLight(Point(48, 48), 0.25f, Light{8, 215});
        view.draw(Rect(100, 100, 96, 96), Rect(0, 0, 96, 96));

        EXPECT_TRUE(qvtest::near(pixel(148, 148), {255, 255, 255, 255}, 2)) << pixel(148, 148);
        // The corner is 48 pixels from the light on both axes, about 67.9 away and so beyond the
        // radius of 64. The opposite corner is about 66.5 away.
        EXPECT_EQ(pixel(100, 100), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(pixel(195, 195), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(pixel(99, 99), (Rgba{255, 255, 255, 255})) << "outside the destination nothing changes";

        // A full ambient light leaves the map as it was.
        clearTo({200, 100, 50, 255});
        // Drops the light source but keeps the size given by resize, so the ambient light alone is
        // tested on the same area.
        view.reset();
        view.setGlobalLight(Light{255, 215});
        view.draw(Rect(100, 100, 96, 96), Rect(0, 0, 96, 96));
        EXPECT_TRUE(qvtest::near(pixel(110, 110), {200, 100, 50, 255}, 1)) << pixel(110, 110);
    }
}

} // namespace
