// Turning unfiltered PNG rows into 8-bit RGBA: whole pixels as words, the image's state in locals.
#include "image/pngrowconverter.h"

#include <bit>
#include <cstring>

namespace {

using State = PngRowConverter::State;

// The word whose bytes in memory are r, g, b, a.
constexpr uint32_t rgbaWord(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // For 1, 2, 3, 4 the word is 0x04030201 on a little-endian machine and 0x01020304 on a
    // big-endian one; stored, both give the bytes 1, 2, 3, 4.
    if constexpr(std::endian::native == std::endian::little)
        return r | g << 8 | b << 16 | a << 24;
    else
        return r << 24 | g << 16 | b << 8 | a;
}

// ORing with kAlpha makes a pixel opaque, ANDing with kColour makes it fully clear, in either byte
// order.
constexpr uint32_t kAlpha = rgbaWord(0, 0, 0, 255);
constexpr uint32_t kColour = ~kAlpha;

// Copying through memcpy allows any address, which the three-byte pixels need: most of them don't
// start on a multiple of four.
inline uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

inline uint32_t sample16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

void rgba8(const State&, const uint8_t* s, uint8_t* d, uint32_t n)
{
    std::memcpy(d, s, size_t(n) * 4);
}

void rgba16(const State&, const uint8_t* s, uint8_t* d, uint32_t n)
{
    // Samples are big-endian, so the even offsets hold the high bytes. The low bytes are dropped:
    // 0x12FF becomes 0x12.
    for(uint32_t x = 0; x < n; ++x, s += 8)
        store32(d + 4 * size_t(x), rgbaWord(s[0], s[2], s[4], s[6]));
}

// Four bytes are read for the three of a pixel, except for the last, whose fourth lies past the row.
void rgb8(const State&, const uint8_t* s, uint8_t* d, uint32_t n)
{
    // With n at zero, n - 1 would wrap around and the last pixel would be sought far outside the
    // row.
    if(n == 0)
        return;
    // The fourth byte loaded is the first of the next pixel; kAlpha overwrites it with 255.
    for(uint32_t x = 0; x + 1 < n; ++x)
        store32(d + 4 * size_t(x), load32(s + 3 * size_t(x)) | kAlpha);
    const uint8_t* last = s + 3 * size_t(n - 1);
    store32(d + 4 * size_t(n - 1), rgbaWord(last[0], last[1], last[2], 255));
}

void rgb8Key(const State& state, const uint8_t* s, uint8_t* d, uint32_t n)
{
    if(n == 0)
        return;
    const uint32_t key = state.key8;
    for(uint32_t x = 0; x + 1 < n; ++x) {
        // The borrowed fourth byte is cleared before comparing, because key8 was built with a zero
        // there too.
        const uint32_t colour = load32(s + 3 * size_t(x)) & kColour;
        // A pixel equal to the key keeps its colour and only loses its alpha.
        store32(d + 4 * size_t(x), colour == key ? colour : colour | kAlpha);
    }
    const uint8_t* last = s + 3 * size_t(n - 1);
    const uint32_t colour = rgbaWord(last[0], last[1], last[2], 0);
    store32(d + 4 * size_t(n - 1), colour == key ? colour : colour | kAlpha);
}

void rgb16(const State&, const uint8_t* s, uint8_t* d, uint32_t n)
{
    for(uint32_t x = 0; x < n; ++x, s += 6)
        store32(d + 4 * size_t(x), rgbaWord(s[0], s[2], s[4], 255));
}

void rgb16Key(const State& state, const uint8_t* s, uint8_t* d, uint32_t n)
{
    const uint32_t r = state.key16[0], g = state.key16[1], b = state.key16[2];
    for(uint32_t x = 0; x < n; ++x, s += 6) {
        // The key is compared at full 16 bits, before the low bytes are dropped. With a key of
        // 0x1234, a sample of 0x1235 stays opaque although both come out as 0x12.
        const bool clear = sample16(s) == r && sample16(s + 2) == g && sample16(s + 4) == b;
        store32(d + 4 * size_t(x), rgbaWord(s[0], s[2], s[4], clear ? 0 : 255));
    }
}

void grey8(const State&, const uint8_t* s, uint8_t* d, uint32_t n)
{
    for(uint32_t x = 0; x < n; ++x)
        store32(d + 4 * size_t(x), s[x] * 0x01010101u | kAlpha);
}

void grey8Key(const State& state, const uint8_t* s, uint8_t* d, uint32_t n)
{
    // For grey images key8 is the plain sample value, not a pixel word as in rgb8Key.
    const uint32_t key = state.key8;
    for(uint32_t x = 0; x < n; ++x) {
        const uint32_t grey = s[x] * 0x01010101u;
        store32(d + 4 * size_t(x), s[x] == key ? grey & kColour : grey | kAlpha);
    }
}

void grey16(const State&, const uint8_t* s, uint8_t* d, uint32_t n)
{
    for(uint32_t x = 0; x < n; ++x)
        store32(d + 4 * size_t(x), s[2 * size_t(x)] * 0x01010101u | kAlpha);
}

void grey16Key(const State& state, const uint8_t* s, uint8_t* d, uint32_t n)
{
    const uint32_t key = state.key16[0];
    for(uint32_t x = 0; x < n; ++x, s += 2) {
        const uint32_t grey = s[0] * 0x01010101u;
        store32(d + 4 * size_t(x), sample16(s) == key ? grey & kColour : grey | kAlpha);
    }
}

void greyAlpha8(const State&, const uint8_t* s, uint8_t* d, uint32_t n)
{
    for(uint32_t x = 0; x < n; ++x, s += 2)
        store32(d + 4 * size_t(x), rgbaWord(s[0], s[0], s[0], s[1]));
}

void greyAlpha16(const State&, const uint8_t* s, uint8_t* d, uint32_t n)
{
    // The alpha sample begins at s[2], after the two bytes of grey.
    for(uint32_t x = 0; x < n; ++x, s += 4)
        store32(d + 4 * size_t(x), rgbaWord(s[0], s[0], s[0], s[2]));
}

void indexed8(const State& state, const uint8_t* s, uint8_t* d, uint32_t n)
{
    // An index can be any byte value, so all 256 entries must be filled, as the constructor does
    // for colour type 3.
    const uint32_t* table = state.table;
    for(uint32_t x = 0; x < n; ++x)
        store32(d + 4 * size_t(x), table[s[x]]);
}

// Indices or grey levels of 1, 2 or 4 bits, the first in the high bits of each byte.
template<int D>
void packed(const State& state, const uint8_t* s, uint8_t* d, uint32_t n)
{
    constexpr uint32_t perByte = 8 / D;
    constexpr uint32_t mask = (1u << D) - 1;
    uint32_t table[1u << D];
    // Writes through d could alias the state as far as the compiler knows; a local copy of the few
    // entries needed spares reading them again after each store.
    std::memcpy(table, state.table, sizeof(table));
    uint32_t x = 0;
    for(; x + perByte <= n; x += perByte, d += 4 * perByte) {
        const uint32_t byte = *s++;
        // With D at 2 the shifts are 6, 4, 2 and 0, so the byte 0x1B gives the entries 0, 1, 2 and
        // 3.
        for(uint32_t k = 0; k < perByte; ++k)
            store32(d + 4 * k, table[(byte >> (8 - D * (k + 1))) & mask]);
    }
    // A last byte that is only partly used: 10 pixels of 1 bit take one whole byte and the top two
    // bits of the next. When the pixels fill their bytes exactly, no further byte is read.
    if(x < n) {
        const uint32_t byte = *s;
        for(uint32_t k = 0; x + k < n; ++k)
            store32(d + 4 * k, table[(byte >> (8 - D * (k + 1))) & mask]);
    }
}

} // namespace

// Picks one loop for the whole image, so no row has to test the format again. The key is read for
// each colour type, so it must point to three values even without transparency. The palette and
// alpha are read only for colour type 3, 256 entries each, and are copied into the table.
PngRowConverter::PngRowConverter(uint8_t colorType, uint8_t depth, bool transparency, const uint16_t key[3],
                                 const uint8_t (*palette)[3], const uint8_t* alpha)
{
    std::memset(&m_state, 0, sizeof(m_state));
    for(int c = 0; c < 3; ++c)
        m_state.key16[c] = key[c];
    // An 8-bit sample never equals a key above 255.
    const bool key8Fits = key[0] < 256 && key[1] < 256 && key[2] < 256;
    const bool sixteen = depth == 16;
    switch(colorType) {
    case 6:
        m_loop = sixteen ? rgba16 : rgba8;
        m_identity = !sixteen;
        break;
    case 4:
        m_loop = sixteen ? greyAlpha16 : greyAlpha8;
        break;
    case 2:
        if(sixteen) {
            m_loop = transparency ? rgb16Key : rgb16;
        } else {
            m_state.key8 = rgbaWord(key[0], key[1], key[2], 0);
            // A key that doesn't fit in 8 bits can match no pixel, so the plain opaque loop serves
            // and key8 goes unread.
            m_loop = transparency && key8Fits ? rgb8Key : rgb8;
        }
        break;
    case 0:
        if(sixteen) {
            m_loop = transparency ? grey16Key : grey16;
        } else if(depth == 8) {
            m_state.key8 = key[0];
            m_loop = transparency && key[0] < 256 ? grey8Key : grey8;
        } else {
            const uint32_t mask = (1u << depth) - 1;
            // Spreads the levels over the full range: depth 2 has a mask of 3 and a scale of 85,
            // giving 0, 85, 170 and 255. The key is compared with the unscaled level i.
            const uint32_t scale = 255 / mask;
            for(uint32_t i = 0; i <= mask; ++i) {
                const uint32_t grey = i * scale;
                m_state.table[i] = rgbaWord(grey, grey, grey, transparency && i == key[0] ? 0 : 255);
            }
            m_loop = depth == 1 ? packed<1> : depth == 2 ? packed<2> : packed<4>;
        }
        break;
    case 3:
        for(int i = 0; i < 256; ++i)
            m_state.table[i] = rgbaWord(palette[i][0], palette[i][1], palette[i][2], alpha[i]);
        // Small depths share the packed loops with grey images; only the contents of the table
        // differ.
        m_loop = depth == 8 ? indexed8 : depth == 1 ? packed<1> : depth == 2 ? packed<2> : packed<4>;
        break;
    default:
        m_loop = rgba8;
        break;
    }
}
