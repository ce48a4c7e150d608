// Turning unfiltered PNG rows into 8-bit RGBA: one loop per colour type and depth, chosen once per image.
#pragma once

#include <cstdint>

class PngRowConverter {
public:
    // key holds the tRNS samples: grey first, or red, green and blue; palette and alpha are the 256-entry tables.
    PngRowConverter(uint8_t colorType, uint8_t depth, bool transparency, const uint16_t key[3],
                    const uint8_t (*palette)[3], const uint8_t* alpha);

    void convert(const uint8_t* src, uint8_t* dst, uint32_t count) const { m_loop(m_state, src, dst, count); }
    // Rows that are 8-bit RGBA already need no conversion.
    bool isIdentity() const { return m_identity; }

    // What the loops read, copied into locals before they run.
    struct State {
        // Palettes and grey of 1, 2 and 4 bits: each entry one RGBA pixel in memory order.
        uint32_t table[256];
        uint32_t key8;
        uint16_t key16[3];
    };

private:
    using Loop = void (*)(const State&, const uint8_t*, uint8_t*, uint32_t);
    State m_state;
    Loop m_loop;
    bool m_identity = false;
};
