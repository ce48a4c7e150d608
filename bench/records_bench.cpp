// A full map description and a run of short creature updates through the game protocol, against plain reads.
#include "benchfiles.h"
#include "benchlua.h"
#include "benchmessages.h"
#include "core/eventdispatcher.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/localplayerapi.h"
#include "scriptapi/networkapi.h"
#include "scriptapi/protocolgameapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/map.h"
#include "world/monster.h"
#include "world/thingtypemanager.h"

#include "../tests/support/bytewriter.h"
#include "../tests/support/datbuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Client ids 100 a ground, 101 a plain item; one creature look type.
constexpr int kGround = 100, kPlain = 101;
// 26 columns, 14 rows and 8 floors make 2912 tiles. rawMap walks the same three numbers, so they
// must change together.
constexpr int kTiles = 26 * 14 * 8;
// The creature on tile i has the id kFirstCreature + i / 4, which gives 728 consecutive ids.
constexpr uint32_t kFirstCreature = 0x40000000;
// The updates touch only the first 100 of the 728 creatures, so each id they name is one that
// World has registered.
constexpr int kUpdateCreatures = 100, kUpdates = 10000;

std::string datBytes()
{
    // Entry 0 of the items is client id 100, so the two entries cover kGround and kPlain.
    qvtest::DatBuilder dat;
    dat.items.resize(2);
    dat.items[0].attr(0, qvtest::u16Bytes(100));
    dat.creatures.resize(1);
    return dat.bytes();
}

// Known-creature body at 1098: look type 1 in four colours, no mount, light, speed, skull, shield,
// type, icon, mark, helpers, passable.
void creatureBody(qvtest::ByteWriter& b, int i)
{
    // These writes add up to 23 bytes, in the order in which rawCreature reads them after the id.
    // A field added or resized here shifts everything that follows in the message.
    b.u8(100 - i % 50), b.u8(i % 4);
    b.u16(1), b.u8(i % 133), b.u8(2), b.u8(3), b.u8(4), b.u8(0), b.u16(0);
    b.u8(0), b.u8(215), b.u16(200 + i % 100), b.u8(0), b.u8(0);
    b.u8(1), b.u8(0), b.u8(0xFF), b.u16(0), b.u8(0);
}

// The full map of the centre (100, 100, 7) at 1098: every tile its environment value and a ground;
// every fourth also a plain item and a known creature.
std::string mapMessage()
{
    qvtest::ByteWriter b;
    b.u8(0x64), b.u16(100), b.u16(100), b.u8(7);
    // Tiles carry no coordinates; their place follows from the order alone, which in rawMap is
    // floor 7 down to 0, then column, then row.
    for(int i = 0; i < kTiles; ++i) {
        b.u16(0), b.u16(kGround), b.u8(0);
        // With the six bytes of the header, seven for each tile and 32 more for every fourth, the
        // message comes to 43686 bytes.
        if(i % 4 == 0) {
            b.u16(kPlain), b.u8(0);
            // 0x62 stands where an item id would and announces a creature; tile 8, for example,
            // carries creature number 2.
            b.u16(0x62), b.u32(kFirstCreature + uint32_t(i / 4));
            creatureBody(b, i);
        }
        // A value of 0xFF00 or more ends the tile in place of another id.
        b.u16(0xFF00);
    }
    return b.bytes;
}

// Health, speed and outfit updates in turn over the first hundred creatures, cut into messages that fit.
std::vector<std::string> updateMessages()
{
    // Starts with one empty message so that back() is valid for the first update.
    std::vector<std::string> messages(1);
    for(int i = 0; i < kUpdates; ++i) {
        qvtest::ByteWriter b;
        const uint32_t id = kFirstCreature + uint32_t(i % kUpdateCreatures);
        // 3 does not divide 100, so a creature meets each kind in turn: creature 0 gets health at
        // i = 0, speed at 100 and an outfit at 200.
        switch(i % 3) {
        case 0:
            b.u8(0x8C), b.u32(id), b.u8(i % 101);
            break;
        case 1:
            b.u8(0x8F), b.u32(id), b.u16(220), b.u16(200 + i % 100);
            break;
        default:
            b.u8(0x8E), b.u32(id), b.u16(1), b.u8(i % 133), b.u8(2), b.u8(3), b.u8(4), b.u8(0), b.u16(0);
            break;
        }
        // The cut falls between updates, never inside one, so each message starts with an opcode.
        // Updates of 6, 9 and 14 bytes total 96663 bytes, which makes two messages.
        if(messages.back().size() + b.bytes.size() > 60000)
            messages.emplace_back();
        messages.back() += b.bytes;
    }
    return messages;
}

// The world for one benchmark: the data file, 1098, the map with its known creatures.
class World {
public:
    World()
    {
        m_files.write("records.dat", datBytes());
        benchLuaUp();
        // The read loop and the creatures' setters look for their scripts' fields: the classes must be
        // declared, once for the binary's state.
        if(!benchDeclared("ProtocolGame")) {
            registerNetworkClasses();
            registerProtocolGameApi();
        }
        if(!benchDeclared("Monster")) {
            registerContainerAndThingApi();
            registerCreatureApi();
            registerCreatureSubclassesApi();
        }
        // A session run before leaves g_game a local player, which the map's records may hand out.
        if(!benchDeclared("LocalPlayer"))
            registerLocalPlayerApi();
        g_features.setClientVersion(0);
        g_features.setClientVersion(1098);
        g_things.init();
        m_loaded = g_things.loadDat("/records.dat");
        g_map.init();
        // The map message describes its creatures as known, by id and without a name, so all 728
        // must be registered beforehand; rawCreature drops a creature it cannot find.
        for(int i = 0; i < kTiles / 4; ++i) {
            const MonsterPtr monster(new Monster);
            monster->setId(kFirstCreature + uint32_t(i));
            g_map.addCreature(monster);
        }
    }
    ~World()
    {
        // The map and the dispatcher are shared by all benchmarks in the process. The map is
        // emptied and the dispatcher polled while the thing types are still loaded, and the centre
        // and aware range are put back for the next World.
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_map.resetAwareRange();
        g_dispatcher.poll();
        g_things.terminate();
    }
    bool loaded() const { return m_loaded; }

private:
    BenchFiles m_files{"qvbench-records"};
    // The constructor finishes even when the data file fails to load, so each benchmark must ask
    // loaded() before it goes on.
    bool m_loaded = false;
};

// Plain little-endian reads from a pointer.
struct Reader {
    // Not owned and not checked against an end: the bytes must outlive the reader, and the caller
    // must know how much it may read.
    const uint8_t* p;
    uint8_t u8() { return *p++; }
    uint16_t u16()
    {
        uint16_t v;
        // memcpy allows a read at any address; the fields are packed and often unaligned. The
        // value is taken in the host's byte order, which matches the data on a little-endian
        // machine.
        std::memcpy(&v, p, 2);
        p += 2;
        return v;
    }
    uint32_t u32()
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
};

Outfit rawOutfit(Reader& r)
{
    Outfit outfit;
    int lookType = r.u16();
    // Declarators are evaluated from left to right, so the five bytes are read in wire order.
    const int head = r.u8(), body = r.u8(), legs = r.u8(), feet = r.u8(), addons = r.u8();
    // A look type beyond the loaded creature types becomes 0. The colours and the mount are read
    // all the same, which keeps the reader in step.
    if(lookType >= static_cast<int>(g_things.getThingTypes(ThingCategoryCreature).size()))
        lookType = 0;
    outfit.setId(lookType);
    outfit.setHead(head);
    outfit.setBody(body);
    outfit.setLegs(legs);
    outfit.setFeet(feet);
    outfit.setAddons(addons);
    outfit.setMount(r.u16());
    return outfit;
}

void rawCreature(Reader& r, const Position& position, int slot)
{
    // The whole record is read before the creature is tested for null, so an unknown id still
    // leaves the reader at the next thing of the tile.
    const CreaturePtr creature = g_map.getCreatureById(r.u32());
    const uint8_t health = r.u8();
    const auto direction = Qvc::Direction(r.u8());
    const Outfit outfit = rawOutfit(r);
    Light light;
    light.intensity = r.u8();
    light.color = r.u8();
    const uint16_t speed = r.u16();
    const uint8_t skull = r.u8(), shield = r.u8(), type = r.u8(), icon = r.u8(), mark = r.u8();
    r.u16();
    const bool unpass = r.u8() != 0;
    if(!creature)
        return;
    if(mark == 0xFF)
        creature->hideStaticSquare();
    creature->setHealthPercent(health);
    creature->setDirection(direction);
    creature->setOutfit(outfit);
    creature->setSpeed(speed);
    creature->setSkull(skull);
    creature->setShield(shield);
    creature->setPassable(!unpass);
    creature->setLight(light);
    // 0xFF in type or icon means no change, and the creature keeps what it has.
    if(type != 0xFF)
        creature->setType(type);
    if(icon != 0xFF)
        creature->setIcon(icon);
    g_map.addThing(creature, position, slot);
}

// The same map walked by hand: the same floors and tiles, the same calls on the map.
void rawMap(const std::string& bytes)
{
    // The + 1 steps over the opcode, which this function does not check.
    Reader r{reinterpret_cast<const uint8_t*>(bytes.data()) + 1};
    const int cx = r.u16(), cy = r.u16(), cz = r.u8();
    g_map.setCentralPosition(Position(cx, cy, int16_t(cz)));
    for(int nz = 7; nz >= 0; --nz) {
        // Each floor above the centre is shifted by one tile on both axes. Around (100, 100, 7),
        // floor 7 covers x 88 to 113 and y 94 to 107, floor 0 covers x 95 to 120 and y 101 to 114.
        const int offset = cz - nz;
        for(int nx = 0; nx < 26; ++nx) {
            for(int ny = 0; ny < 14; ++ny) {
                const Position position(cx - 12 + nx + offset, cy - 6 + ny + offset, int16_t(nz));
                // From the second iteration on, the tile still holds the things of the previous
                // one, which would otherwise pile up.
                g_map.cleanTile(position);
                r.u16(); // environment
                // The slot counts the things on the tile: ground 1, plain item 2, creature 3. It
                // has no upper limit and relies on the end marker.
                for(int slot = 1;; ++slot) {
                    const uint16_t id = r.u16();
                    if(id >= 0xFF00)
                        break;
                    if(id == 0x62) {
                        rawCreature(r, position, slot);
                        continue;
                    }
                    const ItemPtr item = Item::create(id);
                    r.u8(); // mark
                    g_map.addThing(item, position, slot);
                }
            }
        }
    }
}

void rawUpdates(const std::string& bytes)
{
    Reader r{reinterpret_cast<const uint8_t*>(bytes.data())};
    const uint8_t* end = r.p + bytes.size();
    while(r.p < end) {
        // All three kinds begin with opcode and creature id, five bytes, so these are read before
        // branching.
        const uint8_t opcode = r.u8();
        const uint32_t id = r.u32();
        if(opcode == 0x8C) {
            const uint8_t health = r.u8();
            if(const CreaturePtr creature = g_map.getCreatureById(id))
                creature->setHealthPercent(health);
        } else if(opcode == 0x8F) {
            const uint16_t baseSpeed = r.u16();
            const uint16_t speed = r.u16();
            if(const CreaturePtr creature = g_map.getCreatureById(id)) {
                creature->setSpeed(speed);
                creature->setBaseSpeed(baseSpeed);
            }
        } else {
            // Any other opcode is taken for an outfit, which holds because updateMessages writes
            // just three kinds. The outfit is read before the lookup so that a missing creature
            // does not upset the position.
            const Outfit outfit = rawOutfit(r);
            if(const CreaturePtr creature = g_map.getCreatureById(id))
                creature->setOutfit(outfit);
        }
    }
}

void BM_MapDescription_Ours(benchmark::State& state)
{
    World world;
    if(!world.loaded()) {
        state.SkipWithError("the data file did not load");
        return;
    }
    const ProtocolGamePtr protocol(new ProtocolGame);
    // The message is built before the loop, so only parsing and the queued events are timed.
    const ParsedMessages message({mapMessage()});
    for(auto _ : state) {
        message.parseAll(protocol);
        g_dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * kTiles);
}

void BM_MapDescription_Raw(benchmark::State& state)
{
    World world;
    if(!world.loaded()) {
        state.SkipWithError("the data file did not load");
        return;
    }
    const std::string bytes = mapMessage();
    for(auto _ : state) {
        rawMap(bytes);
        // Polled inside the timing, as in the other map benchmark, so that both pay for the events
        // their map changes queue.
        g_dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * kTiles);
}

void BM_CreatureUpdate_Ours(benchmark::State& state)
{
    World world;
    if(!world.loaded()) {
        state.SkipWithError("the data file did not load");
        return;
    }
    // No map is parsed here: the creatures are registered by id but were never placed on a tile.
    const ProtocolGamePtr protocol(new ProtocolGame);
    const ParsedMessages messages(updateMessages());
    for(auto _ : state) {
        messages.parseAll(protocol);
    }
    state.SetItemsProcessed(state.iterations() * kUpdates);
}

void BM_CreatureUpdate_Raw(benchmark::State& state)
{
    World world;
    if(!world.loaded()) {
        state.SkipWithError("the data file did not load");
        return;
    }
    const std::vector<std::string> messages = updateMessages();
    for(auto _ : state) {
        for(const std::string& bytes : messages)
            rawUpdates(bytes);
    }
    // Counted in updates rather than messages, so the rate does not depend on where the messages
    // were cut.
    state.SetItemsProcessed(state.iterations() * kUpdates);
}

} // namespace

BENCHMARK(BM_MapDescription_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapDescription_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreatureUpdate_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreatureUpdate_Raw)->Unit(benchmark::kMicrosecond);
