// The map widget's two panes read back: the black frame, the transparent hole in the foreground, the map behind.
#include <gtest/gtest.h>

#include "core/eventdispatcher.h"
#include "scriptapi/uimapapi.h"
#include "scriptapi/uiwidgetapi.h"
#include "world/mapviewfixture.h"
#include "world/uimap.h"

using namespace qvtest;

namespace {

constexpr Rgba kBlue{0, 0, 255, 255};

} // namespace

TEST_F(MapViewTest, TheMapWidgetFramesItsMapAndPunchesAHoleOnlyInTheForeground)
{
    // Widgets tell their scripts of changes: their classes must be declared.
    registerUIWidgetClass();
    registerUIMapClass();
    onBothPainters([&] {
        const UIMapPtr map(new UIMap);
        map->setCameraPosition(Position(100, 100, 7));
        for(int dy = -6; dy <= 6; ++dy)
            for(int dx = -8; dx <= 8; ++dx)
                tileWith(Position(100 + dx, 100 + dy, 7), {FirstGround});
        map->setRect(Rect(100, 100, 482, 354));
        g_dispatcher.poll();
        const Rect r = map->getMapRect();
        ASSERT_EQ(r, Rect(101, 101, 480, 352));
        ASSERT_EQ(g_map.getMapViews().size(), 1u);

        // The foreground: frame and a hole of alpha 0 where the map will show.
        clearTo(kBlue);
        map->drawSelf(Fw::ForegroundPane);
        EXPECT_EQ(pixel(r.left() - 1, r.top() + 10), kMapBlack) << "the frame";
        EXPECT_EQ(pixel(r.right() + 1, r.bottom() + 1), kMapBlack);
        EXPECT_EQ(pixel(r.left(), r.top()), (Rgba{0, 0, 0, 0})) << "the hole";
        EXPECT_EQ(pixel(r.center().x, r.center().y), (Rgba{0, 0, 0, 0}));
        EXPECT_EQ(pixel(r.left() - 2, r.top()), kBlue) << "outside the frame";

        // The background: the map in the rectangle, nothing around it.
        clearTo(kBlue);
        map->drawSelf(Fw::BackgroundPane);
        EXPECT_TRUE(rgbNear(pixel(r.left(), r.top()), kMapColors[0], 1)) << pixel(r.left(), r.top());
        EXPECT_TRUE(rgbNear(pixel(r.right(), r.bottom()), kMapColors[0], 1));
        EXPECT_EQ(pixel(r.left() - 1, r.top()), kBlue);

        // Both panes at once: frame and map.
        clearTo(kBlue);
        map->drawSelf(Fw::BothPanes);
        EXPECT_EQ(pixel(r.left() - 1, r.top() + 10), kMapBlack);
        EXPECT_TRUE(rgbNear(pixel(r.center().x, r.center().y), kMapColors[0], 1));
        g_map.clean();
    });
    EXPECT_TRUE(g_map.getMapViews().empty()) << "the widget's end unregisters its view";
}
