// The game protocol's records and map messages fed straight from bytes, over a small data file and real scripts.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/mapapi.h"
#include "scriptapi/networkapi.h"
#include "scriptapi/protocolgameapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "support/bytewriter.h"
#include "support/gamesession.h"
#include "support/thingsfixture.h"
#include "world/creature.h"
#include "world/item.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/monster.h"
#include "world/npc.h"
#include "world/player.h"

namespace qvtest {

// Client ids of the data file's item types.
enum RecordItem : int {
    GroundItem = 100,
    PlainItem,
    StackableItem,
    FluidItem,
    SplashItem,
    AnimatedItem, // two phases
    FirstFreeItemId
};
// Creature look types 1 to 3, effects 1 to 3, missiles 1 and 2.
constexpr int kLookTypes = 3, kEffects = 3, kMissiles = 2;

inline DatBuilder recordsDat()
{
    DatBuilder dat;
    dat.items = {entryWith({0}),  entryWith({}),   entryWith({5}),
                 entryWith({10}), entryWith({11}), entryWith({}, 1, 1, 1, 2)};
    dat.creatures.assign(kLookTypes, entryWith({}));
    dat.effects.assign(kEffects, entryWith({}));
    dat.missiles.assign(kMissiles, entryWith({}));
    return dat;
}

// Bytes of the wire: little-endian, strings with a u16 length.
struct Wire : ByteWriter {
    Wire& u8(unsigned v)
    {
        ByteWriter::u8(v);
        return *this;
    }
    Wire& u16(unsigned v)
    {
        ByteWriter::u16(v);
        return *this;
    }
    Wire& u32(uint32_t v)
    {
        ByteWriter::u32(v);
        return *this;
    }
    Wire& str(const std::string& s)
    {
        ByteWriter::str(s);
        return *this;
    }
    Wire& pos(int x, int y, int z) { return u16(unsigned(x)).u16(unsigned(y)).u8(unsigned(z)); }
};

// An item record of the type as the current features lay it out: the id, the mark byte from 1000, and a count
// byte only when given.
inline std::string itemRecord(int id, int count = -1)
{
    Wire w;
    w.u16(unsigned(id));
    if(g_game.getFeature(Qvc::GameCreatureMarks))
        w.u8(0);
    if(count >= 0)
        w.u8(unsigned(count));
    return w.bytes;
}

// The errors logged while f runs, each cut before its location and traceback. Creature names look for
// their font, which these tests do not load, and every fed message ends at its FF: those lines are left out.
template<class F>
std::vector<std::string> errorTexts(F&& f)
{
    std::vector<std::string> texts;
    for(const std::string& text : errorsDuring(std::forward<F>(f)))
        if(text.rfind("font '", 0) != 0 && text.find("last opcode is 255, prev opcode is") == std::string::npos)
            texts.push_back(text.substr(0, text.find('\n')));
    return texts;
}

// On the session fixture with a protocol of its own at 1098 (no connection, no local player).
class RecordsTest : public GameSessionTest {
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        ASSERT_TRUE(loadDat(recordsDat()));
        registerTileApi();
        bareProtocol(1098);
        run(R"(
            noted = {}
            local function note(text) noted[#noted + 1] = text end
            function spy(c)
              c.onHealthPercentChange = function(self, p) note('health ' .. p) end
              c.onSkullChange = function(self, v) note('skull ' .. v) end
              c.onShieldChange = function(self, v) note('shield ' .. v) end
              c.onEmblemChange = function(self, v) note('emblem ' .. v) end
              c.onTypeChange = function(self, v) note('type ' .. v) end
              c.onIconChange = function(self, v) note('icon ' .. v) end
              c.onSpeedChange = function(self, new, old) note('speed ' .. new) end
              c.onBaseSpeedChange = function(self, new, old) note('base ' .. new) end
              c.onOutfitChange = function(self, new, old) note('outfit ' .. new.type) end
              c.onWalk = function(self, old, new) note('walk ' .. new.x .. ',' .. new.y) end
            end
            function takeNoted() local out = table.concat(noted, '; ') noted = {} return out end
        )");
    }
    void TearDown() override
    {
        g_map.clean();
        g_minimap.clean();
        g_map.resetAwareRange();
        g_map.setCentralPosition(Position());
        // Every pending event runs now (the cleaning's disappearances too), not in the next test.
        for(int i = 0; i < 100 && g_dispatcher.scheduledEvents() + g_dispatcher.pendingEvents() > 0; ++i) {
            time.nextFrame(100000);
            g_dispatcher.poll();
        }
        GameSessionTest::TearDown();
    }

    bool loadDat(const DatBuilder& dat)
    {
        write("things.dat", dat.bytes());
        return g_things.loadDat("things.dat");
    }

    // The message's bytes, opcode first, parsed by the protocol's read loop with an FF after them:
    // the loop must come to the FF exactly, which it does not know.
    void parse(int opcode, const std::string& bytes)
    {
        markLog();
        protocol->parseMessage(message(std::string(1, char(opcode)) + bytes));
        EXPECT_EQ(loggedWith(endLineAfter(opcode)), 1) << "the message did not end at its FF";
    }
    // The loop's line for a message that failed inside the opcode.
    std::string failure(int opcode, const std::string& bytes)
    {
        g_logger.clearHistory();
        protocol->parseMessage(message(std::string(1, char(opcode)) + bytes));
        for(const LoggedLine& line : logHistory())
            if(line.message.find("ProtocolGame parse message exception") != std::string::npos)
                return line.message.substr(line.message.find("ProtocolGame"));
        return std::string();
    }

    static std::string noted()
    {
        g_lua.getGlobal("takeNoted");
        g_lua.protectedCall(0, 1);
        return g_lua.popString();
    }
    // A creature on the map at the position, known by its id, its callbacks noted.
    template<class C = Monster>
    static stdext::shared_object_ptr<C> spiedCreature(uint32_t id, const Position& position)
    {
        const stdext::shared_object_ptr<C> c(new C);
        c->setId(id);
        g_map.addCreature(c);
        g_map.addThing(c, position, -1);
        g_lua.getGlobal("spy");
        g_lua.pushObject(c);
        g_lua.protectedCall(1, 0);
        return c;
    }

    // A message of these bytes and a final FF, which the reader must leave alone.
    static InputMessagePtr message(const std::string& bytes)
    {
        const InputMessagePtr msg(new InputMessage);
        msg->setBuffer(bytes + "\xFF");
        return msg;
    }
    // Runs read on the message and checks that it stopped exactly before the final FF.
    template<class F>
    static auto readAll(const std::string& bytes, F&& read)
    {
        const InputMessagePtr msg = message(bytes);
        auto result = read(msg);
        EXPECT_EQ(msg->getUnreadSize(), 1) << "the reader left the record's end";
        if(msg->getUnreadSize() > 0) {
            EXPECT_EQ(msg->peekU8(), 0xFF);
        }
        return result;
    }
    // The callbacks since the last take, without the version changes and the game start that feeding a
    // bare protocol brings.
    std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        for(const std::string& call : takeCalls())
            if(call.rfind("onClientVersionChange", 0) != 0 && call.rfind("onProtocolVersionChange", 0) != 0 &&
               call != "onGameStart()")
                out.push_back(call);
        return out;
    }
    // Each number a feature: on when positive, off when negative.
    static void features(std::initializer_list<int> list)
    {
        for(int f : list)
            g_game.setFeature(static_cast<Qvc::GameFeature>(f < 0 ? -f : f), f > 0);
    }
    // The text a reader throws, "" when it throws nothing.
    template<class F>
    static std::string thrown(const std::string& bytes, F&& read)
    {
        const InputMessagePtr msg = message(bytes);
        try {
            read(msg);
        } catch(const stdext::exception& e) {
            return e.what();
        }
        return std::string();
    }
};

} // namespace qvtest
