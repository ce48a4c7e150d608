// Sprite files written by tests: pictures run-length encoded, empty entries and raw records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// 32 x 32 RGBA bytes, rows from the top.
using SprPicture = std::vector<uint8_t>;

// A varied picture: transparent gaps, opaque runs, and (with alpha) partial alpha.
inline SprPicture sprPicture(int seed, bool alpha)
{
    SprPicture picture(4096, 0);
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(seed) * 16777619u;
    for(int p = 0; p < 1024; ++p) {
        state = state * 1103515245u + 12345u;
        // Gaps and runs a few pixels long, as drawn sprites have.
        if(((state >> 16) + p / 7 + seed) % 3 == 0)
            continue;
        picture[p * 4] = static_cast<uint8_t>(state >> 8);
        picture[p * 4 + 1] = static_cast<uint8_t>(state >> 16);
        picture[p * 4 + 2] = static_cast<uint8_t>(p + seed);
        picture[p * 4 + 3] = alpha ? static_cast<uint8_t>(1 + (state >> 24) % 255) : 255;
    }
    return picture;
}

class SprBuilder {
public:
    // wideCount: the count as u32 (else u16); alpha: four bytes per coloured pixel (else three).
    SprBuilder(uint32_t signature, bool wideCount, bool alpha)
        : m_signature(signature), m_wideCount(wideCount), m_alpha(alpha)
    {
    }

    // Pixels with alpha 0 are the transparent ones; a trailing transparent stretch is left out.
    int add(const SprPicture& picture)
    {
        std::string runs;
        int p = 0;
        while(p < 1024) {
            int transparent = 0;
            while(p + transparent < 1024 && picture[(p + transparent) * 4 + 3] == 0)
                ++transparent;
            if(p + transparent == 1024)
                break;
            int coloured = 0;
            while(p + transparent + coloured < 1024 && picture[(p + transparent + coloured) * 4 + 3] != 0)
                ++coloured;
            put16(runs, transparent);
            put16(runs, coloured);
            for(int i = 0; i < coloured; ++i) {
                const uint8_t* px = &picture[(p + transparent + i) * 4];
                runs.append(reinterpret_cast<const char*>(px), m_alpha ? 4 : 3);
            }
            p += transparent + coloured;
        }
        return addRecord(runs);
    }
    // A record of these pixel-data bytes, with the data size given (by default their length).
    int addRecord(const std::string& pixelData, int dataSize = -1)
    {
        std::string record("\xff\x00\xff", 3);
        put16(record, dataSize < 0 ? static_cast<int>(pixelData.size()) : dataSize);
        m_records.push_back(record + pixelData);
        return static_cast<int>(m_records.size());
    }
    // An offset of 0.
    int addEmpty()
    {
        m_records.emplace_back();
        return static_cast<int>(m_records.size());
    }

    // Records follow the offset table in id order.
    std::string bytes() const
    {
        std::string out;
        put32(out, m_signature);
        const uint32_t count = static_cast<uint32_t>(m_records.size());
        if(m_wideCount)
            put32(out, count);
        else
            put16(out, static_cast<int>(count));
        uint32_t next = static_cast<uint32_t>(out.size() + 4 * m_records.size());
        for(const std::string& record : m_records) {
            put32(out, record.empty() ? 0 : next);
            next += static_cast<uint32_t>(record.size());
        }
        for(const std::string& record : m_records)
            out += record;
        return out;
    }

    static void put16(std::string& out, int v)
    {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>((v >> 8) & 0xff);
    }
    static void put32(std::string& out, uint32_t v)
    {
        for(int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xff);
    }

private:
    uint32_t m_signature;
    bool m_wideCount;
    bool m_alpha;
    std::vector<std::string> m_records;
};

} // namespace qvtest
