// A grid of 400 item widgets with counts, and 500 minimap markers following the camera, each beside the same
// textures, texts and conversions given to the painter, the font and the minimap directly; real time, glFinish.
#include "benchfont.h"
#include "benchlua.h"
#include "benchwindow.h"
#include "core/eventdispatcher.h"
#include "core/resourcemanager.h"
#include "graphics/bitmapfont.h"
#include "graphics/fontmanager.h"
#include "graphics/texture.h"
#include "keptscene.h"
#include "lua/luainterface.h"
#include "ui/uiwidget.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/minimap.h"
#include "world/spritemanager.h"
#include "world/thingattr.h"
#include "world/thingtypemanager.h"
#include "world/uiitem.h"
#include "world/uiminimap.h"

#include "../tests/support/datbuilder.h"
#include "../tests/support/sprbuilder.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kGridSide = 20, kItems = kGridSide * kGridSide, kMarkers = 500;
// Differs from the sprite's 32 pixels, so every item is drawn scaled, by 34 / 32 = 1.0625.
constexpr int kItemSide = 34;
// The minimap starts here, and both marker benchmarks step between this square and its neighbour
// in x.
const Position kCamera(1000, 1000, 7);

std::string spriteFile()
{
    // 32 * 32 pixels of four bytes, all zero at first. The loops fill columns 4 to 27 and rows 6
    // to 29, which leaves a transparent border around a block of 24 x 24.
    qvtest::SprPicture coin(4096, 0);
    for(int y = 6; y < 30; ++y)
        for(int x = 4; x < 28; ++x) {
            uint8_t* p = &coin[size_t(y * 32 + x) * 4];
            p[0] = 240;
            p[1] = 200;
            p[2] = 40;
            p[3] = 255;
        }
    qvtest::SprBuilder spr(0x5A17C0DE, true, false);
    spr.add(coin);
    return spr.bytes();
}

// One stackable 32 x 32 item type.
std::string datFile()
{
    qvtest::DatBuilder dat;
    dat.items.resize(1);
    dat.items[0].attr(ThingAttrStackable);
    // Sprite ids count from 1 here: this is the one picture that spriteFile() adds.
    dat.items[0].group().sprites = {1};
    return dat.bytes();
}

// Row by row, with 36 pixels from one cell to the next: cell 21 is in column 1, row 1, at (46,
// 46). The last one starts at 694 and so ends within the grid's 760 pixels.
Rect cellOf(int i)
{
    return Rect(10 + (i % kGridSide) * (kItemSide + 2), 10 + (i / kGridSide) * (kItemSide + 2), kItemSide, kItemSide);
}

// What the four benchmarks share. While up is false the widgets may be missing, so each benchmark
// checks it first. markers[i] belongs on squares[i].
struct Scene {
    bool up = false;
    UIWidgetPtr grid;
    std::vector<stdext::shared_object_ptr<UIItem>> items;
    stdext::shared_object_ptr<UIMinimap> minimap;
    std::vector<UIWidgetPtr> markers;
    std::vector<Position> squares;
};

// The files are read again only when another benchmark has loaded types of its own.
Scene& scene()
{
    return keptWhileTypesStay<Scene>([] {
        Scene made;
        if(!graphicsUp())
            return made;
        // The process id keeps two runs at the same time from writing into, or removing, each
        // other's folder.
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("qvbench-gamewidgets-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "items.spr", std::ios::binary) << spriteFile();
        std::ofstream(dir / "items.dat", std::ios::binary) << datFile();
        writeBlockFont(dir, "counts");
        g_resources.init(nullptr);
        g_resources.addSearchPath(dir.string());
        benchLuaUp();
        // Widgets call their scripts' fields: the classes must be there.
        g_lua.registerClass("UIWidget");
        g_lua.registerClass("UIItem", "UIWidget");
        g_lua.registerClass("UIMinimap", "UIWidget");
        g_features.setClientVersion(1098);
        g_things.init();
        // The chain stops at the first failure, and up then stays false.
        made.up = g_sprites.loadSpr("/items") && g_things.loadDat("/items") && g_fonts.importFont("/counts");
        // Done before the result is looked at, so a failed load leaves no folder behind either.
        std::filesystem::remove_all(dir);
        if(!made.up)
            return made;

        made.grid = UIWidgetPtr(new UIWidget);
        made.grid->setRect(Rect(0, 0, 760, 760));
        for(int i = 0; i < kItems; ++i) {
            const stdext::shared_object_ptr<UIItem> item(new UIItem);
            made.grid->addChild(item);
            item->setRect(cellOf(i));
            item->setFont("counts");
            // Id 100 is the first item id, the single type that datFile() writes.
            item->setItemId(100);
            // Counts run from 2 to 100 and then start over: item 98 has 100, item 99 has 2 again.
            // BM_ItemGrid_Raw repeats this formula for its texts, so change both together.
            item->setItemCount(2 + i % 99);
            made.items.push_back(item);
        }
        made.minimap = stdext::shared_object_ptr<UIMinimap>(new UIMinimap);
        made.minimap->setRect(Rect(0, 0, 400, 400));
        made.minimap->setCameraPosition(kCamera);
        for(int i = 0; i < kMarkers; ++i) {
            const UIWidgetPtr marker(new UIWidget);
            marker->setRect(Rect(0, 0, 6, 6));
            made.minimap->addChild(marker);
            // Squares lie from 960 to 1039 on both axes; marker 10 is at (1030, 1010). The pattern
            // repeats after 80 markers, so several markers share each square.
            const Position square(uint16_t(kCamera.x - 40 + (i * 7) % 80), uint16_t(kCamera.y - 40 + (i * 13) % 80), 7);
            made.minimap->centerInPosition(marker, square);
            made.markers.push_back(marker);
            made.squares.push_back(square);
        }
        // The type's and the font's textures are made on the first draw, not in a measured one.
        made.grid->draw(made.grid->getRect(), Fw::ForegroundPane);
        // Runs what the set-up has queued, so that those events do not fall into the first
        // measured iteration.
        g_dispatcher.poll();
        return made;
    });
}

void BM_ItemGrid_Ours(benchmark::State& state)
{
    // Fetched before the loop, because the first call builds the whole scene.
    Scene& s = scene();
    if(!s.up)
        return state.SkipWithError("no X display or the files did not load");
    for(auto _ : state) {
        g_painter->clear(Color::black);
        s.grid->draw(s.grid->getRect(), Fw::ForegroundPane);
        // GL may return before the drawing is done; waiting here makes the real time include it.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ItemGrid_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same textured rectangle per item, at the widget's scale, and the same count text in the same place.
void BM_ItemGrid_Raw(benchmark::State& state)
{
    Scene& s = scene();
    if(!s.up)
        return state.SkipWithError("no X display or the files did not load");
    ThingType* type = g_things.rawGetThingType(100, ThingCategoryItem);
    // Texture, source rectangle, targets and texts are all worked out before the loop, so that
    // only painter and font calls are timed.
    const TexturePtr texture = type->getTexture(0);
    const Rect source = type->composePhase(0).originRects[0];
    const float scale = kItemSide / 32.0f;
    const BitmapFontPtr font = g_fonts.getFont("counts");
    std::vector<Rect> targets, textRects;
    std::vector<std::string> counts;
    for(int i = 0; i < kItems; ++i) {
        const Rect cell = cellOf(i);
        // -32 * 1.0625 is -34, so the target starts a full cell side back from one past the cell's
        // right and bottom edges.
        const Point dest(cell.right() + 1 + int(-32 * scale), cell.bottom() + 1 + int(-32 * scale));
        // The scaled size is cut to whole pixels: a source 24 wide would give 25.5 and become 25.
        targets.emplace_back(dest.x, dest.y, int(source.width() * scale), int(source.height() * scale));
        // The right edge is pulled in by 3 pixels, and the text is aligned to the bottom right of
        // what remains.
        textRects.emplace_back(cell.topLeft(), cell.bottomRight() - Point(3, 0));
        counts.push_back(std::to_string(2 + i % 99));
    }
    const Color countColor(231, 231, 231);
    for(auto _ : state) {
        g_painter->clear(Color::black);
        for(int i = 0; i < kItems; ++i) {
            // The painter keeps its colour between calls, so it has to go back to white after the
            // previous item's text or the texture would be tinted.
            g_painter->setColor(Color::white);
            g_painter->drawTexturedRect(targets[size_t(i)], texture, source);
            g_painter->setColor(countColor);
            font->drawText(counts[size_t(i)], textRects[size_t(i)], Fw::AlignBottomRight);
        }
        // Leaves the painter white for whatever draws next, since the last text set the count
        // colour.
        g_painter->setColor(Color::white);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ItemGrid_Raw)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Each step moves the camera one square and lays the 500 markers out again; the events of their moves are run.
void BM_MinimapMarkers_Ours(benchmark::State& state)
{
    Scene& s = scene();
    if(!s.up)
        return state.SkipWithError("no X display or the files did not load");
    // Only the lowest bit is used, so the camera goes back and forth between x 1000 and 1001 and
    // never drifts away from the markers.
    int step = 0;
    for(auto _ : state) {
        // Setting the camera updates the layout.
        s.minimap->setCameraPosition(Position(uint16_t(kCamera.x + (step++ & 1)), kCamera.y, kCamera.z));
        // Run inside the loop, so the events caused by the moves are part of the cost and do not
        // pile up from one iteration to the next.
        g_dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * kMarkers);
}
BENCHMARK(BM_MinimapMarkers_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same 500 conversions by the minimap and the same rectangles set on the same widgets.
void BM_MinimapMarkers_Raw(benchmark::State& state)
{
    Scene& s = scene();
    if(!s.up)
        return state.SkipWithError("no X display or the files did not load");
    // Read once: nothing in the loop changes the minimap's own rectangle.
    const Rect screen = s.minimap->getPaddingRect();
    int step = 0;
    for(auto _ : state) {
        const Position camera(uint16_t(kCamera.x + (step++ & 1)), kCamera.y, kCamera.z);
        for(int i = 0; i < kMarkers; ++i) {
            const Point center = g_minimap.getTilePoint(s.squares[size_t(i)], screen, camera, 1.0f);
            // A side of 6 has no middle pixel: with the centre at 100 the marker covers 98 to 103.
            s.markers[size_t(i)]->setRect(Rect(center.x - 2, center.y - 2, 6, 6));
        }
        // Setting the rectangles can queue events as it does on the other side, so they are run
        // within the time here too.
        g_dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * kMarkers);
}
BENCHMARK(BM_MinimapMarkers_Raw)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
