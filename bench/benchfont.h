// A bitmap font of solid 6 x 8 blocks for the drawing benchmarks: names and counts cost what real glyphs cost.
#pragma once

#include "image/image.h"
#include "image/pngencoder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Writes "<name>.png" and "<name>.qvfont" into the directory.
inline void writeBlockFont(const std::filesystem::path& dir, const std::string& name)
{
    ImagePtr sheet(new Image(Size(16 * 8, 14 * 10), 4));
    for(int c = 33; c < 256; ++c) {
        const int r = c - 32;
        for(int y = 0; y < 8; ++y)
            for(int x = 0; x < 6; ++x)
                std::fill_n(sheet->getPixelData() + (size_t((r / 16) * 10 + y) * 128 + (r % 16) * 8 + x) * 4, 4, 255);
    }
    std::ostringstream png;
    encodePng(png, sheet->getWidth(), sheet->getHeight(), 4, sheet->getPixelData());
    std::ofstream(dir / (name + ".png"), std::ios::binary) << png.str();
    std::ofstream(dir / (name + ".qvfont"))
        << "Font\n  name: " << name << "\n  texture: " << name << ".png\n  glyph-size: 8 10\n"
        << "  height: 8\n  fixed-glyph-width: 6\n  space-width: 6\n  spacing: 1 0\n";
}
