// Sending requests under checksum and XTEA (walk, talk, move, use in turn), beside the same payloads written
// by hand into one buffer and sealed by a plain XTEA loop and zlib's Adler-32.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "benchlua.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "world/position.h"

namespace {

// Compares the cost of building and sealing small outgoing requests through ProtocolGame with
// writing the same payloads by hand. The raw side puts each payload 8 bytes into a stack buffer,
// and seal then adds the inner length, padding, encryption, checksum and size in front of and
// behind it. Both sides use the same key and cycle through the same four requests, so their rates
// per request can be compared.
constexpr int kRequests = 10000;
constexpr uint32_t kKey[4] = {0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210};
const std::string kTalk(40, 't');
const Position kFrom(1000, 1000, 7);
const Position kTo(1001, 1000, 7);

void BM_RequestSend_Ours(benchmark::State& state)
{
    benchLuaUp();
    g_game.setClientVersion(1098);
    g_game.setProtocolVersion(1098);
    g_game.setDenyBotCall(false);
    ProtocolGamePtr protocol(new ProtocolGame);
    protocol->setXteaKey(kKey[0], kKey[1], kKey[2], kKey[3]);
    protocol->enableChecksum();
    protocol->enableXteaEncryption();
    for(auto _ : state) {
        // Four requests a pass, 2500 passes; kRequests must stay a multiple of 4 for the item
        // count to be right.
        for(int i = 0; i < kRequests; i += 4) {
            protocol->sendWalkNorth();
            protocol->sendTalk(Qvc::MessageSay, 0, "", kTalk);
            protocol->sendMove(kFrom, 3031, 1, kTo, 25);
            protocol->sendUseItem(kFrom, 3031, 1, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_RequestSend_Ours);

void encrypt(uint8_t* data, std::size_t size)
{
    // Works in place on whole eight-byte blocks, so size must be a multiple of 8; seal pads before
    // calling.
    for(std::size_t i = 0; i < size; i += 8) {
        uint32_t v0, v1, sum = 0;
        std::memcpy(&v0, data + i, 4);
        std::memcpy(&v1, data + i + 4, 4);
        for(int round = 0; round < 32; ++round) {
            v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + kKey[sum & 3]);
            sum += 0x9E3779B9;
            v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + kKey[(sum >> 11) & 3]);
        }
        std::memcpy(data + i, &v0, 4);
        std::memcpy(data + i + 4, &v1, 4);
    }
}

// The cursor is taken by reference and moves past what was written.
void putU16(uint8_t*& at, uint16_t value)
{
    std::memcpy(at, &value, 2);
    at += 2;
}

void putPosition(uint8_t*& at, const Position& position)
{
    putU16(at, static_cast<uint16_t>(position.x));
    putU16(at, static_cast<uint16_t>(position.y));
    *at++ = static_cast<uint8_t>(position.z);
}

// The frame around the payload that begins 8 bytes into the buffer and ends at end.
void seal(uint8_t* buffer, uint8_t* end)
{
    const uint16_t payload = static_cast<uint16_t>(end - (buffer + 8));
    // The buffer holds the size at 0, the checksum at 2, the inner length at 6 and the payload
    // from 8.
    std::memcpy(buffer + 6, &payload, 2);
    std::size_t block = payload + 2u;
    // Rounds up to a multiple of 8. The one-byte walk gives a block of 3, padded to 8, and a size
    // field of 12.
    const std::size_t padded = (block + 7) / 8 * 8;
    // Clears what an earlier, longer request left behind the payload.
    std::memset(buffer + 6 + block, 0, padded - block);
    block = padded;
    encrypt(buffer + 6, block);
    const uint32_t checksum = static_cast<uint32_t>(adler32(1, buffer + 6, static_cast<uInt>(block)));
    std::memcpy(buffer + 2, &checksum, 4);
    const uint16_t size = static_cast<uint16_t>(block + 4);
    std::memcpy(buffer, &size, 2);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
}

void BM_RequestSend_Raw(benchmark::State& state)
{
    // The talk is the longest: 44 bytes of payload, a block of 48 and a frame of 54. A longer
    // kTalk must still fit here.
    uint8_t buffer[128];
    for(auto _ : state) {
        for(int i = 0; i < kRequests; i += 4) {
            uint8_t* at = buffer + 8;
            *at++ = 0x65;
            seal(buffer, at);

            // seal encrypted the previous payload in place, so each request is written anew from
            // the start.
            at = buffer + 8;
            *at++ = 0x96;
            *at++ = 0x01;
            putU16(at, static_cast<uint16_t>(kTalk.size()));
            std::memcpy(at, kTalk.data(), kTalk.size());
            at += kTalk.size();
            seal(buffer, at);

            at = buffer + 8;
            *at++ = 0x78;
            putPosition(at, kFrom);
            putU16(at, 3031);
            *at++ = 1;
            putPosition(at, kTo);
            *at++ = 25;
            seal(buffer, at);

            at = buffer + 8;
            *at++ = 0x82;
            putPosition(at, kFrom);
            putU16(at, 3031);
            *at++ = 1;
            *at++ = 0;
            seal(buffer, at);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_RequestSend_Raw);

} // namespace
