// Container add, update and remove messages through the game protocol, against the same container calls from plain reads.
#include "benchfiles.h"
#include "benchlua.h"
#include "benchmessages.h"
#include "core/eventdispatcher.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "scriptapi/networkapi.h"
#include "scriptapi/protocolgameapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "world/container.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/thingtypemanager.h"

#include "../tests/support/bytewriter.h"
#include "../tests/support/datbuilder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Client id 101 a plain item; 36 slots; 10,000 messages in ten network messages.
constexpr int kPlain = 101, kSlots = 36, kOps = 10000, kPerMessage = 1000;

// At 1098 (features 40 and 41): add at a slot, update it, remove it, in turn.
std::vector<std::string> containerMessages()
{
    std::vector<std::string> messages;
    for(int m = 0; m < kOps / kPerMessage; ++m) {
        qvtest::ByteWriter b;
        for(int i = 0; i < kPerMessage; ++i) {
            // The running index goes on across the network messages, so they only make sense
            // parsed in order: message 0 ends at index 999 with an add at slot 333 % 36 = 9, and
            // message 1 starts at index 1000 with the update of that slot.
            const int op = (m * kPerMessage + i) % 3;
            const unsigned slot = unsigned((m * kPerMessage + i) / 3 % kSlots);
            b.u8(0x70 + unsigned(op)), b.u8(0), b.u16(slot);
            // A removal carries a zero item id and ends there, six bytes in all; an add or update
            // carries kPlain and one more byte, seven in all. rawMessages() relies on these
            // lengths.
            if(op == 2)
                b.u16(0);
            else
                b.u16(kPlain), b.u8(0);
        }
        messages.push_back(b.bytes);
    }
    return messages;
}

class Session {
public:
    Session()
    {
        qvtest::DatBuilder dat;
        dat.items.resize(2);
        m_files.write("containers.dat", dat.bytes());
        benchLuaUp();
        // An earlier benchmark, or an earlier session of this one, may have registered the classes
        // already: the Lua state outlives each Session.
        if(!benchDeclared("ProtocolGame")) {
            registerNetworkClasses();
            registerProtocolGameApi();
        }
        if(!benchDeclared("Container"))
            registerContainerAndThingApi();
        g_features.setClientVersion(0);
        g_features.setClientVersion(1098);
        g_things.init();
        m_loaded = g_things.loadDat("/containers.dat");
        // Container 0 opens with one item for each of its kSlots slots, and 0 is the id that every
        // message names.
        std::vector<ItemPtr> items;
        for(int i = 0; i < kSlots; ++i)
            items.push_back(Item::create(kPlain));
        g_game.processOpenContainer(0, Item::create(kPlain), "bag", kSlots, false, items, true, false, kSlots, 0);
    }
    ~Session()
    {
        // The container is closed while its items' types are still loaded, and the dispatcher gets
        // its turn before they go. The member m_files outlives this body.
        g_game.processCloseContainer(0);
        g_dispatcher.poll();
        g_things.terminate();
    }
    bool loaded() const { return m_loaded && g_game.getContainer(0); }

private:
    BenchFiles m_files{"qvbench-containers"};
    bool m_loaded = false;
};

uint16_t readU16(const unsigned char*& p)
{
    // Records of seven bytes leave p at odd addresses, hence memcpy. The bytes are taken in the
    // machine's own order.
    uint16_t v;
    std::memcpy(&v, p, 2);
    p += 2;
    return v;
}

// The same container calls after the id lookup in a plain array, the bytes read by pointer.
void rawMessages(const std::string& bytes, const std::array<ContainerPtr, 256>& open)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    // The end is tested only between records, so the input must hold whole ones. The container id
    // is a single byte and cannot index past the 256 entries.
    while(p < end) {
        const int opcode = *p++;
        const ContainerPtr& container = open[*p++];
        const int slot = readU16(p);
        const int id = readU16(p);
        if(opcode == 0x72) {
            if(container)
                container->onRemoveItem(slot, nullptr);
            continue;
        }
        // Stepped over even when no container is open, or the next opcode would be read from the
        // wrong byte.
        ++p;
        const ItemPtr item = Item::create(id);
        if(!container)
            continue;
        if(opcode == 0x70)
            container->onAddItem(item, slot);
        else
            container->onUpdateItem(slot, item);
    }
}

void BM_ContainerMessages_Ours(benchmark::State& state)
{
    Session session;
    if(!session.loaded()) {
        state.SkipWithError("the container did not open");
        return;
    }
    // The protocol has no connection: messages go straight to its parser, and are built ahead of
    // the timed loop.
    const ProtocolGamePtr protocol(new ProtocolGame);
    const ParsedMessages messages(containerMessages());
    for(auto _ : state) {
        messages.parseAll(protocol);
    }
    state.SetItemsProcessed(state.iterations() * kOps);
}

void BM_ContainerMessages_Raw(benchmark::State& state)
{
    Session session;
    if(!session.loaded()) {
        state.SkipWithError("the container did not open");
        return;
    }
    // Declared after the session, so its reference to the container is dropped before the session
    // closes it.
    std::array<ContainerPtr, 256> open{};
    open[0] = g_game.getContainer(0);
    const std::vector<std::string> messages = containerMessages();
    for(auto _ : state) {
        for(const std::string& bytes : messages)
            rawMessages(bytes, open);
    }
    state.SetItemsProcessed(state.iterations() * kOps);
}

} // namespace

BENCHMARK(BM_ContainerMessages_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContainerMessages_Raw)->Unit(benchmark::kMicrosecond);
