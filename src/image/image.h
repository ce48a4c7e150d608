// A picture in memory: its size, bytes per pixel and pixel rows, loaded from and saved to PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/declarations.h"
#include "stdext/color.h"
#include "stdext/point.h"
#include "stdext/size.h"

class Image : public stdext::shared_object {
public:
    // Zero bytes, or a copy of as many bytes of pixels as the image holds.
    explicit Image(const Size& size, int bpp = 4, const uint8_t* pixels = nullptr);

    // Null when the file cannot be read (logged with the reason) or does not decode (not logged: the caller says
    // what the picture was for).
    static ImagePtr load(std::string file);
    void savePng(const std::string& fileName);

    // Both clip to this image and refuse an image of another pixel width.
    void blit(const Point& dest, const ImagePtr& other);
    void paste(const ImagePtr& other);

    void recolorByKey(const Color& key, const Color& a, const Color& b);
    bool nextMipmap();

    std::vector<uint8_t>& getPixels() { return m_pixels; }
    uint8_t* getPixelData() { return m_pixels.data(); }
    int getPixelCount() const { return m_size.width() * m_size.height(); }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    int getBpp() const { return m_bpp; }

private:
    void requireBpp(const Image& other, const char* operation) const;

    std::vector<uint8_t> m_pixels;
    Size m_size;
    int m_bpp;
};
