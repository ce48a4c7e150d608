// The PNG writer: two deflate streams side by side, the zlib header tightened, the image data in bounded chunks.
#include "image/pngencoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

#include "image/pngformat.h"
#include "stdext/exception.h"
#include "stdext/format.h"

namespace {

using namespace pngformat;

// The deflated image is split into IDAT chunks of at most this many bytes, cut without regard to
// rows: 70000 bytes become chunks of 32768, 32768 and 4464.
constexpr uint32_t kMaxChunkData = 32768;
constexpr int kBpp = 4;

// A zlib stream that collects its output in a growing buffer. Only the first m_used bytes of m_out
// are output, the rest is spare room. Copying is forbidden because two copies would both end the
// same zlib state.
class Deflater {
public:
    explicit Deflater(int strategy)
    {
        if(deflateInit2(&m_zs, 9, Z_DEFLATED, 15, 8, strategy) != Z_OK)
            throw stdext::exception("unable to start deflating");
    }
    ~Deflater() { deflateEnd(&m_zs); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Takes in all of data before returning, though zlib may hold output back until the Z_FINISH
    // call, which must come last.
    void feed(const uint8_t* data, size_t size, int flush)
    {
        m_zs.next_in = const_cast<Bytef*>(data);
        m_zs.avail_in = static_cast<uInt>(size);
        while(true) {
            if(m_out.size() - m_used < 16384)
                m_out.resize(m_out.size() < 65536 ? 65536 : 2 * m_out.size());
            // Set again on each pass, since the resize may have moved the buffer.
            m_zs.next_out = m_out.data() + m_used;
            m_zs.avail_out = static_cast<uInt>(m_out.size() - m_used);
            const int ret = deflate(&m_zs, flush);
            m_used = m_out.size() - m_zs.avail_out;
            if(ret == Z_STREAM_ERROR)
                throw stdext::exception("deflate failed");
            // While feeding, a full output buffer may mean more is pending, so the loop goes on
            // until room is left over. Finishing ends only at Z_STREAM_END.
            if(flush == Z_FINISH ? ret == Z_STREAM_END : (m_zs.avail_in == 0 && m_zs.avail_out != 0))
                break;
        }
    }

    uint8_t* data() { return m_out.data(); }
    size_t size() const { return m_used; }

private:
    z_stream m_zs{};
    std::vector<uint8_t> m_out;
    size_t m_used = 0;
};

// Bytes read as signed: the distance from zero.
inline uint32_t magnitude(uint8_t v)
{
    // 255 stands for -1 and gives 1; 128 gives the largest result, 128.
    return v < 128 ? v : 256u - v;
}

// Fills out with the row filtered by type; stops counting once the sum passes limit.
uint64_t filterRow(uint8_t type, const uint8_t* row, const uint8_t* prev, size_t n, uint8_t* out, uint64_t limit)
{
    uint64_t sum = 0;
    for(size_t i = 0; i < n; ++i) {
        // Bytes left of the first pixel count as zero. FilterUp, FilterAverage and FilterPaeth
        // also read prev, so it must not be null for them.
        const int a = i >= kBpp ? row[i - kBpp] : 0;
        uint8_t v;
        switch(type) {
        case FilterSub:
            v = static_cast<uint8_t>(row[i] - a);
            break;
        case FilterUp:
            v = static_cast<uint8_t>(row[i] - prev[i]);
            break;
        case FilterAverage:
            // The sum is made in int and keeps its ninth bit: 200 and 101 average to 150. The
            // difference then wraps modulo 256, which a reader undoes by adding.
            v = static_cast<uint8_t>(row[i] - ((a + prev[i]) >> 1));
            break;
        case FilterPaeth:
            v = static_cast<uint8_t>(row[i] - paeth(a, prev[i], i >= kBpp ? prev[i - kBpp] : 0));
            break;
        default:
            v = row[i];
            break;
        }
        out[i] = v;
        sum += magnitude(v);
        // From here out is only partly filled, but the sum is above the limit and the caller drops
        // the candidate.
        if(sum > limit)
            return sum;
    }
    return sum;
}

void writeChunk(std::ostream& out, const char (&type)[5], const uint8_t* data, uint32_t size)
{
    uint8_t head[8];
    writeU32(head, size);
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    // Without data the call must be skipped: given a null pointer, crc32 returns its starting
    // value and the checksum of the type would be lost. The length field isn't part of the
    // checksum.
    if(size)
        crc = crc32(crc, data, size);
    uint8_t tail[4];
    writeU32(tail, static_cast<uint32_t>(crc));
    out.write(reinterpret_cast<const char*>(head), 8);
    if(size)
        out.write(reinterpret_cast<const char*>(data), size);
    out.write(reinterpret_cast<const char*>(tail), 4);
}

// A smaller window lets readers allocate less; the data never reaches back further than its own size.
void tightenHeader(uint8_t* z, size_t size, uint64_t rawSize)
{
    if(size < 2 || (z[0] & 0x0f) != 8 || (z[0] >> 4) > 7)
        return;
    const uint32_t original = z[0] >> 4;
    uint32_t bits = original;
    // The window is 2^(bits + 8) bytes, halved while the half still holds all the raw data. For
    // 1000 raw bytes bits falls from 7 to 2, a window of 1024.
    while(bits > 0 && (uint64_t(1) << (bits + 7)) >= rawSize)
        --bits;
    if(bits == original)
        return;
    z[0] = static_cast<uint8_t>(bits << 4 | 8);
    // Keeps the level and dictionary bits and clears the five check bits, which must make the two
    // header bytes a multiple of 31. 0x28 0xC0 leaves 16, so 15 is added and the second byte
    // becomes 0xCF.
    z[1] &= 0xe0;
    const uint32_t rest = (uint32_t(z[0]) << 8 | z[1]) % 31;
    if(rest)
        z[1] = static_cast<uint8_t>(z[1] + 31 - rest);
}

} // namespace

// Pixels are rows of width * 4 bytes, top first, without padding. Nothing is written to out until
// both streams are finished, so a refusal or a deflate failure leaves it untouched.
void encodePng(std::ostream& out, int width, int height, int channels, const uint8_t* pixels)
{
    if(channels != kBpp)
        throw stdext::exception(stdext::format("cannot write PNG images of %d channels", channels));
    if(width < 1 || height < 1)
        throw stdext::exception(stdext::format("cannot write a PNG image of %dx%d", width, height));

    const size_t n = size_t(width) * kBpp;
    Deflater plain(Z_DEFAULT_STRATEGY);
    Deflater filtered(Z_FILTERED);
    std::vector<uint8_t> none(n + 1), best(n + 1), candidate(n + 1);
    for(int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * n;
        const uint8_t* prev = y > 0 ? row - n : nullptr;
        none[0] = FilterNone;
        std::memcpy(none.data() + 1, row, n);
        plain.feed(none.data(), n + 1, Z_NO_FLUSH);

        best[0] = FilterNone;
        uint64_t bestSum = filterRow(FilterNone, row, prev, n, best.data() + 1, UINT64_MAX);
        // The first row has nothing above it, so only FilterNone and FilterSub compete there. The
        // loop relies on the filter types being numbered in sequence.
        const uint8_t last = prev ? FilterPaeth : FilterSub;
        for(uint8_t type = FilterSub; type <= last; ++type) {
            const uint64_t sum = filterRow(type, row, prev, n, candidate.data() + 1, bestSum);
            // Strictly smaller, so a tie keeps the earlier type and a row cut short by the limit
            // can't win.
            if(sum < bestSum) {
                bestSum = sum;
                candidate[0] = type;
                best.swap(candidate);
            }
        }
        filtered.feed(best.data(), n + 1, Z_NO_FLUSH);
    }
    plain.feed(nullptr, 0, Z_FINISH);
    filtered.feed(nullptr, 0, Z_FINISH);
    // The sizes are final only after both Z_FINISH calls. On a tie the unfiltered stream is taken.
    Deflater& chosen = filtered.size() < plain.size() ? filtered : plain;
    tightenHeader(chosen.data(), chosen.size(), uint64_t(height) * (n + 1));

    out.write(reinterpret_cast<const char*>(signature), sizeof(signature));
    uint8_t header[13];
    writeU32(header, static_cast<uint32_t>(width));
    writeU32(header + 4, static_cast<uint32_t>(height));
    // Eight bits per sample, colour type 6 for RGBA, then the standard compression and filter
    // methods and no interlacing.
    header[8] = 8;
    header[9] = 6;
    header[10] = header[11] = header[12] = 0;
    writeChunk(out, "IHDR", header, sizeof(header));
    for(size_t pos = 0; pos < chosen.size(); pos += kMaxChunkData) {
        const size_t size = std::min<size_t>(kMaxChunkData, chosen.size() - pos);
        writeChunk(out, "IDAT", chosen.data() + pos, static_cast<uint32_t>(size));
    }
    writeChunk(out, "IEND", nullptr, 0);
}
