// Drawing 200 creatures (two-layer outfits with their masks, names and health bars), against the same textured
// rectangles, fills and texts given to the painter directly; under an X server (Xvfb), real time, glFinish.
#include "benchfont.h"
#include "benchlua.h"
#include "benchwindow.h"
#include "core/resourcemanager.h"
#include "graphics/bitmapfont.h"
#include "graphics/cachedtext.h"
#include "graphics/fontmanager.h"
#include "graphics/texture.h"
#include "image/image.h"
#include "keptscene.h"
#include "lua/luainterface.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "world/creature.h"
#include "world/gamefeatures.h"
#include "world/spritemanager.h"
#include "world/thingtypemanager.h"

#include "../tests/support/datbuilder.h"
#include "../tests/support/sprbuilder.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Ten rows of twenty, as placeOf() lays them out.
constexpr int kCreatures = 200;
constexpr int kFlags = Creature::DrawBars | Creature::DrawNames;
const Rect kScreen(0, 0, 600, 480);

// Sprite 1 a body in white, sprite 2 its mask template: head, body, legs and feet bands.
std::string spriteFile()
{
    // Each picture is 32 x 32 pixels of four bytes, 4096 in all, and starts transparent; only x 6
    // to 25 and y 4 to 31 are painted.
    qvtest::SprPicture body(4096, 0), masks(4096, 0);
    static const uint8_t bands[4][3] = {{255, 255, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for(int y = 4; y < 32; ++y) {
        for(int x = 6; x < 26; ++x) {
            uint8_t* b = &body[size_t(y * 32 + x) * 4];
            b[0] = b[1] = b[2] = b[3] = 255;
            uint8_t* m = &masks[size_t(y * 32 + x) * 4];
            // The 28 painted rows make four bands of seven: y = 10 gives 6 / 7 = 0, the head, and
            // y = 11 gives 1, the body.
            const uint8_t* band = bands[(y - 4) / 7];
            m[0] = band[0];
            m[1] = band[1];
            m[2] = band[2];
            m[3] = 255;
        }
    }
    qvtest::SprBuilder spr(0x5A17C0DE, true, false);
    // The order of the calls gives the numbers that datFile() refers to, body 1 and masks 2.
    spr.add(body);
    spr.add(masks);
    return spr.bytes();
}

std::string datFile()
{
    qvtest::DatBuilder dat;
    dat.creatures.resize(1);
    qvtest::DatGroup& group = dat.creatures[0].group();
    group.layers = 2;
    group.patternX = 4;
    // Eight entries, a body and mask pair for each of the four directions, which all look the
    // same.
    for(int x = 0; x < 4; ++x)
        group.sprites.insert(group.sprites.end(), {1, 2});
    return dat.bytes();
}

Point placeOf(int i)
{
    // The last creature, i = 199, stands at x = 8 + 19 * 29 = 559 and y = 30 + 9 * 44 = 426, so
    // its 32 pixel body still ends inside kScreen. The first row starts at y = 30 to leave room
    // for bars and names above it.
    return Point(8 + (i % 20) * 29, 30 + (i / 20) * 44);
}

struct Scene {
    // Stays false without a display or when a load fails; creatures is then empty, so both
    // benchmarks test it first.
    bool up = false;
    std::vector<CreaturePtr> creatures;
};

// The files are read again only when another benchmark has loaded types of its own.
Scene& scene()
{
    return keptWhileTypesStay<Scene>([] {
        Scene made;
        if(!graphicsUp())
            return made;
        // The process id keeps two runs at the same time out of each other's files.
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("qvbench-creatures-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        // Each stream is a temporary, closed at the end of its statement, so the files are
        // complete before they are loaded.
        std::ofstream(dir / "creatures.spr", std::ios::binary) << spriteFile();
        std::ofstream(dir / "creatures.dat", std::ios::binary) << datFile();
        writeBlockFont(dir, "verdana-11px-rounded");
        g_resources.init(nullptr);
        g_resources.addSearchPath(dir.string());
        benchLuaUp();
        // The setters call their scripts' fields: the classes must be there.
        registerContainerAndThingApi();
        registerCreatureApi();
        g_features.setClientVersion(1098);
        g_things.init();
        // The chain stops at the first load that fails, and no creatures are made then.
        made.up = g_sprites.loadSpr("/creatures") && g_things.loadDat("/creatures") &&
                  g_fonts.importFont("/verdana-11px-rounded");
        std::filesystem::remove_all(dir);
        for(int i = 0; made.up && i < kCreatures; ++i) {
            const CreaturePtr c(new Creature);
            Outfit outfit;
            outfit.setId(1);
            // Different multipliers give mixed colours: creature 20 gets head 20, body 140 % 133 =
            // 7, legs 220 % 133 = 87 and feet 260 % 133 = 127.
            outfit.setHead(i % 133);
            outfit.setBody((i * 7) % 133);
            outfit.setLegs((i * 11) % 133);
            outfit.setFeet((i * 13) % 133);
            c->setOutfit(outfit);
            c->setDirection(Qvc::Direction(i % 4));
            c->setName("Creature " + std::to_string(i));
            // Covers every percentage from 0 to 100, so the bars differ in width.
            c->setHealthPercent(uint8_t(i % 101));
            made.creatures.push_back(c);
        }
        // The type's and the font's textures are made on the first draw, not in a measured one.
        for(int i = 0; made.up && i < kCreatures; ++i) {
            made.creatures[size_t(i)]->draw(placeOf(i), 1.0f, true);
            made.creatures[size_t(i)]->drawNameAndBars(placeOf(i), false, kScreen, kFlags);
        }
        return made;
    });
}

void BM_CreatureDraw_Ours(benchmark::State& state)
{
    Scene& s = scene();
    if(!s.up)
        return state.SkipWithError("no X display or the files did not load");
    for(auto _ : state) {
        g_painter->clear(Color::black);
        for(int i = 0; i < kCreatures; ++i) {
            const Point p = placeOf(i);
            s.creatures[size_t(i)]->draw(p, 1.0f, true);
            // The middle of the 32 pixel body and six pixels above it; the raw side works from the
            // same point.
            s.creatures[size_t(i)]->drawNameAndBars(Point(p.x + 16, p.y - 6), false, kScreen, kFlags);
        }
        // Waits for the drawing to be carried out, or part of its cost would fall outside the pass
        // that asked for it.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kCreatures);
}
// Wall time, because rasteriser threads do work that this thread's CPU time would not show.
BENCHMARK(BM_CreatureDraw_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);

// What each creature's drawing comes to: the body and its four masks, the bar's two fills and the name.
struct RawCreature {
    // Filled before the timed loop. The three mask arrays share one index, in the order head,
    // body, legs, feet.
    Rect body;
    Rect bodySource;
    Rect masks[4];
    Rect maskSources[4];
    Color maskColors[4];
    Rect frame, health;
    Color fill;
    Rect text;
    std::unique_ptr<CachedText> name;
};

void BM_CreatureDraw_Raw(benchmark::State& state)
{
    Scene& s = scene();
    if(!s.up)
        return state.SkipWithError("no X display or the files did not load");
    ThingType* type = g_things.rawGetThingType(1, ThingCategoryCreature);
    const TexturePtr texture = type->getTexture(0);
    const ThingType::PhasePicture picture = type->composePhase(0);
    std::vector<RawCreature> raw(kCreatures);
    for(int i = 0; i < kCreatures; ++i) {
        const Creature& c = *s.creatures[size_t(i)];
        RawCreature& r = raw[size_t(i)];
        const Point p = placeOf(i);
        // The target takes its size from the source rectangle, so nothing is scaled, like the
        // scale of 1.0f on the other side.
        const auto placed = [&](int layer) {
            const int index = type->getTextureIndex(layer, c.getDirection(), 0, 0);
            const Point& offset = picture.offsets[size_t(index)];
            const Rect& source = picture.frameRects[size_t(index)];
            return std::pair(Rect(p.x + offset.x, p.y + offset.y, source.width(), source.height()), source);
        };
        std::tie(r.body, r.bodySource) = placed(0);
        const Outfit& outfit = c.getOutfit();
        const Color colors[4] = {outfit.getHeadColor(), outfit.getBodyColor(), outfit.getLegsColor(),
                                 outfit.getFeetColor()};
        // The type has two layers in its file, but its texture is asked for layer 0, the body, and
        // 1 to 4, one mask for each band. The head's mask is the last of them, so the numbers do
        // not follow the order of colors.
        const int maskLayers[4] = {4, 1, 2, 3};
        for(int m = 0; m < 4; ++m) {
            std::tie(r.masks[m], r.maskSources[m]) = placed(maskLayers[m]);
            r.maskColors[m] = colors[m];
        }
        const Point top(p.x + 16, p.y - 6);
        // For creature 0, top is (24, 24) and the frame starts at int(10.5) = 10. The health fill
        // sits one pixel inside it, at most 27 - 2 = 25 wide; at 50 percent it is int(12.5) = 12.
        r.frame = Rect(int(top.x - 13.5), top.y, 27, 4);
        r.health = Rect(r.frame.left() + 1, r.frame.top() + 1, int(c.getHealthPercent() / 100.0 * 25), 2);
        r.fill = c.getInformationColor();
        r.name = std::make_unique<CachedText>();
        r.name->setFont(g_fonts.getFont("verdana-11px-rounded"));
        r.name->setText(c.getName());
        r.name->update();
        const Size size = r.name->getTextSize();
        // Centred over the bar. In the first column the middle is x = 24, so a name of ten 6 pixel
        // glyphs would start left of the screen; bind() brings it inside.
        r.text = Rect(int(top.x - size.width() * 0.5), top.y - 12, size.width(), size.height());
        r.text.bind(kScreen);
    }
    for(auto _ : state) {
        g_painter->clear(Color::black);
        for(RawCreature& r : raw) {
            // The creature before left its own fill colour set, which would tint this body.
            g_painter->setColor(Color::white);
            g_painter->drawTexturedRect(r.body, texture, r.bodySource);
            // Each mask multiplies its colour into the body already drawn, so the body must come
            // first. Normal mode has to return before the bars, or they would blend with what lies
            // beneath.
            g_painter->setCompositionMode(Painter::CompositionMultiply);
            for(int m = 0; m < 4; ++m) {
                g_painter->setColor(r.maskColors[m]);
                g_painter->drawTexturedRect(r.masks[m], texture, r.maskSources[m]);
            }
            g_painter->setCompositionMode(Painter::CompositionNormal);
            g_painter->setColor(Color::black);
            g_painter->fillRect(r.frame);
            g_painter->setColor(r.fill);
            g_painter->fillRect(r.health);
            r.name->draw(r.text);
        }
        // Leaves the painter white for whatever draws next, not in the last creature's colour.
        g_painter->setColor(Color::white);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kCreatures);
}
BENCHMARK(BM_CreatureDraw_Raw)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
