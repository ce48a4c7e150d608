// Map view geometry, camera moves, visible floors and the visible tiles in drawing order.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"
#include "support/logcapture.h"
#include "world/mapviewfixture.h"

using namespace qvtest;

namespace {

// Builds map views on the fixture's window and checks the numbers and tile lists they keep,
// without reading pixels back. A visible dimension decides the drawn dimension, tile size and view
// mode, and the camera, floor and tile order tests rest on that geometry. Tiles go into the global
// g_map, which passes changes on to registered views; a draw then comes before the floors or
// visible tiles are read. As g_map is shared between tests, those that register a view also take
// it off again.
struct GeometryCase {
    Size visible;
    Size optimized; // invalid: the view's own
    int tileSize;   // 0: refused with the error
    std::string error;
    int viewMode = 0;
    bool multifloor = true;
};

// The error lines, each cut before the location the logger appends.
std::vector<std::string> firstLines(const std::vector<std::string>& errors)
{
    // A message without a line break stays whole: find gives npos and substr then runs to the end.
    std::vector<std::string> lines;
    for(const std::string& e : errors)
        lines.push_back(e.substr(0, e.find('\n')));
    return lines;
}

} // namespace

TEST_F(MapViewTest, TheDefaultViewOnTheAwareRange)
{
    // Three squares are added on each axis, 15 x 11 to 18 x 14. The centre offset is half of that
    // less one, 18 / 2 - 1 = 8 and 14 / 2 - 1 = 6, and at 32 pixels a square the frame buffer is
    // 18 * 32 = 576 by 14 * 32 = 448.
    const MapViewPtr view(new MapView);
    EXPECT_EQ(view->getOptimizedSize(), Size(832, 448));
    EXPECT_EQ(view->getVisibleDimension(), Size(15, 11));
    EXPECT_EQ(view->getTileSize(), 32);
    EXPECT_EQ(view->getDrawDimension(), Size(18, 14));
    EXPECT_EQ(view->getVirtualCenterOffset(), Point(8, 6));
    EXPECT_EQ(view->getFrameBuffer()->getTexture()->getSize(), Size(576, 448));
    EXPECT_EQ(view->getViewMode(), MapView::ViewClose);
    EXPECT_TRUE(view->isMultifloor());
}

TEST_F(MapViewTest, GeometryPicksTheTileSizeAndModeOrRefuses)
{
    const int m = g_graphics.getMaxTextureSize();
    // The accepted rows need frame buffers above 1024 pixels: 132 squares at 8 are 1056, 36 at 32
    // are 1152 and 104 at 16 are 1664.
    ASSERT_GT(m, 1024);
    // With m - 1 columns visible, m + 2 are drawn, more than the largest texture holds even at one
    // pixel each. INT_MAX is odd, so parity does not stop it, and adding 3 to it would overflow an
    // int.
    const GeometryCase cases[] = {
        {{15, 11}, {100, 100}, 16, "", 1, true},
        {{14, 11}, {}, 0, "visible dimension must be odd"},
        {{15, 12}, {}, 0, "visible dimension must be odd"},
        {{1, 1}, {}, 0, "reach max zoom in"},
        {{15, 1}, {}, 0, "reach max zoom in"},
        {{m - 1, 11}, {}, 0, "reached max zoom out"},
        {{INT_MAX, 11}, {}, 0, "reached max zoom out"},
        {{11, INT_MAX}, {}, 0, "reached max zoom out"},
        {{33, 31}, {}, 32, "", 0, true},
        {{33, 33}, {}, 32, "", 1, true},
        {{129, 129}, {}, 8, "", 3, false},
        {{63, 63}, {}, 16, "", 1, true},
        {{101, 101}, {}, 16, "", 2, false},
    };
    for(const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible.width() << " x " << c.visible.height());
        const MapViewPtr view(new MapView);
        // Used by the first row alone. Its 15 x 11 is the dimension a new view already has, so the
        // 16 pixels and mode 1 come from fitToSize and not from the call below.
        if(c.optimized.isValid())
            view->fitToSize(c.optimized);
        const int tileBefore = view->getTileSize();
        const std::vector<std::string> errors = firstLines(errorsDuring([&] { view->setVisibleDimension(c.visible); }));
        // A refusal logs exactly one error and leaves dimension and tile size as they were, so the
        // checks for accepted rows are skipped.
        if(c.tileSize == 0) {
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
            EXPECT_EQ(view->getVisibleDimension(), Size(15, 11)) << "kept";
            EXPECT_EQ(view->getTileSize(), tileBefore);
            continue;
        }
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(view->getVisibleDimension(), c.visible);
        EXPECT_EQ(view->getDrawDimension(), c.visible + Size(3, 3));
        EXPECT_EQ(view->getTileSize(), c.tileSize);
        EXPECT_EQ(view->getViewMode(), c.viewMode);
        EXPECT_EQ(view->isMultifloor(), c.multifloor);
    }
}

TEST_F(MapViewTest, TheSameDimensionAndAutoModeOff)
{
    const MapViewPtr view(new MapView);
    view->setAutoViewMode(false);
    view->setViewMode(MapView::ViewDistant);
    view->setVisibleDimension(Size(33, 33));
    EXPECT_EQ(view->getViewMode(), MapView::ViewDistant) << "kept without auto mode";
    // A mode set by hand leaves the floors alone, while the automatic choice turns multifloor off
    // for 101 x 101 and 129 x 129.
    EXPECT_TRUE(view->isMultifloor());
    // Turning auto mode on picks the mode at once for the present 33 x 33, with no new dimension
    // needed.
    EXPECT_TRUE(view->setAutoViewMode(true));
    EXPECT_EQ(view->getViewMode(), MapView::ViewMedium);
    // The same dimension again changes nothing, not even a bad one's log.
    EXPECT_TRUE(errorsDuring([&] { view->setVisibleDimension(Size(33, 33)); }).empty());
}

TEST_F(MapViewTest, MovePixelsKeepsTheRemainderPerAxis)
{
    const MapViewPtr view(new MapView);
    view->setCameraPosition(Position(100, 100, 7));
    view->draw(Rect(0, 0, 480, 352));
    ASSERT_EQ(view->getUpdatePosition(), 0);
    // Division truncates towards zero: 40 is one tile and 8 left over, -70 is two tiles back and
    // -6 left over. The remainder keeps its sign.
    view->movePixels(40, -70);
    EXPECT_EQ(view->getCameraPosition(), Position(101, 98, 7));
    EXPECT_EQ(view->getMoveOffset(), Point(8, -6));
    // The kept remainder is added first: 8 - 10 = -2 and -6 + 4 = -2.
    view->movePixels(-10, 4);
    EXPECT_EQ(view->getCameraPosition(), Position(101, 98, 7)) << "-2 / 32 and -2 / 32 move no tile";
    EXPECT_EQ(view->getMoveOffset(), Point(-2, -2));
}

TEST_F(MapViewTest, VisibleFloorsFromTheCameraRoofsAndTheLock)
{
    const MapViewPtr view(new MapView);
    g_map.registerMapView(view);
    // From floor 9 the view reaches two floors down, to 11, and upwards stops at 8 without showing
    // the surface floor 7.
    view->setCameraPosition(Position(100, 100, 9));
    view->draw(Rect(0, 0, 480, 352));
    EXPECT_EQ(view->getFirstVisibleFloor(), 8);
    EXPECT_EQ(view->getLastVisibleFloor(), 11);

    view->setCameraPosition(Position(100, 100, 7));
    view->draw(Rect(0, 0, 480, 352));
    EXPECT_EQ(view->getFirstVisibleFloor(), 0);
    EXPECT_EQ(view->getLastVisibleFloor(), 7);

    // A ground one floor up and one square back covers the camera's square.
    tileWith(Position(101, 101, 6), {WhiteGround});
    // Putting a thing on the tile through the fixture does not notify by itself; the registered
    // view hears of the roof from this call. The first floor then becomes the one just under the
    // roof, 6 + 1 = 7.
    g_map.notifyTileChanged(Position(101, 101, 6));
    view->draw(Rect(0, 0, 480, 352));
    EXPECT_EQ(view->getFirstVisibleFloor(), 7);
    EXPECT_EQ(view->getLastVisibleFloor(), 7);

    // The lock overrides the roof, which would otherwise keep the first floor at 7.
    view->lockVisibleFloor(3);
    view->draw(Rect(0, 0, 480, 352));
    EXPECT_EQ(view->getFirstVisibleFloor(), 3);
    EXPECT_EQ(view->getLastVisibleFloor(), 7);
    // The first floor is held to 15, the deepest, and the last floor moves from 7 to 15 with it.
    view->lockVisibleFloor(20);
    view->draw(Rect(0, 0, 480, 352));
    EXPECT_EQ(view->getFirstVisibleFloor(), 15) << "clamped";
    EXPECT_EQ(view->getLastVisibleFloor(), 15);
    view->unlockVisibleFloor();
    view->setMultifloor(false);
    view->draw(Rect(0, 0, 480, 352));
    EXPECT_EQ(view->getFirstVisibleFloor(), 7);
    EXPECT_EQ(view->getLastVisibleFloor(), 7);
    g_map.unregisterMapView(view);
}

TEST_F(MapViewTest, TheMapTellsItsViewsOfChangesUntilUnregistered)
{
    const MapViewPtr view(new MapView);
    view->setCameraPosition(Position(100, 100, 7));
    g_map.registerMapView(view);
    view->draw(Rect(0, 0, 480, 352));
    EXPECT_TRUE(view->getVisibleTiles().empty());

    tileWith(Position(100, 100, 7), {WhiteGround});
    g_map.notifyTileChanged(Position(100, 100, 7));
    view->draw(Rect(0, 0, 480, 352));
    EXPECT_EQ(view->getVisibleTiles().size(), 1u) << "rebuilt after the change";

    g_map.unregisterMapView(view);
    // The map has dropped the tile, but the view's list still holds it, as nothing has asked the
    // unregistered view to rebuild.
    g_map.cleanTile(Position(100, 100, 7));
    EXPECT_TRUE(g_map.getMapViews().empty());
    view->draw(Rect(0, 0, 480, 352));
    EXPECT_EQ(view->getVisibleTiles().size(), 1u) << "no longer told";

    g_map.registerMapView(view);
    // The camera stays at (100, 100, 7), so the list empties because the rebuild reads the map
    // again, not because the view looks elsewhere.
    g_map.setCentralPosition(Position(200, 200, 7));
    view->draw(Rect(0, 0, 480, 352));
    EXPECT_TRUE(view->getVisibleTiles().empty()) << "a move of the centre rebuilds too";
    g_map.unregisterMapView(view);
}

TEST_F(MapViewTest, RebuildOrderBackMostFirstWithTheExtraRow)
{
    const MapViewPtr view(new MapView);
    view->setVisibleDimension(Size(3, 3));
    ASSERT_EQ(view->getDrawDimension(), Size(6, 6));
    ASSERT_EQ(view->getVirtualCenterOffset(), Point(2, 2));
    view->setCameraPosition(Position(100, 100, 7));

    // Cells (x - 98, y - 98) on floor 7; floor 6 shows one square further on.
    const TilePtr a = tileWith(Position(98, 98, 7), {WhiteGround});
    const TilePtr b = tileWith(Position(99, 98, 7), {WhiteGround});
    const TilePtr c = tileWith(Position(98, 99, 7), {WhiteGround});
    // Cell (0, 6), one row below the 6 x 6 area. It is still listed, since a diagonal starts one
    // row further down than the area reaches.
    const TilePtr belowArea = tileWith(Position(98, 104, 7), {WhiteGround});
    const TilePtr e = tileWith(Position(103, 99, 7), {WhiteGround});
    const TilePtr covered = tileWith(Position(102, 102, 7), {WhiteGround});
    // The roofs show on cells (3, 3), (4, 3), (3, 4) and (4, 4), the last being the covered tile's
    // own. None is at (101, 101, 6), the square over the camera, so floor 0 stays the first
    // visible.
    const TilePtr r1 = tileWith(Position(102, 102, 6), {Roof});
    const TilePtr r2 = tileWith(Position(103, 102, 6), {Roof});
    const TilePtr r3 = tileWith(Position(102, 103, 6), {Roof});
    const TilePtr r4 = tileWith(Position(103, 103, 6), {Roof});
    g_map.getOrCreateTile(Position(100, 98, 7)); // empty: nothing to draw

    view->draw(Rect(0, 0, 96, 96));
    EXPECT_EQ(view->getFirstVisibleFloor(), 0);
    // Lower floors come first, and within a floor the diagonals of growing x + y, each from its
    // lower left end. So c (0, 1) precedes b (1, 0), and belowArea (0, 6) precedes e (5, 1), both
    // with the sum 6.
    const std::vector<TilePtr> expected = {a, c, b, belowArea, e, r1, r3, r2, r4};
    EXPECT_EQ(view->getVisibleTiles(), expected);
}

TEST_F(MapViewTest, AnOverviewPassStopsAfterItsCapAndTheNextDrawGoesOn)
{
    const MapViewPtr view(new MapView);
    view->setVisibleDimension(Size(129, 129));
    ASSERT_EQ(view->getViewMode(), MapView::ViewOverview);
    ASSERT_EQ(view->getDrawDimension(), Size(132, 132));
    const Position camera(1000, 1000, 7);
    view->setCameraPosition(camera);
    const Point origin(camera.x - 65, camera.y - 65);
    // Every drawn square gets a ground, so the list sizes below count the squares visited.
    for(int y = 0; y < 132; ++y)
        for(int x = 0; x < 132; ++x)
            tileWith(Position(origin.x + x, origin.y + y, 7), {WhiteGround});

    view->draw(Rect(0, 0, 600, 480));
    EXPECT_EQ(view->getVisibleTiles().size(), 7169u);
    EXPECT_EQ(view->getUpdatePosition(), 7169);
    EXPECT_EQ(view->getVisibleTiles().front()->getPosition(), camera) << "the spiral starts at the centre";
    // The list holds only this pass's tiles, while the update position counts on: 2 * 7169 = 14338
    // of 17424 squares.
    view->draw(Rect(0, 0, 600, 480));
    EXPECT_EQ(view->getVisibleTiles().size(), 7169u);
    EXPECT_EQ(view->getUpdatePosition(), 14338);
    view->draw(Rect(0, 0, 600, 480));
    EXPECT_EQ(view->getVisibleTiles().size(), size_t(132 * 132 - 14338));
    EXPECT_EQ(view->getUpdatePosition(), 0);
    // The camera is at cell 65, so ring 66 touches column and row 131 on one side and would need
    // -1 on the other.
    EXPECT_EQ(view->getVisibleTiles().back()->getPosition(), Position(origin.x + 131, origin.y + 131, 7))
        << "the last ring's bottom row ends the spiral: its left column lies outside";
}

TEST_F(MapViewTest, PointToPositionFromTheCameraAndOffTheMap)
{
    const MapViewPtr view(new MapView);
    EXPECT_FALSE(view->pointToPosition(Point(0, 0), Size(480, 352)).isValid()) << "no camera";
    view->setCameraPosition(Position(100, 200, 7));
    // The view starts 7 columns and 5 rows before the camera. At 32 pixels a square, (479, 351) is
    // column 14 and row 10, giving 93 + 14 and 195 + 10.
    EXPECT_EQ(view->pointToPosition(Point(0, 0), Size(480, 352)), Position(93, 195, 7));
    EXPECT_EQ(view->pointToPosition(Point(479, 351), Size(480, 352)), Position(107, 205, 7));
    // At double size a square takes 64 pixels: 240 / 64 = 3 and 176 / 64 = 2.
    EXPECT_EQ(view->pointToPosition(Point(240, 176), Size(960, 704)), Position(96, 197, 7)) << "scaled";

    // One axis off the map is no square, not a wrapped one.
    const std::pair<Position, Point> offMap[] = {{Position(3, 200, 7), Point(0, 0)},
                                                 {Position(100, 2, 7), Point(0, 0)},
                                                 {Position(65530, 200, 7), Point(479, 0)},
                                                 {Position(100, 65532, 7), Point(0, 351)}};
    // The four cameras give x = -4, y = -3, x = 65537 and y = 65537, each with its other axis on
    // the map.
    for(const auto& [camera, point] : offMap) {
        view->setCameraPosition(camera);
        EXPECT_FALSE(view->pointToPosition(point, Size(480, 352)).isValid()) << camera;
    }
    // A camera near the edge still answers for squares on the map: pixel (240, 176) is its own
    // square.
    view->setCameraPosition(Position(65530, 200, 7));
    EXPECT_EQ(view->pointToPosition(Point(240, 176), Size(480, 352)), Position(65530, 200, 7));
}
