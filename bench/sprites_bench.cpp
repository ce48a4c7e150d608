// Decoding sprites from a loaded sprite file, against a plain run-length loop over the same bytes.
#include "benchfiles.h"
#include "benchlua.h"
#include "image/image.h"
#include "lua/luainterface.h"
#include "world/gamefeatures.h"
#include "world/spritemanager.h"

#include "../tests/support/sprbuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Measures the decoding of sprites into RGBA pixels, through g_sprites and through a bare loop
// over the same file bytes. sprBytes builds the file once in memory; LoadedSprites writes it to
// disk and loads it, while the raw loop reads the memory directly. Both decode the ids given by
// idAt, in the same order, and allocate a result for each.
constexpr int spriteCount = 1000;
constexpr int decodes = 10000;

// A 1098-style file (u32 count, no alpha) of varied pictures, some of them empty or solid.
const std::string& sprBytes()
{
    static const std::string bytes = [] {
        qvtest::SprBuilder spr(0x5a17c0de, true, false);
        for(int seed = 0; seed < spriteCount; ++seed) {
            // Every tenth picture is solid: 4096 bytes are 32 x 32 pixels of four bytes, all 255.
            if(seed % 10 == 9)
                spr.add(qvtest::SprPicture(4096, 255));
            else
                spr.add(qvtest::sprPicture(seed, false));
        }
        return spr.bytes();
    }();
    return bytes;
}

// The file in a temporary directory on the search path, loaded by g_sprites.
class LoadedSprites {
public:
    LoadedSprites()
    {
        m_files.write("bench.spr", sprBytes());
        benchLuaUp();
        // The two features must describe the format sprBytes was built in, and be set before
        // loadSpr reads the file.
        g_features.setFeature(Qvc::GameLargeSpriteIds, true);
        g_features.setFeature(Qvc::GameSpriteAlpha, false);
        m_loaded = g_sprites.loadSpr("/bench.spr");
    }
    ~LoadedSprites() { g_sprites.unload(); }
    bool loaded() const { return m_loaded; }

private:
    BenchFiles m_files;
    bool m_loaded = false;
};

// Ids spread over the file, so each pass meets every kind of picture.
int idAt(int i)
{
    // 617 shares no factor with 1000, so 1000 successive values of i reach each id from 1 to 1000
    // once: 1, 618, 235 and so on. The 10000 decodes go round ten times.
    return 1 + (i * 617) % spriteCount;
}

void BM_SpriteDecode_Ours(benchmark::State& state)
{
    LoadedSprites sprites;
    if(!sprites.loaded()) {
        state.SkipWithError("the bench file did not load");
        return;
    }
    for(auto _ : state) {
        for(int i = 0; i < decodes; ++i) {
            ImagePtr image = g_sprites.getSpriteImage(idAt(i));
            benchmark::DoNotOptimize(image.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * decodes);
}
BENCHMARK(BM_SpriteDecode_Ours)->Unit(benchmark::kMillisecond);

uint32_t le16(const uint8_t* p)
{
    return p[0] | p[1] << 8;
}
uint32_t le32(const uint8_t* p)
{
    // The top byte is widened to unsigned first, as shifting it into the sign bit of an int could
    // overflow.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void BM_SpriteDecode_Raw(benchmark::State& state)
{
    const std::string& file = sprBytes();
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    for(auto _ : state) {
        for(int i = 0; i < decodes; ++i) {
            // Offsets of four bytes each start at byte 8, and ids count from 1: id 618 has its
            // offset at 8 + 617 * 4 = 2476.
            const uint32_t record = le32(bytes + 8 + (idAt(i) - 1) * 4);
            // The zeroed buffer supplies the transparent pixels, which the loop merely skips; an
            // offset of 0 leaves the whole picture transparent.
            std::unique_ptr<uint8_t[]> pixels(new uint8_t[4096]());
            if(record != 0) {
                const uint8_t* in = bytes + record + 5;
                // The data length is stored 3 bytes into the record and the runs follow at 5.
                const uint8_t* end = in + le16(bytes + record + 3);
                uint8_t* out = pixels.get();
                while(in < end) {
                    // Each run is a transparent count, a coloured count, then three bytes per
                    // coloured pixel. Counts of 10 and 2 skip 40 output bytes and turn 6 input
                    // bytes into 8.
                    out += le16(in) * 4;
                    const uint32_t coloured = le16(in + 2);
                    in += 4;
                    for(uint32_t c = 0; c < coloured; ++c, in += 3, out += 4) {
                        out[0] = in[0];
                        out[1] = in[1];
                        out[2] = in[2];
                        out[3] = 255;
                    }
                }
            }
            benchmark::DoNotOptimize(pixels.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * decodes);
}
BENCHMARK(BM_SpriteDecode_Raw)->Unit(benchmark::kMillisecond);

} // namespace
