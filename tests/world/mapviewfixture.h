// Map views on the real window: solid sprites, one ground per colour, items, roofs and a lamp, and g_map emptied.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventdispatcher.h"
#include "graphics/painter.h"
#include "lua/luainterface.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/mapapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "support/datbuilder.h"
#include "support/graphicsfixture.h"
#include "support/sprbuilder.h"
#include "support/thingsfixture.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/minimap.h"
#include "world/shadermanager.h"
#include "world/spritemanager.h"
#include "world/thingtypemanager.h"

namespace qvtest {

constexpr Rgba kMapColors[] = {{255, 0, 0, 255},     {0, 255, 0, 255},   {0, 0, 255, 255},
                               {255, 255, 0, 255},   {0, 255, 255, 255}, {255, 0, 255, 255},
                               {128, 128, 128, 255}, {255, 128, 0, 255}, {255, 255, 255, 255}};
constexpr Rgba kMapBlack{0, 0, 0, 255};

// Client ids: grounds 100 to 108 in the colours above, then the others.
enum ViewItem : int {
    FirstGround = 100,
    WhiteGround = 108,
    BlueItem, // a loose item in blue
    Roof,     // full ground, opaque: hides what lies under it
    Lamp,     // a white item giving light 8 in white
    ItemTypes = Lamp - FirstGround + 1
};

inline std::string viewSprites()
{
    SprBuilder spr(0x5A17C0DE, true, false);
    for(Rgba c : kMapColors) {
        SprPicture picture(4096, 255);
        for(size_t i = 0; i < picture.size(); i += 4) {
            picture[i] = uint8_t(c.r);
            picture[i + 1] = uint8_t(c.g);
            picture[i + 2] = uint8_t(c.b);
        }
        spr.add(picture);
    }
    return spr.bytes();
}

inline DatBuilder viewDat()
{
    DatBuilder dat;
    auto add = [&](std::initializer_list<std::pair<int, std::string>> attrs, uint32_t sprite) {
        DatEntry entry;
        for(const auto& [attr, value] : attrs)
            entry.attr(codeOf(attr), value);
        entry.group().sprites = {sprite};
        dat.items.push_back(entry);
    };
    for(uint32_t sprite = 1; sprite <= 9; ++sprite)
        add({{0, u16Bytes(100)}}, sprite);
    add({}, 3);
    add({{0, u16Bytes(100)}, {30, ""}}, 2);
    add({{21, u16Bytes(8) + u16Bytes(215)}}, 9);
    dat.effects.resize(13, DatEntry());
    return dat;
}

// The colour seen: the copy leaves the frame buffer's alpha, which nothing reads, on the window.
inline bool rgbNear(const Rgba& a, const Rgba& b, int tolerance)
{
    return near(Rgba{a.r, a.g, a.b, 0}, Rgba{b.r, b.g, b.b, 0}, tolerance);
}

class MapViewTest : public TextureFilesTest {
protected:
    void SetUp() override
    {
        TextureFilesTest::SetUp();
        g_lua.init();
        registerContainerAndThingApi();
        registerCreatureApi();
        registerCreatureSubclassesApi();
        registerTileApi();
        g_things.init();
        useClientVersion(1098);
        writeFile(files.path / "things.spr", viewSprites());
        ASSERT_TRUE(g_sprites.loadSpr("things"));
        writeFile(files.path / "things.dat", viewDat().bytes());
        ASSERT_TRUE(g_things.loadDat("things"));
        g_map.init();
        g_map.setLight(Light{255, 215});
    }
    void TearDown() override
    {
        for(int i = 0; i < 100 && g_dispatcher.scheduledEvents() + g_dispatcher.pendingEvents() > 0; ++i)
            g_dispatcher.poll();
        g_map.clean();
        g_minimap.clean();
        g_map.setCentralPosition(Position());
        g_dispatcher.poll();
        g_shaders.terminate();
        g_things.terminate();
        g_sprites.unload();
        g_lua.terminate();
        TextureFilesTest::TearDown();
    }

    static TilePtr tileWith(const Position& pos, std::initializer_list<int> ids)
    {
        const TilePtr& tile = g_map.getOrCreateTile(pos);
        for(int id : ids)
            tile->addThing(Item::create(id), int(tile->getThings().size()));
        return tile;
    }
    // Each case on both painters, on black, the painter white; types and shaders made again per engine.
    template<class F>
    void onBothPainters(F&& f)
    {
        for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
            SCOPED_TRACE(testing::Message() << "engine " << engine);
            ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
            ASSERT_TRUE(g_things.loadDat("things"));
            g_shaders.terminate();
            g_shaders.init();
            clearTo(kMapBlack);
            g_painter->setColor(Color::white);
            g_painter->setOpacity(1.0f);
            f();
        }
    }
};

} // namespace qvtest
