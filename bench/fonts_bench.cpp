// Wrapping 10 KB of words at about 100 glyphs a line with a bitmap font, against a plain greedy wrap over the same
// glyph widths, and the wrap of 10 KB and 100 KB into one line; the font is loaded once under an X server (Xvfb).
#include "benchfiles.h"
#include "benchwindow.h"
#include "graphics/bitmapfont.h"
#include "graphics/fontmanager.h"
#include "graphics/graphics.h"
#include "image/image.h"
#include "image/pngencoder.h"
#include "platform/platformwindow.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr int kGlyphsPerLine = 100;

// Glyphs 3 to 8 pixels wide measured from a picture, one pixel apart. The window and the device are
// only needed to load it: both are shut again, so the other graphics benchmarks start from nothing.
BitmapFontPtr benchFont()
{
    static const BitmapFontPtr font = []() -> BitmapFontPtr {
        // The font's texture needs the device every drawing benchmark shares: it stays up.
        if(!std::getenv("DISPLAY") || !graphicsUp())
            return nullptr;
        const BenchFiles files("qvbench-fonts");
        ImagePtr sheet(new Image(Size(16 * 8, 14 * 10), 4));
        for(int c = 32; c < 256; ++c) {
            const int r = c - 32, width = 3 + c % 6;
            for(int y = 0; y < 10; ++y) {
                for(int x = 0; x < width; ++x)
                    sheet->getPixelData()[(size_t((r / 16) * 10 + y) * 128 + (r % 16) * 8 + x) * 4 + 3] = 255;
            }
        }
        files.write("bench.png", [&] {
            std::ostringstream png;
            encodePng(png, sheet->getWidth(), sheet->getHeight(), 4, sheet->getPixelData());
            return png.str();
        }());
        files.write("bench.qvfont", "Font\n  name: bench\n  texture: bench.png\n  glyph-size: 8 10\n"
                                    "  height: 10\n  spacing: 1 0\n  space-width: 4\n");
        return g_fonts.importFont("/bench") ? g_fonts.getFont("bench") : nullptr;
    }();
    return font;
}

// Words of 2 to 10 lower-case letters, one blank apart.
std::string words(size_t bytes)
{
    std::mt19937 random(5);
    std::string text;
    while(text.size() < bytes) {
        if(!text.empty())
            text += ' ';
        const int length = 2 + int(random() % 9);
        for(int i = 0; i < length; ++i)
            text += char('a' + random() % 26);
    }
    text.resize(bytes);
    if(text.back() == ' ')
        text.back() = 'a';
    return text;
}

// About 100 glyphs of the text's own mix.
int lineWidth(const BitmapFont& font, const std::string& text)
{
    return font.measureText(text).width() * kGlyphsPerLine / int(text.size());
}

// Greedy: a word goes on the line when the line, a blank and the word fit. Words here are never wider than a line.
std::string plainWrap(const std::array<int, 256>& advance, int spacing, const std::string& text, int maxWidth)
{
    std::string out;
    out.reserve(text.size());
    int line = -1;
    size_t start = 0;
    while(start <= text.size()) {
        size_t end = text.find(' ', start);
        if(end == std::string::npos)
            end = text.size();
        int word = -spacing;
        for(size_t i = start; i < end; ++i)
            word += advance[uint8_t(text[i])];
        if(line < 0) {
            line = word;
        } else if(line + spacing + advance[' '] + word <= maxWidth) {
            out += ' ';
            line += spacing + advance[' '] + word;
        } else {
            out += '\n';
            line = word;
        }
        out.append(text, start, end - start);
        start = end + 1;
    }
    return out;
}

struct WrapCase {
    BitmapFontPtr font;
    std::string text;
    int maxWidth = 0;
    std::array<int, 256> advance{};
};

const WrapCase& lineCase()
{
    static const WrapCase c = [] {
        WrapCase w;
        w.font = benchFont();
        if(!w.font)
            return w;
        w.text = words(10 * 1024);
        w.maxWidth = lineWidth(*w.font, w.text);
        for(int i = 0; i < 256; ++i)
            w.advance[i] = w.font->getGlyphsSize()[i].width() + w.font->getGlyphSpacing().width();
        return w;
    }();
    return c;
}

void BM_WrapText_Ours(benchmark::State& state)
{
    const WrapCase& c = lineCase();
    if(!c.font) {
        state.SkipWithError("no display");
        return;
    }
    for(auto _ : state)
        benchmark::DoNotOptimize(c.font->wrapText(c.text, c.maxWidth));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.text.size()));
}
BENCHMARK(BM_WrapText_Ours);

void BM_WrapText_Raw(benchmark::State& state)
{
    const WrapCase& c = lineCase();
    if(!c.font) {
        state.SkipWithError("no display");
        return;
    }
    const int spacing = c.font->getGlyphSpacing().width();
    if(plainWrap(c.advance, spacing, c.text, c.maxWidth) != c.font->wrapText(c.text, c.maxWidth)) {
        state.SkipWithError("the plain wrap differs from the font's");
        return;
    }
    for(auto _ : state)
        benchmark::DoNotOptimize(plainWrap(c.advance, spacing, c.text, c.maxWidth));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.text.size()));
}
BENCHMARK(BM_WrapText_Raw);

// One line wider than the whole text: the cost of a line that keeps growing.
void wrapWide(benchmark::State& state, size_t bytes)
{
    const BitmapFontPtr font = benchFont();
    if(!font) {
        state.SkipWithError("no display");
        return;
    }
    const std::string text = words(bytes);
    const int maxWidth = font->measureText(text).width() + 1;
    for(auto _ : state)
        benchmark::DoNotOptimize(font->wrapText(text, maxWidth));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_WrapText_Wide_10KB_Ours(benchmark::State& state)
{
    wrapWide(state, 10 * 1024);
}
BENCHMARK(BM_WrapText_Wide_10KB_Ours);

void BM_WrapText_Wide_100KB_Ours(benchmark::State& state)
{
    wrapWide(state, 100 * 1024);
}
BENCHMARK(BM_WrapText_Wide_100KB_Ours);

} // namespace
