// Opening the largest received frame under checksum and XTEA, beside zlib's Adler-32 and a plain XTEA loop.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "net/inputmessage.h"
#include "net/protocol.h"

namespace {

// Times the opening of one sealed frame in two ways that start from the same bytes. sealedBody
// builds the frame body once and both benchmarks read it without changing it. One refills an
// InputMessage and hands it to Protocol::checkFrame; the other copies the body to a scratch
// buffer, compares the checksum and decrypts in place. Both include the copy in the timed part and
// count the whole body as bytes processed.
constexpr std::size_t kBlockSize = 65528;
const Protocol::XteaKey kKey{0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};

// The body as it arrives: Adler-32 of the block, then the encrypted block (inner length, payload).
const std::vector<uint8_t>& sealedBody()
{
    static const std::vector<uint8_t> body = [] {
        // 4 + 65528 gives 65532 bytes, which still fits the two-byte size field, and 65528 is 8191
        // whole XTEA blocks of eight bytes.
        std::vector<uint8_t> b(4 + kBlockSize);
        uint8_t* block = b.data() + 4;
        // The inner length leaves out its own two bytes: 65526, so the payload fills the block
        // with no padding.
        const uint16_t inner = kBlockSize - 2;
        std::memcpy(block, &inner, 2);
        for(std::size_t i = 2; i < kBlockSize; ++i)
            block[i] = static_cast<uint8_t>(i * 31);
        Protocol::xteaEncrypt(block, kBlockSize, kKey);
        // The checksum covers the encrypted bytes, so it has to be taken after xteaEncrypt.
        const uint32_t sum = static_cast<uint32_t>(adler32(1, block, kBlockSize));
        std::memcpy(b.data(), &sum, 4);
        return b;
    }();
    return body;
}

void BM_FrameOpen_Ours(benchmark::State& state)
{
    static InputMessage message;
    const std::vector<uint8_t>& body = sealedBody();
    // The size field goes low byte first: 65532 is 0xFFFC, sent as FC FF.
    const uint8_t field[2] = {static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size() >> 8)};
    for(auto _ : state) {
        message.reset();
        message.setHeaderSize(8);
        message.fillBuffer(field, 2);
        // Consuming the size field leaves the body as the next thing to read.
        message.getU16();
        message.fillBuffer(body.data(), body.size());
        const Protocol::FrameCheck result = Protocol::checkFrame(message, true, true, kKey);
        if(result != Protocol::FrameCheck::Ok)
            state.SkipWithError("frame refused");
        benchmark::DoNotOptimize(message.getUnreadSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_FrameOpen_Ours);

void BM_FrameOpen_Raw(benchmark::State& state)
{
    const std::vector<uint8_t>& body = sealedBody();
    static std::vector<uint8_t> copy(body.size());
    for(auto _ : state) {
        // Decryption overwrites the block, so without a fresh copy the second iteration would fail
        // its checksum.
        std::memcpy(copy.data(), body.data(), body.size());
        uint8_t* block = copy.data() + 4;
        uint32_t expected;
        std::memcpy(&expected, copy.data(), 4);
        if(static_cast<uint32_t>(adler32(1, block, kBlockSize)) != expected)
            state.SkipWithError("checksum");
        for(std::size_t i = 0; i < kBlockSize; i += 8) {
            uint32_t v0, v1;
            std::memcpy(&v0, block + i, 4);
            std::memcpy(&v1, block + i + 4, 4);
            // Decryption starts from the sum that 32 additions of 0x9E3779B9 reach modulo 2^32,
            // and undoes the half-rounds in reverse: v1, then the sum, then v0.
            uint32_t sum = 0xC6EF3720;
            for(int cycle = 0; cycle < 32; ++cycle) {
                v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + kKey[(sum >> 11) & 3]);
                sum -= 0x9E3779B9;
                v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + kKey[sum & 3]);
            }
            std::memcpy(block + i, &v0, 4);
            std::memcpy(block + i + 4, &v1, 4);
        }
        uint16_t inner;
        std::memcpy(&inner, block, 2);
        benchmark::DoNotOptimize(inner);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_FrameOpen_Raw);

} // namespace
