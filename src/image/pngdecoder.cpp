// The PNG and APNG reader: chunks, inflate, unfiltering, conversion to RGBA and the composition of frames.
#include "image/pngdecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <utility>

#include "image/pngformat.h"
#include "image/pngrowconverter.h"
#include "stdext/exception.h"
#include "stdext/format.h"

namespace {

using namespace pngformat;

// Turns the bytes of a PNG or APNG file into RGBA pictures. read checks the header and walks the
// chunks in file order; image data is only noted as spans into the caller's bytes, which must
// outlive the reader. Once a frame control or the end chunk shows that an image is whole,
// finishImage has decodeRegion inflate the spans, unfilter each row against the one above and
// convert it, into the canvas for a frame or onto the still image. Refusals are exceptions, and
// decodeApng hands over a result only after a complete read.
constexpr uint32_t kIHDR = chunkType("IHDR");
constexpr uint32_t kPLTE = chunkType("PLTE");
constexpr uint32_t kIDAT = chunkType("IDAT");
constexpr uint32_t kIEND = chunkType("IEND");
constexpr uint32_t kTRNS = chunkType("tRNS");
constexpr uint32_t kACTL = chunkType("acTL");
constexpr uint32_t kFCTL = chunkType("fcTL");
constexpr uint32_t kFDAT = chunkType("fdAT");

// Deflate cannot make more than 1032 bytes of one; less data than that cannot fill an image.
constexpr uint64_t kMaxInflateRatio = 1032;
// Rows are inflated this many bytes at a time: few calls into zlib, and still in the cache when unfiltered.
constexpr size_t kInflateBatch = 64 << 10;

// What finishImage does to the frame's region after storing the frame: leave it, clear it to
// transparent, or put back what was there before. The file's byte is not checked against these,
// and another value acts as DisposeNone.
enum DisposeOp : uint8_t {
    DisposeNone = 0,
    DisposeBackground = 1,
    DisposePrevious = 2
};
// Whether a frame's pixels replace those of the canvas or are composited over them. Only the value
// 1 blends.
enum BlendOp : uint8_t {
    BlendSource = 0,
    BlendOver = 1
};

// A pass takes each dx-th pixel of each dy-th row, starting at (x0, y0).
struct Adam7Pass {
    uint32_t x0, y0, dx, dy;
};
constexpr Adam7Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
// A plain image is treated as one pass that takes all pixels, so decodeRegion needs a single loop
// for both layouts.
constexpr Adam7Pass kWholeImage[1] = {{0, 0, 1, 1}};

struct Region {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    uint16_t delay = 0;
    uint8_t dispose = DisposeNone;
    uint8_t blend = BlendSource;
};

// Points into the file's bytes and owns nothing.
struct Span {
    const uint8_t* data;
    uint32_t size;
};

[[noreturn]] void refuse(const std::string& why)
{
    throw stdext::exception(why);
}

std::string chunkName(uint32_t type)
{
    return {static_cast<char>(type >> 24), static_cast<char>(type >> 16), static_cast<char>(type >> 8),
            static_cast<char>(type)};
}

// Accepts four ASCII letters. read uses it to stop at trailing bytes that aren't a chunk.
bool isChunkName(uint32_t type)
{
    for(int shift = 0; shift < 32; shift += 8) {
        const uint8_t c = static_cast<uint8_t>(type >> shift);
        if(!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Critical chunks have an upper-case first letter.
bool isCritical(uint32_t type)
{
    // This is bit 0x20 of the first letter, which tells the cases apart in ASCII: 'I' is 0x49 and
    // lacks it, 't' is 0x74 and has it.
    return (type & 0x20000000u) == 0;
}

// Besides the depth, this confines the colour type to 0, 2, 3, 4 and 6, which readHeader relies on
// when it indexes its channel table.
bool validDepth(uint8_t colorType, uint8_t depth)
{
    switch(colorType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// Calls f with each lane index 0 .. B-1 as a constant, so that arrays indexed by it stay in registers.
template<int B, class F>
inline void forLanes(F&& f)
{
    [&]<size_t... K>(std::index_sequence<K...>)
    {
        (f(std::integral_constant<size_t, K>{}), ...);
    }
    (std::make_index_sequence<B>{});
}

// Unfiltering, with the bytes of one whole pixel (at least one) as the distance to the left neighbour; n is a
// multiple of it. The left pixel lives in locals: read back from the row it would wait on each store.
template<int B>
void unfilterSub(uint8_t* r, size_t n)
{
    // PNG takes the pixel left of the row as zero. Sums wrap at 256: with one byte per pixel, 10,
    // 250, 5 becomes 10, 4, 9.
    uint8_t left[B] = {};
    for(size_t i = 0; i < n; i += B)
        forLanes<B>([&](auto k) { r[i + k] = left[k] = static_cast<uint8_t>(r[i + k] + left[k]); });
}

// The row above must already be unfiltered, since filters refer to restored bytes.
void unfilterUp(uint8_t* r, const uint8_t* p, size_t n)
{
    for(size_t i = 0; i < n; ++i)
        r[i] = static_cast<uint8_t>(r[i] + p[i]);
}

template<int B>
void unfilterAverage(uint8_t* r, const uint8_t* p, size_t n)
{
    uint8_t left[B] = {};
    // The sum is made in int and so keeps its ninth bit before halving: 200 and 100 give 150.
    for(size_t i = 0; i < n; i += B)
        forLanes<B>([&](auto k) { r[i + k] = left[k] = static_cast<uint8_t>(r[i + k] + ((left[k] + p[i + k]) >> 1)); });
}

// The first row of an image has a row of zeros above it.
template<int B>
void unfilterAverageFirst(uint8_t* r, size_t n)
{
    uint8_t left[B] = {};
    for(size_t i = 0; i < n; i += B)
        forLanes<B>([&](auto k) { r[i + k] = left[k] = static_cast<uint8_t>(r[i + k] + (left[k] >> 1)); });
}

template<int B>
void unfilterPaeth(uint8_t* r, const uint8_t* p, size_t n)
{
    uint8_t left[B] = {};
    uint8_t upLeft[B] = {};
    for(size_t i = 0; i < n; i += B)
        forLanes<B>([&](auto k) {
            const uint8_t up = p[i + k];
            r[i + k] = left[k] = static_cast<uint8_t>(r[i + k] + paeth(left[k], up, upLeft[k]));
            // Stored only after paeth has used the old value: this pixel's upper neighbour is the
            // next pixel's upper-left one.
            upLeft[k] = up;
        });
}

// prev is null on the first row of an image or interlace pass. The caller has refused filter
// numbers above FilterPaeth, so only the filter that changes nothing reaches the default.
template<int B>
void unfilterRow(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n)
{
    switch(filter) {
    case FilterSub:
        unfilterSub<B>(row, n);
        break;
    case FilterUp:
        // The row above the first counts as zeros, and adding them would change nothing.
        if(prev)
            unfilterUp(row, prev, n);
        break;
    case FilterAverage:
        if(prev)
            unfilterAverage<B>(row, prev, n);
        else
            unfilterAverageFirst<B>(row, n);
        break;
    case FilterPaeth:
        // Above and above-left are zero on the first row, which leaves the left neighbour.
        if(prev)
            unfilterPaeth<B>(row, prev, n);
        else
            unfilterSub<B>(row, n);
        break;
    default:
        break;
    }
}

using UnfilterFn = void (*)(uint8_t, uint8_t*, const uint8_t*, size_t);

// Chosen once per image, so the row loops run with a fixed pixel width. The valid formats give 1,
// 2, 3, 4, 6 or 8 bytes; the default is 16-bit RGBA.
UnfilterFn unfilterFor(uint32_t pixelBytes)
{
    switch(pixelBytes) {
    case 1:
        return unfilterRow<1>;
    case 2:
        return unfilterRow<2>;
    case 3:
        return unfilterRow<3>;
    case 4:
        return unfilterRow<4>;
    case 6:
        return unfilterRow<6>;
    default:
        return unfilterRow<8>;
    }
}

void blendOver(const uint8_t* s, uint8_t* d)
{
    const uint32_t sa = s[3];
    const uint32_t da = d[3];
    // Leaving early here also keeps m above zero below, as m is 0 only when both alphas are.
    if(sa == 0)
        return;
    if(sa == 255 || da == 0) {
        std::memcpy(d, s, 4);
        return;
    }
    // m is the resulting alpha times 255. For alpha 128 over 255, m is 65025, and a colour of 200
    // over 100 gives (255 * 128 * 200 + 127 * 255 * 100) / 65025 = 150. The colours are divided by
    // the alpha again because the output isn't premultiplied.
    const uint32_t m = 65025 - (255 - sa) * (255 - da);
    for(int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>((255 * sa * s[c] + (255 - sa) * da * d[c]) / m);
    d[3] = static_cast<uint8_t>(m / 255);
}

// Reads one file, once: position, frame count and canvas carry on from chunk to chunk and are not
// reset. It keeps a pointer to the bytes and a reference to the result, so both must outlive it.
class ApngReader {
public:
    ApngReader(const uint8_t* bytes, size_t size, ApngImageData& out) : m_bytes(bytes), m_size(size), m_out(out) {}
    ~ApngReader()
    {
        // Runs on exceptions too, so a refusal in mid-image still frees zlib's state.
        if(m_inflating)
            inflateEnd(&m_zs);
    }
    // A copy would end the same zlib state a second time.
    ApngReader(const ApngReader&) = delete;
    ApngReader& operator=(const ApngReader&) = delete;

    void read();

private:
    void readHeader();
    void readTransparency(const uint8_t* p, uint32_t n);
    void readFrameControl(const uint8_t* p, uint32_t n);
    void addData(const uint8_t* p, uint32_t n);
    void finishImage();
    void startInflate();
    void inflateInto(uint8_t* out, size_t size);
    // Rows go to dest, or in order to the end of append (a whole image), so that nothing is written twice.
    void decodeRegion(uint8_t* dest, const Region& region, std::vector<uint8_t>* append);
    // Rounds up to whole bytes, as rows start on a byte: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
    uint64_t rowBytes(uint64_t width) const { return (width * m_bitsPerPixel + 7) / 8; }
    uint64_t canvasBytes() const { return uint64_t(m_out.width) * m_out.height * 4; }

    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_pos = 0;
    ApngImageData& m_out;

    uint8_t m_depth = 0;
    uint8_t m_colorType = 0;
    bool m_interlaced = false;
    uint32_t m_bitsPerPixel = 0;

    uint8_t m_palette[256][3];
    uint8_t m_alpha[256];
    bool m_transparency = false;
    // The transparent grey, or red, green and blue.
    uint16_t m_transparentKey[3] = {0, 0, 0};

    // The compressed data of the current image, in file order. One zlib stream may be cut at any
    // byte between chunks, so the spans are inflated as one.
    std::vector<Span> m_pending;
    uint64_t m_pendingSize = 0;
    size_t m_nextSpan = 0;
    std::vector<uint8_t> m_rows;
    std::vector<uint8_t> m_rgbaRow;
    z_stream m_zs;
    bool m_inflating = false;

    // The current image is the default image until the first frame control chunk.
    Region m_region;
    // Set by the first frame control and never cleared: image data before it is the default image,
    // data after it belongs to a frame.
    bool m_inFrames = false;
    // True from a frame control until its frame is decoded; with no pending data it reveals a
    // frame without an image.
    bool m_frameOpen = false;
    bool m_haveDefault = false;
    uint32_t m_frameControls = 0;
    // The composed picture that frames build on, created by the first frame.
    std::vector<uint8_t> m_canvas;
    // The region's pixels from before the frame was drawn, for DisposePrevious.
    std::vector<uint8_t> m_saved;
};

void ApngReader::read()
{
    readHeader();
    while(true) {
        const size_t left = m_size - m_pos;
        if(left == 0)
            refuse("file ends before the IEND chunk");
        if(left < 8)
            refuse("file ends inside a chunk header");
        const uint32_t length = readU32(m_bytes + m_pos);
        const uint32_t type = readU32(m_bytes + m_pos + 4);
        // Past a name that is no chunk name the rest is not trusted; what was decoded stands.
        if(!isChunkName(type))
            break;
        if(length > 0x7fffffffu)
            refuse(stdext::format("%s chunk length %u out of range", chunkName(type), length));
        // Length, name and CRC take four bytes each, which makes the 12. The sum is 64-bit so that
        // a large length can't wrap past the check.
        if(uint64_t(length) + 12 > left)
            refuse(stdext::format("%s chunk runs past the end of the file", chunkName(type)));
        const uint8_t* data = m_bytes + m_pos + 8;
        if(isCritical(type)) {
            // The CRC covers the name and the data but not the length.
            const uLong crc = crc32(crc32(0, m_bytes + m_pos + 4, 4), data, length);
            if(crc != readU32(data + length))
                refuse(stdext::format("bad CRC in %s chunk", chunkName(type)));
        }
        m_pos += uint64_t(length) + 12;

        if(type == kIDAT) {
            addData(data, length);
        } else if(type == kFDAT) {
            if(length < 4)
                refuse("fdAT chunk too short");
            // The first four bytes are the chunk's sequence number, which is skipped; frames are
            // taken in file order.
            addData(data + 4, length - 4);
        } else if(type == kPLTE) {
            // Only whole triples count: 7 bytes fill entries 0 and 1. Entries not given keep the
            // defaults from readHeader.
            for(uint32_t i = 0; i < 256 && 3 * i + 3 <= length; ++i)
                std::memcpy(m_palette[i], data + 3 * i, 3);
        } else if(type == kTRNS) {
            readTransparency(data, length);
        } else if(type == kACTL) {
            if(length < 8)
                refuse("acTL chunk too short");
            // The declared count only bounds the frame controls; frames are made as they come.
            m_out.declaredFrames = readU32(data);
            m_out.playCount = readU32(data + 4);
        } else if(type == kFCTL) {
            readFrameControl(data, length);
        } else if(type == kIEND) {
            // No frame control follows the last image, so the end chunk is what triggers its
            // decoding.
            if(!m_pending.empty())
                finishImage();
            else if(m_frameOpen)
                refuse(stdext::format("frame %u has no image data", m_frameControls - 1));
            break;
        }
    }
    // A frame still open when reading stopped early is dropped, never shown half made.
    if(!m_haveDefault && m_out.frames.empty())
        refuse("no image data");
    // Without image data before the first frame control there is no default image, and the first
    // composed frame takes its place.
    if(!m_haveDefault)
        m_out.stillImage = m_out.frames.front();
}

void ApngReader::readHeader()
{
    if(m_size < 8 || std::memcmp(m_bytes, signature, 8) != 0)
        refuse("not a PNG file");
    // 25 bytes are the whole IHDR chunk: length, name, 13 bytes of data and CRC. The header fields
    // then start at 8 + 8 = 16.
    if(m_size < 8 + 25 || readU32(m_bytes + 8) != 13 || readU32(m_bytes + 12) != kIHDR)
        refuse("no IHDR chunk at the start of the file");
    const uint8_t* h = m_bytes + 16;
    if(crc32(0, m_bytes + 12, 17) != readU32(h + 13))
        refuse("bad CRC in IHDR chunk");
    m_pos = 8 + 25;

    const uint32_t width = readU32(h);
    const uint32_t height = readU32(h + 4);
    m_depth = h[8];
    m_colorType = h[9];
    if(width == 0 || height == 0 || width > kPngMaxSide || height > kPngMaxSide)
        refuse(stdext::format("image size %ux%u out of range", width, height));
    // Computed in 64 bits and checked before anything is allocated for the pixels.
    if(uint64_t(width) * height * 4 > kPngMaxDecodeBytes)
        refuse(stdext::format("image of %ux%u exceeds the decode memory limit", width, height));
    if(!validDepth(m_colorType, m_depth))
        refuse(stdext::format("bit depth %d is not valid for colour type %d", int(m_depth), int(m_colorType)));
    if(h[12] > 1)
        refuse(stdext::format("unknown interlace method %d", int(h[12])));
    m_interlaced = h[12] == 1;

    static constexpr uint32_t channels[7] = {1, 0, 3, 1, 2, 0, 4};
    // Bits of one pixel in the file: RGB at depth 16 gives 3 * 16 = 48. The zeros in the table
    // belong to colour types refused above.
    m_bitsPerPixel = channels[m_colorType] * m_depth;
    m_out.width = width;
    m_out.height = height;
    m_out.bpp = 4;
    m_out.colorType = 6;
    // The default image covers the whole canvas, so the region starts out as that.
    m_region.width = width;
    m_region.height = height;

    // Each palette entry starts as the opaque grey of its own index, so an index the file doesn't
    // define still has a colour.
    for(int i = 0; i < 256; ++i) {
        m_palette[i][0] = m_palette[i][1] = m_palette[i][2] = static_cast<uint8_t>(i);
        m_alpha[i] = 255;
    }
}

void ApngReader::readTransparency(const uint8_t* p, uint32_t n)
{
    if(m_colorType == 0) {
        if(n < 2)
            refuse("tRNS chunk too short");
        m_transparentKey[0] = readU16(p);
    } else if(m_colorType == 2) {
        if(n < 6)
            refuse("tRNS chunk too short");
        for(int i = 0; i < 3; ++i)
            m_transparentKey[i] = readU16(p + 2 * i);
    }
    m_transparency = true;
    // For palette images the chunk holds one alpha per entry; entries past its end stay opaque.
    std::memcpy(m_alpha, p, std::min<uint32_t>(n, 256));
}

void ApngReader::readFrameControl(const uint8_t* p, uint32_t n)
{
    if(n < 26)
        refuse("fcTL chunk too short");
    // Counts from 0, so the first frame control has index 0 and needs a declared count of at least
    // 1.
    const uint32_t index = m_frameControls;
    if(index + 1 > m_out.declaredFrames)
        refuse(stdext::format("more frame control chunks than the %u declared", m_out.declaredFrames));
    // Held at once: the still image, the canvas and every frame so far.
    if((uint64_t(index) + 3) * canvasBytes() > kPngMaxDecodeBytes)
        refuse(stdext::format("animation of %u frames exceeds the decode memory limit", index + 1));

    Region next;
    next.width = readU32(p + 4);
    next.height = readU32(p + 8);
    next.x = readU32(p + 12);
    next.y = readU32(p + 16);
    // The sums are 64-bit so that an offset near the 32-bit limit can't wrap round and pass as
    // inside the canvas. decodeRegion writes without further bounds checks and relies on this.
    if(next.width == 0 || next.height == 0 || uint64_t(next.x) + next.width > m_out.width ||
       uint64_t(next.y) + next.height > m_out.height)
        refuse(stdext::format("frame %u (%ux%u at %u,%u) lies outside the %ux%u canvas", index, next.width, next.height,
                              next.x, next.y, m_out.width, m_out.height));
    const uint32_t numerator = readU16(p + 20);
    uint32_t denominator = readU16(p + 22);
    // A denominator of 0 stands for hundredths of a second: 5 / 0 is 50 ms.
    if(denominator == 0)
        denominator = 100;
    // Seconds as a fraction become whole milliseconds, rounded down: 1 / 30 gives 33. The cap
    // keeps the value within 16 bits.
    next.delay = static_cast<uint16_t>(std::min<uint32_t>(numerator * 1000u / denominator, 65535));
    next.dispose = p[24];
    next.blend = p[25];
    // Before the first frame the canvas is clear, so there is nothing to blend with, and restoring
    // the earlier pixels is the same as clearing the region.
    if(index == 0) {
        next.blend = BlendSource;
        if(next.dispose == DisposePrevious)
            next.dispose = DisposeBackground;
    }
    // Without any transparency the pixels are opaque and blending would just copy them;
    // BlendSource lets decodeRegion write them straight into place.
    if((m_colorType == 0 || m_colorType == 2 || m_colorType == 3) && !m_transparency)
        next.blend = BlendSource;

    // The image before this chunk is decoded first, because finishImage still needs the old
    // m_region and m_inFrames, which are replaced below.
    if(!m_pending.empty())
        finishImage();
    else if(m_frameOpen)
        refuse(stdext::format("frame %u has no image data", index - 1));
    m_region = next;
    m_inFrames = true;
    m_frameOpen = true;
    ++m_frameControls;
}

void ApngReader::addData(const uint8_t* p, uint32_t n)
{
    // Empty chunks are dropped, so an empty m_pending means that no image data has arrived.
    if(n == 0)
        return;
    m_pending.push_back({p, n});
    m_pendingSize += n;
}

void ApngReader::finishImage()
{
    if(m_inFrames) {
        if(m_canvas.empty())
            m_canvas.assign(canvasBytes(), 0);
        const uint32_t stride = m_out.width * 4;
        const size_t regionRow = size_t(m_region.width) * 4;
        uint8_t* origin = m_canvas.data() + size_t(m_region.y) * stride + size_t(m_region.x) * 4;
        // Saved before decoding, which overwrites these pixels.
        if(m_region.dispose == DisposePrevious) {
            m_saved.resize(regionRow * m_region.height);
            for(uint32_t y = 0; y < m_region.height; ++y)
                std::memcpy(m_saved.data() + y * regionRow, origin + size_t(y) * stride, regionRow);
        }
        decodeRegion(m_canvas.data(), m_region, nullptr);
        // Each frame is a copy of the full canvas, not only of its region. It is taken before the
        // disposal below, which prepares the canvas for the next frame.
        m_out.frames.push_back(m_canvas);
        m_out.delays.push_back(m_region.delay);
        for(uint32_t y = 0; y < m_region.height; ++y) {
            uint8_t* row = origin + size_t(y) * stride;
            if(m_region.dispose == DisposeBackground)
                std::memset(row, 0, regionRow);
            else if(m_region.dispose == DisposePrevious)
                std::memcpy(row, m_saved.data() + y * regionRow, regionRow);
        }
        m_frameOpen = false;
    } else {
        m_out.stillImage.clear();
        m_out.stillImage.reserve(canvasBytes());
        decodeRegion(nullptr, m_region, &m_out.stillImage);
        m_haveDefault = true;
    }
    // The next image must start with no spans, or its stream would begin with this one's bytes.
    m_pending.clear();
    m_pendingSize = 0;
}

void ApngReader::startInflate()
{
    if(!m_inflating) {
        std::memset(&m_zs, 0, sizeof(m_zs));
        if(inflateInit(&m_zs) != Z_OK)
            refuse("unable to start inflating");
        m_inflating = true;
    } else {
        // Keeps zlib's memory and starts a new stream, which is cheaper than a new initialisation
        // for each frame.
        inflateReset(&m_zs);
    }
    // Forgets input left over from the image before, so that inflateInto begins with the first
    // span.
    m_zs.avail_in = 0;
    m_nextSpan = 0;
}

// Exactly size bytes from the pending stream; whatever the stream holds past the image is never asked for.
void ApngReader::inflateInto(uint8_t* out, size_t size)
{
    m_zs.next_out = out;
    m_zs.avail_out = static_cast<uInt>(size);
    while(m_zs.avail_out > 0) {
        if(m_zs.avail_in == 0) {
            // Output is still wanted but no input is left, so the stream was cut short.
            if(m_nextSpan == m_pending.size())
                refuse("image data too short");
            m_zs.next_in = const_cast<Bytef*>(m_pending[m_nextSpan].data);
            m_zs.avail_in = m_pending[m_nextSpan].size;
            ++m_nextSpan;
        }
        const int ret = inflate(&m_zs, Z_NO_FLUSH);
        if(ret == Z_STREAM_END && m_zs.avail_out > 0)
            refuse("image data too short");
        // Z_BUF_ERROR only says that this call could make no progress; the loop goes on with the
        // next span or refuses when there is none.
        if(ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
            refuse(stdext::format("corrupt image data (%s)", m_zs.msg ? m_zs.msg : "inflate failed"));
    }
}

void ApngReader::decodeRegion(uint8_t* dest, const Region& region, std::vector<uint8_t>* append)
{
    const Adam7Pass* passes = m_interlaced ? kAdam7 : kWholeImage;
    const int passCount = m_interlaced ? 7 : 1;
    uint64_t filteredSize = 0;
    for(int i = 0; i < passCount; ++i) {
        const Adam7Pass& pass = passes[i];
        // Rounds up to count the columns a pass has. For a width of 5 and a pass with x0 = 2 and
        // dx = 4 that is (5 - 2 + 3) / 4 = 1. A pass that starts beyond the edge has none and
        // takes no bytes in the stream.
        const uint64_t w = region.width > pass.x0 ? (region.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        const uint64_t h = region.height > pass.y0 ? (region.height - pass.y0 + pass.dy - 1) / pass.dy : 0;
        if(w && h)
            filteredSize += h * (rowBytes(w) + 1);
    }
    // Stops a tiny file from claiming a huge image before the row buffers are made: 100 bytes of
    // data can account for at most 108 * 1032 = 111456 filtered bytes.
    if((m_pendingSize + 8) * kMaxInflateRatio < filteredSize)
        refuse("image data too short");
    startInflate();

    const PngRowConverter converter(m_colorType, m_depth, m_transparency, m_transparentKey, m_palette, m_alpha);
    m_rgbaRow.resize(size_t(region.width) * 4);
    // Pixels smaller than a byte use the neighbouring byte, hence the minimum of 1.
    const UnfilterFn unfilter = unfilterFor(std::max<uint32_t>(1, m_bitsPerPixel / 8));
    const size_t stride = size_t(m_out.width) * 4;
    // A batch of rows after one slot that keeps the last row of the batch before.
    const size_t widest = rowBytes(region.width) + 1;
    // For rows of 4001 bytes, 65536 / 4001 = 16 fit in a batch, which makes 17 slots. A row wider
    // than the batch size still gets a slot of its own.
    m_rows.resize(widest * (1 + std::max<size_t>(1, kInflateBatch / widest)));
    uint8_t* const base = m_rows.data();
    // Interlaced rows in order: passes 1 to 6 make the even rows, kept aside until pass 7 brings the odd one after each.
    const size_t rgbaRow = size_t(region.width) * 4;
    const uint32_t evenRows = (region.height + 1) / 2;
    std::unique_ptr<uint8_t[]> even;
    if(append && m_interlaced)
        even.reset(new uint8_t[evenRows * rgbaRow]);
    for(int i = 0; i < passCount; ++i) {
        const Adam7Pass& pass = passes[i];
        const uint32_t w = region.width > pass.x0 ? (region.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        const uint32_t h = region.height > pass.y0 ? (region.height - pass.y0 + pass.dy - 1) / pass.dy : 0;
        if(w == 0 || h == 0)
            continue;
        const size_t bytes = rowBytes(w);
        const size_t slot = bytes + 1;
        // Narrow passes fit more rows into the same buffer. No slot is wider than widest, so at
        // least two fit and the batch is never 0.
        const uint32_t batch = static_cast<uint32_t>(std::min<size_t>(h, m_rows.size() / slot - 1));
        // Straight into place when nothing is spread out or blended.
        const bool direct = pass.dx == 1 && region.blend == BlendSource;
        // Each pass is filtered as an image of its own, so its first row has none above it.
        const uint8_t* prev = nullptr;
        for(uint32_t y = 0; y < h;) {
            const uint32_t count = std::min(batch, h - y);
            // Slot 0 is left alone, as prev points into it from the second batch on.
            inflateInto(base + slot, count * slot);
            for(uint32_t k = 1; k <= count; ++k, ++y) {
                uint8_t* p = base + k * slot;
                const uint8_t filter = p[0];
                uint8_t* row = p + 1;
                if(filter > FilterPaeth)
                    refuse(stdext::format("bad filter type %d", int(filter)));
                unfilter(filter, row, prev, bytes);
                prev = row;

                if(append && pass.dx == 1) {
                    const uint8_t* rgba = row;
                    if(!converter.isIdentity()) {
                        converter.convert(row, m_rgbaRow.data(), w);
                        rgba = m_rgbaRow.data();
                    }
                    // Pass 7 brings row 2y + 1, so the finished even row 2y goes in front of it.
                    if(even)
                        append->insert(append->end(), even.get() + y * rgbaRow, even.get() + (y + 1) * rgbaRow);
                    append->insert(append->end(), rgba, rgba + size_t(w) * 4);
                    continue;
                }
                // Passes 1 to 6 touch even rows only, stored at half their number: in pass 5 (y0 =
                // 2, dy = 4), y = 1 is image row 6 and lies at row 3 of even.
                uint8_t* out = append ? even.get() + (pass.y0 + size_t(y) * pass.dy) / 2 * rgbaRow + pass.x0 * size_t(4)
                                      : dest + (region.y + pass.y0 + size_t(y) * pass.dy) * stride +
                                            (region.x + pass.x0) * size_t(4);
                if(direct) {
                    converter.convert(row, out, w);
                    continue;
                }
                converter.convert(row, m_rgbaRow.data(), w);
                // The converted pixels lie side by side; step spreads them to every dx-th place in
                // the output.
                const size_t step = size_t(pass.dx) * 4;
                const uint8_t* s = m_rgbaRow.data();
                if(region.blend == BlendOver) {
                    for(uint32_t x = 0; x < w; ++x, s += 4, out += step)
                        blendOver(s, out);
                } else {
                    for(uint32_t x = 0; x < w; ++x, s += 4, out += step)
                        std::memcpy(out, s, 4);
                }
            }
            if(y < h) {
                // The next batch overwrites these slots, so its upper neighbour is moved to slot 0
                // first.
                std::memcpy(base, base + count * slot, slot);
                prev = base + 1;
            }
        }
    }
    // The last even row of an odd height, or the only row, has no odd row after it.
    if(even)
        for(uint32_t y = region.height / 2; y < evenRows; ++y)
            append->insert(append->end(), even.get() + y * rgbaRow, even.get() + (y + 1) * rgbaRow);
}

} // namespace

void decodeApng(const uint8_t* bytes, size_t size, ApngImageData& data)
{
    // Emptied at the start, so after an exception the caller holds no old picture; the new one is
    // moved in only when complete.
    releaseApngImageData(data);
    ApngImageData result;
    ApngReader reader(bytes, size, result);
    reader.read();
    data = std::move(result);
}

void decodeApng(std::istream& in, ApngImageData& data)
{
    std::vector<uint8_t> bytes;
    char block[65536];
    // The last block is usually short, which makes read report failure though bytes have arrived;
    // gcount keeps them.
    while(in.read(block, sizeof(block)) || in.gcount() > 0)
        bytes.insert(bytes.end(), block, block + in.gcount());
    decodeApng(bytes.data(), bytes.size(), data);
}

void releaseApngImageData(ApngImageData& data)
{
    data = ApngImageData();
}
