// Creatures on the real window: a test font, sprites and creature, effect and item types, script spies, time by the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/eventdispatcher.h"
#include "graphics/bitmapfont.h"
#include "graphics/fontfiles.h"
#include "lua/luainterface.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "support/datbuilder.h"
#include "support/manualtime.h"
#include "support/sprbuilder.h"
#include "support/worldfixture.h"
#include "world/creature.h"
#include "world/monster.h"
#include "world/npc.h"
#include "world/player.h"
#include "world/sessionlink.h"
#include "world/spritemanager.h"
#include "world/thingattr.h"

namespace qvtest {

constexpr Rgba kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kGreen{0, 255, 0, 255};
constexpr Rgba kCyan{0, 255, 255, 255}, kMagenta{255, 0, 255, 255}, kBall{200, 100, 50, 255};

// The sprites: whole squares, the mask template's quadrants, halves and strips, the name-ball box.
enum Sprite : uint32_t {
    // The values follow the order of the add calls in creatureSprites, counted from 1: its first
    // picture is WhiteSprite and its seventh BallSprite. A picture added in between shifts those
    // after it, so both lists change together.
    NoSprite = 0,
    WhiteSprite = 1,
    GreenSprite = 2,
    TemplateSprite = 3,
    LeftHalfSprite = 4,
    TopStripSprite = 5,
    BottomStripSprite = 6,
    BallSprite = 7
};

// Creature types: a one-layer mount; the two-layer outfit with three addon rows, two z patterns and
// three phases; animate-always types of 1, 0 and 255 phases (the most a file gives); a plain type facing one way only.
enum Look : int {
    // A look is the place of its entry in the creatures list of creatureDat, counted from 1, so
    // the two must keep the same order.
    MountLook = 1,
    OutfitLook = 2,
    AlwaysOneLook = 3,
    AlwaysNoneLook = 4,
    AlwaysManyLook = 5,
    PlainLook = 6
};
constexpr int CreatureTypes = 6;
constexpr int InvisibleEffect = 13;
// The name ball's box in its sprite, and an item whose sprite has no image.
constexpr int BallItem = 100, BlankItem = 101;
const Rect kBallBox(4, 6, 10, 20);

// Asks paint for the colour of each pixel and packs the answers as four bytes, red first, row by
// row: 32 * 32 * 4 = 4096 bytes.
inline SprPicture paintedPicture(const std::function<Rgba(int x, int y)>& paint)
{
    SprPicture picture(4096, 0);
    for(int y = 0; y < 32; ++y) {
        for(int x = 0; x < 32; ++x) {
            const Rgba c = paint(x, y);
            // For x 5 and y 2 the pixel is number 69 and its bytes begin at 276.
            uint8_t* p = &picture[size_t(y * 32 + x) * 4];
            p[0] = uint8_t(c.r);
            p[1] = uint8_t(c.g);
            p[2] = uint8_t(c.b);
            p[3] = uint8_t(c.a);
        }
    }
    return picture;
}

// The pictures differ in colour and area, so that a drawn pixel tells which sprite, layer or
// pattern it came from.
inline std::string creatureSprites()
{
    SprBuilder spr(0x5A17C0DE, true, false);
    spr.add(paintedPicture([](int, int) { return kWhite; }));
    spr.add(paintedPicture([](int, int) { return kGreen; }));
    // Head yellow top left, body red top right, legs green bottom left, feet blue bottom right.
    spr.add(paintedPicture([](int x, int y) {
        if(y < 16)
            return x < 16 ? Rgba{255, 255, 0, 255} : Rgba{255, 0, 0, 255};
        return x < 16 ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 255, 255};
    }));
    spr.add(paintedPicture([](int x, int) { return x < 16 ? kWhite : Rgba{}; }));
    // Rows 0 to 3, and for the next picture rows 28 to 31, so the two addons do not overlap and
    // leave the body between them visible.
    spr.add(paintedPicture([](int, int y) { return y < 4 ? kCyan : Rgba{}; }));
    spr.add(paintedPicture([](int, int y) { return y >= 28 ? kMagenta : Rgba{}; }));
    spr.add(paintedPicture([](int x, int y) { return kBallBox.contains(Point(x, y)) ? kBall : Rgba{}; }));
    return spr.bytes();
}

// Builds an entry with one group whose cells come from the sprite callback. The callback is not
// told the phase, so all phases of a type show the same pictures.
inline DatEntry creatureEntry(int layers, int patternX, int patternY, int patternZ, int phases,
                              const std::function<uint32_t(int l, int x, int y, int z)>& sprite, bool animateAlways)
{
    DatEntry entry;
    if(animateAlways)
        entry.attr(ThingAttrAnimateAlways + 1);
    DatGroup& group = entry.group();
    group.layers = layers;
    group.patternX = patternX;
    group.patternY = patternY;
    group.patternZ = patternZ;
    group.phases = phases;
    // The loops below append, so whatever list the group starts with has to go first.
    group.sprites.clear();
    // The layer runs fastest and the phase slowest. With 2 layers and 4 x patterns, layer 1 of x
    // 2, y 1, z 0 in phase 0 is cell (1 * 4 + 2) * 2 + 1 = 13.
    for(int a = 0; a < phases; ++a)
        for(int z = 0; z < patternZ; ++z)
            for(int y = 0; y < patternY; ++y)
                for(int x = 0; x < patternX; ++x)
                    for(int l = 0; l < layers; ++l)
                        group.sprites.push_back(sprite(l, x, y, z));
    // A group without cells would otherwise be counted up from 1.
    if(group.sprites.empty())
        group.sprites.push_back(0);
    return entry;
}

inline std::string creatureDat()
{
    DatBuilder dat;
    DatEntry ball, blank;
    ball.group().sprites = {BallSprite};
    blank.group().sprites = {NoSprite};
    dat.items = {ball, blank};
    const auto white = [](int, int, int, int) { return uint32_t(WhiteSprite); };
    // The numbers of a call are layers, x, y and z patterns, then phases. The order of the entries
    // is that of Look.
    dat.creatures = {
        creatureEntry(
            1, 4, 1, 1, 1, [](int, int, int, int) { return uint32_t(GreenSprite); }, false),
        creatureEntry(
            2, 4, 3, 2, 3,
            [](int l, int, int y, int z) -> uint32_t {
                // Only the bare body has a colour mask: the addon rows and the second z pattern
                // answer NoSprite for layer 1.
                if(l == 1)
                    return y == 0 && z == 0 ? TemplateSprite : NoSprite;
                if(y == 1)
                    return TopStripSprite;
                if(y == 2)
                    return BottomStripSprite;
                return z == 0 ? WhiteSprite : LeftHalfSprite;
            },
            false),
        creatureEntry(1, 1, 1, 1, 1, white, true),
        creatureEntry(1, 1, 1, 1, 0, white, true),
        creatureEntry(1, 1, 1, 1, 255, white, true),
        creatureEntry(1, 1, 1, 1, 1, white, false),
    };
    dat.effects.resize(InvisibleEffect);
    for(DatEntry& effect : dat.effects)
        effect.group().sprites = {WhiteSprite};
    // An effect outfit shows the phases between the first and the last.
    dat.effects.back().group().phases = 3;
    dat.effects.back().group().sprites = {WhiteSprite, WhiteSprite, WhiteSprite};
    return dat.bytes();
}

// Base of tests that need creatures with loaded files: SetUp writes and loads them, spied makes a
// creature whose script events are noted, and calls hands the notes over.
class CreatureTest : public FontFilesTest {
protected:
    void SetUp() override
    {
        FontFilesTest::SetUp();
        g_lua.init();
        g_things.init();
        useClientVersion(1098);
        // Every glyph a solid 6 x 8 block advancing 7 pixels.
        GlyphSheet sheet(Size(8, 10), 16, 14);
        for(int c = 33; c < 256; ++c)
            sheet.glyph(c, 6, 8);
        ASSERT_TRUE(importFont("verdana-11px-rounded", sheet,
                               "glyph-size: 8 10\nheight: 8\nfixed-glyph-width: 6\nspace-width: 6\nspacing: 1 0"));
        files.write("things.spr", creatureSprites());
        ASSERT_TRUE(g_sprites.loadSpr("things"));
        files.write("things.dat", creatureDat());
        ASSERT_TRUE(g_things.loadDat("things"));
        files.write("gender.png", pngBytes(solidImage(Size(5, 6), Rgba{0, 0, 255, 255})));
        files.write("mark.png", pngBytes(solidImage(Size(4, 4), Rgba{255, 0, 0, 255})));
        registerContainerAndThingApi();
        registerCreatureApi();
        registerItemClassesApi();
        registerCreatureSubclassesApi();
        // The handlers write what they get as text, for speeds, outfits and positions the new
        // value before the old. A first position has no old one, hence the nil check. takeCalls
        // empties the list as it joins it.
        run(R"(
            calls = {}
            local function note(text) calls[#calls + 1] = text end
            local function look(o) return o.type .. '/' .. o.auxType end
            function spy(c)
              c.onHealthPercentChange = function(self, p) note('health ' .. p) end
              c.onDeath = function(self) note('death') end
              c.onSkullChange = function(self, v) note('skull ' .. v) end
              c.onShieldChange = function(self, v) note('shield ' .. v) end
              c.onEmblemChange = function(self, v) note('emblem ' .. v) end
              c.onTypeChange = function(self, v) note('type ' .. v) end
              c.onIconChange = function(self, v) note('icon ' .. v) end
              c.onSpeedChange = function(self, new, old) note('speed ' .. new .. ' ' .. old) end
              c.onBaseSpeedChange = function(self, new, old) note('base ' .. new .. ' ' .. old) end
              c.onOutfitChange = function(self, new, old) note('outfit ' .. look(new) .. ' ' .. look(old)) end
              c.onPositionChange = function(self, new, old)
                note('position ' .. new.x .. ',' .. new.y .. ',' .. new.z .. ' ' .. (old and old.x or 'nil'))
              end
            end
            function takeCalls() local out = table.concat(calls, '; ') calls = {} return out end
        )");
    }
    void TearDown() override
    {
        // Pending events may still use creatures, types or scripts, so they run before any of
        // these is taken down.
        drain();
        SessionLink::setExtendedOpcodeSender(nullptr);
        Creature::clearNameBalls();
        g_things.terminate();
        g_sprites.unload();
        g_lua.terminate();
        FontFilesTest::TearDown();
    }

    // Every pending event runs now, each rescheduling the next, not in the next test.
    void drain()
    {
        // The bound of 100 rounds ends the loop even if an event reschedules itself forever.
        for(int i = 0; i < 100 && g_dispatcher.scheduledEvents() + g_dispatcher.pendingEvents() > 0; ++i) {
            time.nextFrame(100000);
            g_dispatcher.poll();
        }
    }
    // The clock moves first, so the poll runs what has fallen due within these milliseconds. With
    // 0, only what was already due runs.
    void after(int ms)
    {
        time.nextFrame(ms);
        g_dispatcher.poll();
    }

    static void run(const std::string& code)
    {
        g_lua.loadBuffer(code, "@spies.lua");
        g_lua.protectedCall(0, 0);
    }
    // The handlers go on after construction, so what the constructor sets is not noted. The script
    // function is pushed before its argument, the order the call takes them in.
    template<class C = Creature>
    static stdext::shared_object_ptr<C> spied()
    {
        const stdext::shared_object_ptr<C> c(new C);
        g_lua.getGlobal("spy");
        g_lua.pushObject(c);
        g_lua.protectedCall(1, 0);
        return c;
    }
    // Takes the notes: a second call gives only what came after the first, and an empty text when
    // nothing did.
    static std::string calls()
    {
        g_lua.getGlobal("takeCalls");
        g_lua.protectedCall(0, 1);
        return g_lua.popString();
    }
    static Outfit creatureOutfit(int look, int addons = 0, int mount = 0)
    {
        Outfit outfit;
        outfit.setId(look);
        outfit.setAddons(addons);
        outfit.setMount(mount);
        return outfit;
    }
    static Outfit otherOutfit(ThingCategory category, int auxId)
    {
        Outfit outfit;
        outfit.setCategory(category);
        outfit.setAuxId(auxId);
        return outfit;
    }

    // A member, so the test's clock is in place before SetUp and still there for drain in
    // TearDown.
    ManualTime time;
};

} // namespace qvtest
