// One frame of the map view (15 x 11 at tile 32, floors 5 to 7 with roofs, 30 creatures with names and bars), against
// the same sprites at the same points listed once, one coordinate buffer per texture, drawn into a frame buffer of
// the same size with the same copy, names and bars; under an X server (Xvfb), real time, glFinish.
#include "benchfont.h"
#include "benchlua.h"
#include "benchwindow.h"
#include "core/eventdispatcher.h"
#include "core/resourcemanager.h"
#include "graphics/bitmapfont.h"
#include "graphics/cachedtext.h"
#include "graphics/coordinatebuffer.h"
#include "graphics/fontmanager.h"
#include "graphics/framebuffer.h"
#include "graphics/texture.h"
#include "image/image.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/mapapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "world/creature.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/minimap.h"
#include "world/spritemanager.h"
#include "world/thingattr.h"
#include "world/thingtypemanager.h"
#include "world/tile.h"

#include "../tests/support/datbuilder.h"
#include "../tests/support/sprbuilder.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCreatures = 30;
constexpr int kGrounds = 4;
// Client ids: the grounds from 100, then the border, the loose item and the roof.
constexpr int kBorder = 100 + kGrounds, kItem = kBorder + 1, kRoof = kItem + 1;
const Position kCamera(1000, 1000, 7);
const Rect kDest(8, 8, 480, 352);
constexpr char kFont[] = "verdana-11px-rounded";

// 32 x 32 sprites: a filled rectangle of one colour, transparent around it.
qvtest::SprPicture block(int left, int top, int right, int bottom, uint8_t r, uint8_t g, uint8_t b)
{
    qvtest::SprPicture picture(4096, 0);
    for(int y = top; y < bottom; ++y)
        for(int x = left; x < right; ++x) {
            uint8_t* p = &picture[size_t(y * 32 + x) * 4];
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    return picture;
}

// Sprites 1 to 4 the grounds, 5 the border, 6 the item, 7 the roof, 8 to 11 the creature's four directions.
std::string spriteFile()
{
    qvtest::SprBuilder spr(0x5A17C0DE, true, false);
    for(int i = 0; i < kGrounds; ++i)
        spr.add(block(0, 0, 32, 32, uint8_t(40 + 30 * i), 140, 60));
    spr.add(block(0, 0, 32, 6, 110, 90, 60));
    spr.add(block(10, 10, 22, 22, 200, 200, 40));
    spr.add(block(0, 0, 32, 32, 140, 60, 50));
    for(int d = 0; d < 4; ++d)
        spr.add(block(8, 2, 24, 30, uint8_t(60 * d), 90, 200));
    return spr.bytes();
}

std::string datFile()
{
    qvtest::DatBuilder dat;
    const auto add = [&](std::initializer_list<int> attrs, uint32_t sprite) {
        qvtest::DatEntry entry;
        for(int attr : attrs)
            entry.attr(attr, attr == ThingAttrGround ? qvtest::u16Bytes(100) : std::string());
        entry.group().sprites = {sprite};
        dat.items.push_back(entry);
    };
    for(uint32_t i = 0; i < kGrounds; ++i)
        add({ThingAttrGround}, 1 + i);
    add({ThingAttrGroundBorder}, 5);
    add({}, 6);
    add({ThingAttrGround}, 7);
    dat.creatures.resize(1);
    qvtest::DatGroup& group = dat.creatures[0].group();
    group.patternX = 4;
    group.sprites = {8, 9, 10, 11};
    return dat.bytes();
}

// The upper floors leave a gap every few squares, so the floors below show through.
bool roofGap(int x, int y)
{
    return (x + 2 * y) % 5 == 0 || (x * 3 + y) % 7 == 0;
}

// The map, the view and the creatures, made for one run and emptied after it: other files load types of their own.
struct Scene {
    Scene()
    {
        if(!graphicsUp())
            return;
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("qvbench-mapview-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "mapview.spr", std::ios::binary) << spriteFile();
        std::ofstream(dir / "mapview.dat", std::ios::binary) << datFile();
        writeBlockFont(dir, kFont);
        // Another benchmark may have terminated the file system since the last scene; a running one stays as it is.
        g_resources.init(nullptr);
        g_resources.addSearchPath(dir.string());
        benchLuaUp();
        // Creatures and tiles tell their scripts of changes: the classes must be there.
        registerContainerAndThingApi();
        registerCreatureApi();
        registerCreatureSubclassesApi();
        registerTileApi();
        g_features.setClientVersion(1098);
        g_things.init();
        // The font is imported again: another benchmark may have put its own under the creatures' name.
        up = g_sprites.loadSpr("/mapview") && g_things.loadDat("/mapview") &&
             g_fonts.importFont(std::string("/") + kFont);
        g_resources.removeSearchPath(dir.string());
        std::filesystem::remove_all(dir);
        if(!up)
            return;

        g_map.init();
        for(int z = 5; z <= 7; ++z)
            for(int y = -9; y <= 9; ++y)
                for(int x = -11; x <= 11; ++x) {
                    if(z < 7 && roofGap(x, y))
                        continue;
                    // A floor above lies one square up-left on screen: its squares sit one further down-right.
                    const int lift = 7 - z;
                    const Position pos(uint16_t(kCamera.x + x + lift), uint16_t(kCamera.y + y + lift), uint8_t(z));
                    const int ground = z < 7 ? kRoof : 100 + ((x + y) % kGrounds + kGrounds) % kGrounds;
                    g_map.addThing(Item::create(ground), pos);
                    g_map.addThing(Item::create(kBorder), pos);
                    g_map.addThing(Item::create(kItem), pos);
                }
        for(int i = 0; i < kCreatures; ++i) {
            const CreaturePtr c(new Creature);
            Outfit outfit;
            outfit.setId(1);
            c->setOutfit(outfit);
            c->setDirection(Qvc::Direction(i % 4));
            c->setName("Creature " + std::to_string(i));
            c->setHealthPercent(uint8_t(20 + i * 80 / kCreatures));
            g_map.addThing(c, Position(uint16_t(kCamera.x - 6 + (i % 6) * 2), uint16_t(kCamera.y - 4 + i / 6 * 2), 7));
            creatures.push_back(c);
        }
        view = MapViewPtr(new MapView);
        view->setCameraPosition(kCamera);
        view->lockVisibleFloor(5);
        view->fitToSize(kDest.size());
        // The rebuild and the types' and the font's textures are made here, not in a measured frame.
        view->draw(kDest);
        glFinish();
        g_dispatcher.poll();
    }
    ~Scene()
    {
        view = nullptr;
        creatures.clear();
        g_map.clean();
        g_minimap.clean();
        g_dispatcher.poll();
        g_things.terminate();
        g_sprites.unload();
    }

    bool up = false;
    MapViewPtr view;
    std::vector<CreaturePtr> creatures;
};

void BM_MapViewFrame_Ours(benchmark::State& state)
{
    Scene s;
    if(!s.up)
        return state.SkipWithError("no X display or the files did not load");
    for(auto _ : state) {
        g_painter->clear(Color::black);
        s.view->draw(kDest);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.view->getVisibleTiles().size()));
}
BENCHMARK(BM_MapViewFrame_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);

// What one creature's name and bars come to: the frame, the health fill and the name, each in its colour.
struct RawLabel {
    Rect frame, health, text;
    Color fill;
    std::unique_ptr<CachedText> name;
};

// The sprites gathered per texture, each placed as ThingType::draw places it at scale 1.
struct RawSprites {
    void add(ThingType* type, const Point& dest, int xPattern)
    {
        auto found = pictures.find(type);
        if(found == pictures.end())
            found = pictures.emplace(type, type->composePhase(0)).first;
        const ThingType::PhasePicture& picture = found->second;
        const int index = type->getTextureIndex(0, xPattern, 0, 0);
        const Point& offset = picture.offsets[size_t(index)];
        const Rect& source = picture.frameRects[size_t(index)];
        const Point& displacement = type->getDisplacement();
        const Rect target(dest.x + offset.x - (type->getSize().width() - 1) * 32 - displacement.x,
                          dest.y + offset.y - (type->getSize().height() - 1) * 32 - displacement.y, source.width(),
                          source.height());
        const TexturePtr& texture = type->getTexture(0);
        auto slot = slots.find(texture.get());
        if(slot == slots.end()) {
            slot = slots.emplace(texture.get(), buffers.size()).first;
            buffers.emplace_back(texture, std::make_unique<CoordinateBuffer>());
        }
        buffers[slot->second].second->addRect(target, source);
    }

    std::map<ThingType*, ThingType::PhasePicture> pictures;
    std::map<Texture*, size_t> slots;
    // In the order each texture is first drawn.
    std::vector<std::pair<TexturePtr, std::unique_ptr<CoordinateBuffer>>> buffers;
};

void BM_MapViewFrame_Raw(benchmark::State& state)
{
    Scene s;
    if(!s.up)
        return state.SkipWithError("no X display or the files did not load");
    MapView& view = *s.view;
    const Size bufferSize = view.getDrawDimension() * view.getTileSize();
    const Rect source = view.frameBufferSource(kDest.size());

    // The sprites of the tiles the view draws, at its points, gathered per texture once.
    RawSprites sprites;
    for(const TilePtr& tile : view.getVisibleTiles()) {
        const Point p = view.tileToFrameBufferPoint(tile->getPosition(), kCamera);
        for(const ThingPtr& thing : tile->getThings()) {
            if(thing->isCreature())
                sprites.add(g_things.rawGetThingType(1, ThingCategoryCreature), p,
                            int(static_cast<Creature*>(thing.get())->getDirection()));
            else
                sprites.add(thing->rawGetThingType(), p, 0);
        }
    }

    // Names and bars where the view puts them.
    const float horizontal = float(kDest.width()) / source.width(), vertical = float(kDest.height()) / source.height();
    std::vector<RawLabel> labels;
    for(const CreaturePtr& c : view.getVisibleCreatures()) {
        const Point tile = view.tileToFrameBufferPoint(c->getPosition(), kCamera);
        const Point top(int((16 + tile.x - source.left()) * horizontal) + kDest.left(),
                        int((-2 + tile.y - source.top()) * vertical) + kDest.top());
        RawLabel label;
        label.frame = Rect(int(top.x - 13.5), top.y, 27, 4);
        label.health = Rect(label.frame.left() + 1, label.frame.top() + 1, int(c->getHealthPercent() / 100.0 * 25), 2);
        label.fill = c->getInformationColor();
        label.name = std::make_unique<CachedText>();
        label.name->setFont(g_fonts.getFont(kFont));
        label.name->setText(c->getName());
        label.name->update();
        const Size size = label.name->getTextSize();
        label.text = Rect(int(top.x - size.width() * 0.5), top.y - 12, size.width(), size.height());
        label.text.bind(kDest);
        labels.push_back(std::move(label));
    }

    int rects = 0;
    for(const auto& entry : sprites.buffers)
        rects += entry.second->getVertexCount() / 6;
    state.counters["sprites"] = rects;

    FrameBufferPtr frameBuffer(new FrameBuffer);
    frameBuffer->resize(bufferSize);
    for(auto _ : state) {
        g_painter->clear(Color::black);
        frameBuffer->bind();
        g_painter->setColor(Color::black);
        g_painter->fillRect(Rect(Point(0, 0), bufferSize));
        g_painter->setColor(Color::white);
        for(auto& [texture, buffer] : sprites.buffers)
            g_painter->drawTexturedCoordinates(*buffer, texture.get());
        frameBuffer->release();

        glDisable(GL_BLEND);
        frameBuffer->draw(kDest, source);
        glEnable(GL_BLEND);

        for(RawLabel& label : labels) {
            g_painter->setColor(Color::black);
            g_painter->fillRect(label.frame);
            g_painter->setColor(label.fill);
            g_painter->fillRect(label.health);
            label.name->draw(label.text);
        }
        g_painter->setColor(Color::white);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(view.getVisibleTiles().size()));
}
BENCHMARK(BM_MapViewFrame_Raw)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
