// The map view's draw pass read back on both painters: tiles, floors, lights, the fade and the ambient floor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "graphics/paintershaderprogram.h"
#include "support/command.h"
#include "support/logcapture.h"
#include "support/manualtime.h"
#include "world/mapviewfixture.h"

using namespace qvtest;

namespace {

// Draws small maps through a real view and reads the window's pixels back, on the OpenGL 1 and
// OpenGL 2 painters in most tests. The target has 32 pixels for each of the 15 x 11 squares, so a
// square's colour can be read at a computed point. Each run on a painter makes its own view and
// empties g_map at its end, since tiles left behind would gather a second set of things in the
// next run. The last pair of tests repeats a draw in a child process where shaders are
// unavailable.
const Rect kDest(0, 0, 480, 352);
const Position kCamera(100, 100, 7);

// Screen centre of the square dx, dy from the camera, on the camera floor, for the 15 x 11 view in kDest.
Point centreOf(int dx, int dy)
{
    // The camera is column 7 and row 5, the middle of 15 x 11, and 16 is half a square. The offset
    // (3, 3) gives (10 * 32 + 16, 8 * 32 + 16) = (336, 272).
    return Point((7 + dx) * 32 + 16, (5 + dy) * 32 + 16);
}

} // namespace

TEST_F(MapViewTest, SolidGroundsShowAtTheirTileCentres)
{
    onBothPainters([&] {
        const MapViewPtr view(new MapView);
        view->setCameraPosition(kCamera);
        for(int i = 0; i < 9; ++i)
            tileWith(Position(kCamera.x + i % 3 - 1, kCamera.y + i / 3 - 1, 7), {FirstGround + i});
        view->draw(kDest);
        // The grounds fill a 3 x 3 block row by row around the camera. For i = 5 the offset is (1,
        // 0), read at (272, 176) against the sixth colour.
        for(int i = 0; i < 9; ++i) {
            const Point p = centreOf(i % 3 - 1, i / 3 - 1);
            EXPECT_TRUE(rgbNear(pixel(p.x, p.y), kMapColors[i], 1)) << i << " " << pixel(p.x, p.y);
        }
        const Point away = centreOf(3, 3);
        EXPECT_TRUE(rgbNear(pixel(away.x, away.y), kMapBlack, 0)) << "the cleared frame buffer";
        // The draw must hand the painter back in the white that onBothPainters gave it.
        EXPECT_EQ(g_painter->getColor(), Color::white);
        g_map.clean();
    });
}

TEST_F(MapViewTest, AnUpperFloorLandsOneSquareUpAndLeft)
{
    onBothPainters([&] {
        const MapViewPtr view(new MapView);
        view->setCameraPosition(kCamera);
        tileWith(Position(kCamera.x + 3, kCamera.y + 3, 7), {WhiteGround});
        tileWith(Position(kCamera.x + 3, kCamera.y + 3, 6), {BlueItem});
        view->draw(kDest);
        ASSERT_EQ(view->getFirstVisibleFloor(), 0);
        // Both tiles have the same x and y, but the floor 6 one shows a square up and left: white
        // at (336, 272), blue at (304, 240).
        const Point white = centreOf(3, 3), blue = centreOf(2, 2);
        EXPECT_TRUE(rgbNear(pixel(white.x, white.y), kMapColors[8], 1)) << pixel(white.x, white.y);
        EXPECT_TRUE(rgbNear(pixel(blue.x, blue.y), kMapColors[2], 1)) << pixel(blue.x, blue.y);
        // Square (3, 1) has no tile on either floor, so it shows that neither picture spilled
        // over.
        EXPECT_TRUE(rgbNear(pixel(blue.x + 32, blue.y - 32), kMapBlack, 0));
        g_map.clean();
    });
}

TEST_F(MapViewTest, ALampLightsItsSurroundingsInTheDark)
{
    onBothPainters([&] {
        // Intensity 0 replaces the full light set by the fixture, leaving the lamp as the only
        // source.
        g_map.setLight(Light{0, 215});
        const MapViewPtr view(new MapView);
        view->setCameraPosition(kCamera);
        view->setDrawLights(true);
        // The white grounds reach one square past the view on each side, so a black pixel means
        // missing light and not a missing tile.
        for(int dy = -6; dy <= 6; ++dy)
            for(int dx = -8; dx <= 8; ++dx)
                tileWith(Position(kCamera.x + dx, kCamera.y + dy, 7), {WhiteGround});
        tileWith(kCamera, {Lamp});
        view->draw(kDest);
        ASSERT_EQ(view->getLightView()->getLightSources().size(), 1u);
        const Point centre = centreOf(0, 0);
        EXPECT_TRUE(rgbNear(pixel(centre.x, centre.y), kMapColors[8], 1)) << pixel(centre.x, centre.y);
        // The corners lie about 9.3 squares from the lamp: 240 and 176 pixels make a distance of
        // about 298, over 32.
        for(const Point& corner : {Point(0, 0), Point(479, 0), Point(0, 351), Point(479, 351)})
            EXPECT_TRUE(rgbNear(pixel(corner.x, corner.y), kMapBlack, 0)) << corner.x << ", " << corner.y;

        // The minimum ambient light is used within 0..1: more is full light, NaN none.
        view->setMinimumAmbientLight(7.0f);
        view->draw(kDest);
        EXPECT_TRUE(rgbNear(pixel(0, 0), kMapColors[8], 1)) << pixel(0, 0);
        EXPECT_FLOAT_EQ(view->getMinimumAmbientLight(), 7.0f) << "stored as given";
        view->setMinimumAmbientLight(std::numeric_limits<float>::quiet_NaN());
        view->draw(kDest);
        EXPECT_TRUE(rgbNear(pixel(0, 0), kMapBlack, 0));
        view->setMinimumAmbientLight(0.5f);
        view->draw(kDest);
        // Half of 255 is 127.5; the tolerance of 1 accepts rounding either way.
        EXPECT_TRUE(rgbNear(pixel(0, 0), Rgba{127, 127, 127, 255}, 1)) << pixel(0, 0);
        g_map.clean();
    });
}

TEST_F(MapViewTest, AFadeOutDarkensTheMapAndKeepsTheOldShaderUntilTheSwitch)
{
    // Time moves only through nextFrame, so the fade's progress at each draw is exact.
    ManualTime manual;
    onBothPainters([&] {
        const MapViewPtr view(new MapView);
        view->setCameraPosition(kCamera);
        tileWith(kCamera, {FirstGround});
        // Fetched inside the run, because onBothPainters ends and restarts the shader manager for
        // each painter.
        const PainterShaderProgramPtr old = g_shaders.getDefaultMapShader();
        const PainterShaderProgramPtr next = g_shaders.getDefaultItemShader();
        ASSERT_TRUE(old && next);
        view->setShader(old, 0, 0);
        ASSERT_EQ(view->getShader(), old);

        // No fade-in and a fade-out of two seconds. After 1000 ms half the red is left, about 128,
        // still under the old shader; after 2100 ms the draw switches.
        view->setShader(next, 0.0f, 2.0f);
        manual.nextFrame(1000);
        view->draw(kDest);
        const Point p = centreOf(0, 0);
        EXPECT_TRUE(rgbNear(pixel(p.x, p.y), Rgba{128, 0, 0, 255}, 1)) << pixel(p.x, p.y);
        EXPECT_EQ(view->getShader(), old);
        manual.nextFrame(1100);
        view->draw(kDest);
        EXPECT_EQ(view->getShader(), next) << "switched once the fade-out ran out";
        manual.nextFrame(16);
        view->draw(kDest);
        // With a fade-in of 0 the new shader shows the full colour on the next frame.
        EXPECT_TRUE(rgbNear(pixel(p.x, p.y), kMapColors[0], 1)) << pixel(p.x, p.y);
        g_map.clean();
    });
}

TEST_F(MapViewTest, OverviewFramesWithLightsKeepOnePassOfSources)
{
    const MapViewPtr view(new MapView);
    view->setVisibleDimension(Size(129, 129));
    ASSERT_EQ(view->getViewMode(), MapView::ViewOverview);
    view->setDrawLights(true);
    const Position camera(1000, 1000, 7);
    view->setCameraPosition(camera);
    for(int y = 0; y < 132; ++y)
        for(int x = 0; x < 132; ++x)
            tileWith(Position(camera.x - 65 + x, camera.y - 65 + y, 7), {WhiteGround});
    // In the last of the three passes: the outermost ring.
    tileWith(Position(camera.x - 65, camera.y + 66, 7), {Lamp});
    tileWith(Position(camera.x + 66, camera.y + 66, 7), {Lamp});
    // The first three draws finish the passes over 17424 squares, 7169 at most in each. The other
    // 97 must neither add the two lamps again nor lose them.
    for(int frame = 0; frame < 100; ++frame)
        view->draw(Rect(0, 0, 600, 480));
    EXPECT_EQ(view->getUpdatePosition(), 0);
    EXPECT_EQ(view->getLightView()->getLightSources().size(), 2u);
}

TEST_F(MapViewTest, LightsComeAndGoWithTheirSwitch)
{
    const MapViewPtr view(new MapView);
    view->setAddLightMethod(false);
    EXPECT_FALSE(view->getLightView()) << "nothing to set without a light view";
    view->setDrawLights(true);
    ASSERT_TRUE(view->getLightView());
    // The earlier setAddLightMethod(false) had no light view to act on and is not remembered.
    EXPECT_EQ(view->getLightView()->getBlendEquation(), Painter::BlendEquationAdd) << "a new view adds";
    view->setAddLightMethod(false);
    EXPECT_EQ(view->getLightView()->getBlendEquation(), Painter::BlendEquationMax);
    const LightViewPtr kept = view->getLightView();
    view->setDrawLights(true);
    // Switching on what is already on keeps the same object, and with it the blend equation.
    EXPECT_EQ(view->getLightView(), kept);
    view->setDrawLights(false);
    EXPECT_FALSE(view->getLightView());
}

// Run by the next test in a child without the shader extensions; prints what the view made of it.
TEST_F(MapViewTest, DISABLED_ReportMapWithoutShaders)
{
    g_shaders.init();
    const PainterShaderProgramPtr created = g_shaders.createShader("x");
    // Taken straight after createShader, before the drawing below could log something else.
    const std::string logged = lastLogged();
    const MapViewPtr view(new MapView);
    view->setCameraPosition(kCamera);
    tileWith(kCamera, {FirstGround});
    clearTo(kMapBlack);
    view->draw(kDest);
    const Point p = centreOf(0, 0);
    const Rgba seen = pixel(p.x, p.y);
    // The next test compares this line as a whole, so its wording and field order must change in
    // both places.
    std::printf("report shaders=%d map=%d view=%d created=%d red=%d logged=\"%s\"\n", g_graphics.canUseShaders(),
                bool(g_shaders.getDefaultMapShader()), bool(view->getShader()), bool(created),
                rgbNear(seen, kMapColors[0], 1), logged.c_str());
    std::fflush(stdout);
}

TEST(MapViewWithoutShaders, TheMapIsStillDrawn)
{
    // The variable has to be set before the OpenGL driver starts, hence a process of its own.
    // Googletest leaves DISABLED_ tests out of an ordinary run, so the report test does not run
    // there without the override.
    const std::string report =
        qvtest::childReport("MESA_EXTENSION_OVERRIDE='-GL_ARB_vertex_shader -GL_ARB_fragment_shader'",
                            "MapViewTest.DISABLED_ReportMapWithoutShaders");
    EXPECT_EQ(report, "report shaders=0 map=0 view=0 created=0 red=1 "
                      "logged=\"ERROR: unable to create shader 'x', shaders are not supported\"");
}
