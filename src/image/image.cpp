// A picture in memory: loading, saving, blits, recolouring and mipmap levels.
#include "image/image.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/filestream.h"
#include "core/logger.h"
#include "core/resourcemanager.h"
#include "image/pngdecoder.h"
#include "image/pngencoder.h"
#include "stdext/exception.h"
#include "stdext/format.h"

// Holds a picture as packed rows and loads, saves, copies, recolours and halves it. The methods
// share one rule: m_pixels has width x height x bytes per pixel bytes without padding, so pixel
// (x, y) starts at (y * width + x) * bpp. The constructor sets this up, taking a negative side as
// 0, and copies exactly that many bytes from pixels, which must hold them. nextMipmap replaces
// buffer and size together to keep the rule. Copies need equal pixel widths, while recolouring and
// halving need four bytes per pixel.
Image::Image(const Size& size, int bpp, const uint8_t* pixels)
    : m_size(std::max(size.width(), 0), std::max(size.height(), 0)), m_bpp(bpp)
{
    m_pixels.resize(size_t(m_size.width()) * m_size.height() * std::max(bpp, 0));
    if(pixels)
        std::memcpy(m_pixels.data(), pixels, m_pixels.size());
}

ImagePtr Image::load(std::string file)
{
    file = g_resources.guessFilePath(file, "png");
    std::stringstream fin;
    try {
        g_resources.readFileStream(file, fin);
    } catch(const std::exception& e) {
        g_logger.error("unable to load image '%s': %s", file, std::string(e.what()));
        return nullptr;
    }
    // A file that does not decode is the caller's to report, with its own words.
    try {
        ApngImageData apng;
        decodeApng(fin, apng);
        // The decoder delivers RGBA whatever the file stored, so the image has four bytes per
        // pixel. For an animation this is the default image, or the first frame if there is none.
        return ImagePtr(new Image(Size(int(apng.width), int(apng.height)), 4, apng.stillImage.data()));
    } catch(const std::exception&) {
        return nullptr;
    }
}

void Image::savePng(const std::string& fileName)
{
    // Encoded first, so that an image the writer refuses leaves no empty file behind.
    std::stringstream data;
    encodePng(data, m_size.width(), m_size.height(), m_bpp, m_pixels.data());
    const std::string bytes = data.str();
    FileStreamPtr fin = g_resources.createFile(fileName);
    if(!fin)
        throw stdext::exception(stdext::format("failed to open file '%s' for write", fileName));
    fin->cache();
    fin->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    fin->flush();
    fin->close();
}

// The operation is the verb of the message, as in "cannot blit an image of 3 bytes per pixel into
// one of 4".
void Image::requireBpp(const Image& other, const char* operation) const
{
    if(other.m_bpp != m_bpp)
        throw stdext::exception(
            stdext::format("cannot %s an image of %d bytes per pixel into one of %d", operation, other.m_bpp, m_bpp));
}

void Image::blit(const Point& dest, const ImagePtr& other)
{
    if(!other || other->m_size.isEmpty())
        return;
    requireBpp(*other, "blit");
    // The ranges are in the other image's coordinates. With dest.x = -3, a source 10 wide and a
    // target 5 wide, x runs from 3 to min(10, 5 + 3) = 8, so columns 3 to 7 land on 0 to 4.
    // Without overlap the range is empty.
    const int x0 = std::max(0, -dest.x), x1 = std::min(other->getWidth(), getWidth() - dest.x);
    const int y0 = std::max(0, -dest.y), y1 = std::min(other->getHeight(), getHeight() - dest.y);
    // The last byte is the alpha where pixels have one.
    const bool alpha = m_bpp == 2 || m_bpp == 4;
    for(int y = y0; y < y1; ++y) {
        const uint8_t* src = other->m_pixels.data() + (size_t(y) * other->getWidth() + x0) * m_bpp;
        uint8_t* dst = m_pixels.data() + (size_t(y + dest.y) * getWidth() + x0 + dest.x) * m_bpp;
        for(int x = x0; x < x1; ++x, src += m_bpp, dst += m_bpp) {
            // Alpha is a switch here, not a blend: a source pixel with alpha 0 leaves the target
            // alone, and one with any other alpha replaces it whole.
            if(!alpha || src[m_bpp - 1] != 0)
                std::memcpy(dst, src, m_bpp);
        }
    }
}

void Image::paste(const ImagePtr& other)
{
    if(!other)
        return;
    requireBpp(*other, "paste");
    // Both top-left corners coincide and whole rows are copied, so clear pixels overwrite too,
    // unlike in blit. What lies outside the overlap keeps its bytes.
    const size_t rowBytes = size_t(std::min(getWidth(), other->getWidth())) * m_bpp;
    const int rows = std::min(getHeight(), other->getHeight());
    for(int y = 0; y < rows; ++y)
        std::memcpy(m_pixels.data() + size_t(y) * getWidth() * m_bpp,
                    other->m_pixels.data() + size_t(y) * other->getWidth() * m_bpp, rowBytes);
}

void Image::recolorByKey(const Color& key, const Color& a, const Color& b)
{
    if(m_bpp != 4)
        throw stdext::exception(stdext::format("cannot recolour an image of %d bytes per pixel", m_bpp));
    const uint8_t k[4] = {key.r8(), key.g8(), key.b8(), key.a8()};
    const uint8_t ca[4] = {a.r8(), a.g8(), a.b8(), a.a8()};
    const uint8_t cb[4] = {b.r8(), b.g8(), b.b8(), b.a8()};
    // Each pixel ends up as a or b. A match needs all four bytes, alpha included, so a pixel of
    // the key's colour with another alpha becomes b.
    for(size_t i = 0; i < m_pixels.size(); i += 4)
        std::memcpy(&m_pixels[i], std::memcmp(&m_pixels[i], k, 4) == 0 ? ca : cb, 4);
}

// Halves the image in place and returns true, or returns false and leaves it unchanged once it is
// 1x1 or empty, which ends a caller's loop.
bool Image::nextMipmap()
{
    const int w = getWidth(), h = getHeight();
    if(w < 1 || h < 1 || (w == 1 && h == 1))
        return false;
    if(m_bpp != 4)
        throw stdext::exception(stdext::format("cannot make mipmaps of an image of %d bytes per pixel", m_bpp));
    // Halving rounds down: 5x3 becomes 2x1. The blocks then cover columns 0 to 3 and rows 0 to 1,
    // and the odd last column and row are not read.
    const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
    // A side of 1 stays 1 and the other is averaged alone: blocks of 2 x 1 or 1 x 2.
    const int bw = w > 1 ? 2 : 1, bh = h > 1 ? 2 : 1;
    const uint32_t blockPixels = bw * bh;
    std::vector<uint8_t> next(size_t(nw) * nh * 4);
    uint8_t* out = next.data();
    for(int y = 0; y < nh; ++y) {
        for(int x = 0; x < nw; ++x, out += 4) {
            uint32_t color[3] = {0, 0, 0}, alpha = 0, counted = 0;
            for(int by = 0; by < bh; ++by) {
                for(int bx = 0; bx < bw; ++bx) {
                    const uint8_t* p = &m_pixels[((size_t(y) * bh + by) * w + size_t(x) * bw + bx) * 4];
                    // Nearly clear pixels would darken the edges of what shows.
                    if(p[3] > 15) {
                        for(int c = 0; c < 3; ++c)
                            color[c] += p[c];
                        alpha += p[3];
                        ++counted;
                    }
                }
            }
            // Colour is averaged over the counted pixels, alpha over the whole block. One opaque
            // pixel of red 200 among three clear ones gives red 200 / 1 = 200 and alpha 255 / 4 =
            // 63, so an edge fades without changing hue.
            for(int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(counted ? color[c] / counted : 0);
            out[3] = static_cast<uint8_t>(alpha / blockPixels);
        }
    }
    m_pixels.swap(next);
    m_size.resize(nw, nh);
    return true;
}
