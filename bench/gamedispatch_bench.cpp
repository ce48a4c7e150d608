// The server message loop over 60,000 bytes of messages read and ignored, beside a plain switch over the same
// bytes that asks a Lua table for its hook once per opcode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "benchsession.h"
#include "game/protocolgame.h"
#include "net/inputmessage.h"

#include <lua.hpp>

namespace {

// Ignored messages of one, two, four and five bytes after their opcodes, as they come at 1098.
std::string ignoredMessages()
{
    // One opcode byte and its payload each. The payload sizes must agree with the reads in the
    // switch of BM_GameDispatch_Raw.
    const std::string kinds[] = {
        std::string("\xA8\x05", 2),
        std::string("\x19\x01\x02", 3),
        std::string("\x9D\x01\x02\x03\x04", 5),
        std::string("\xE1\x01\x02\x03\x04\x05", 6),
        std::string("\xF2\x07", 2),
    };
    std::string bytes;
    // The size is tested before a whole message is added, so the last one is never cut. A round of
    // five kinds takes 18 bytes: 3333 rounds make 59994, and three more messages end at 60004.
    for(int i = 0; bytes.size() < 60000; ++i)
        bytes += kinds[i % 5];
    return bytes;
}

void BM_GameDispatch_Ours(benchmark::State& state)
{
    BenchSession session(1098);
    const std::string bytes = ignoredMessages();
    InputMessagePtr message(new InputMessage);
    for(auto _ : state) {
        // Parsing uses the message up, so it is filled again for every iteration, and that copy is
        // part of the measured time.
        message->setBuffer(bytes);
        session.protocol->parseMessage(message);
        // Bytes left over would mean that the loop stopped early and the time covers less work
        // than the raw side's.
        if(!message->eof())
            state.SkipWithError("the message was not read to its end");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_GameDispatch_Ours);

// Reads that fail past the end, as the message's own do.
struct Reader {
    // The unread bytes run from at up to, but not including, end.
    const uint8_t* at;
    const uint8_t* end;
    template<typename T>
    T get()
    {
        // The check comes before the copy, so a failed read leaves the position where it was.
        if(end - at < static_cast<std::ptrdiff_t>(sizeof(T)))
            throw std::runtime_error("eof");
        T value;
        // Values may start at any address, so they are copied out rather than read through a cast
        // pointer.
        std::memcpy(&value, at, sizeof(T));
        at += sizeof(T);
        return value;
    }
};

void BM_GameDispatch_Raw(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    // This table stays on top of the Lua stack for the whole run; the lookup below finds it at
    // index -1.
    lua_newtable(L);
    const std::string bytes = ignoredMessages();
    for(auto _ : state) {
        Reader reader{reinterpret_cast<const uint8_t*>(bytes.data()),
                      reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()};
        uint64_t sum = 0;
        while(reader.at < reader.end) {
            const uint8_t opcode = reader.get<uint8_t>();
            // The table is empty, so this pushes nil and every message goes on to the switch. The
            // pop afterwards brings the table back to the top; without it the next lookup would
            // index the nil.
            lua_getfield(L, -1, "onOpcode");
            const bool hooked = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if(hooked)
                continue;
            switch(opcode) {
            case 0xA8:
            case 0xF2:
                // Adding the values to the sum, which is handed to DoNotOptimize(), keeps the
                // compiler from dropping the reads.
                sum += reader.get<uint8_t>();
                break;
            case 0x19:
                sum += reader.get<uint8_t>();
                sum += reader.get<uint8_t>();
                break;
            case 0x9D:
                sum += reader.get<uint32_t>();
                break;
            case 0xE1:
                sum += reader.get<uint32_t>();
                sum += reader.get<uint8_t>();
                break;
            default:
                throw std::runtime_error("unhandled opcode");
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    lua_close(L);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_GameDispatch_Raw);

} // namespace
