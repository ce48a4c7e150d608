// Bitmap fonts: loading the glyph grid from a descriptor, glyph positions, clipped layout, measuring and wrapping.
#include "graphics/bitmapfont.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

#include "graphics/coordinatebuffer.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "image/image.h"
#include "markup/qvmlnode.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "stdext/math.h"
#include "stdext/string.h"

namespace {

// Shared by every font, so that laying text out every frame reuses the same storage.
std::vector<Point>& glyphPositions()
{
    static std::vector<Point> positions;
    return positions;
}

std::vector<int64_t>& lineWidths()
{
    static std::vector<int64_t> widths;
    return widths;
}

CoordinateBuffer& drawBuffer()
{
    static CoordinateBuffer buffer;
    return buffer;
}

// The rightmost column of the cell holding a pixel with alpha in the glyph's rows, plus one; the full
// cell width for a blank cell. Whatever lies outside the picture counts as transparent.
int measureGlyphWidth(Image& image, int x0, int y0, int cellWidth, int glyphHeight)
{
    const uint8_t* pixels = image.getPixelData();
    const int width = image.getWidth(), height = image.getHeight(), bpp = image.getBpp();
    const int yEnd = int(std::min<int64_t>(int64_t(y0) + glyphHeight, height));
    for(int x = int(std::min<int64_t>(int64_t(x0) + cellWidth, width)) - 1; x >= x0; --x) {
        for(int y = y0; y < yEnd; ++y) {
            if(pixels[(size_t(y) * width + x) * bpp + bpp - 1] != 0)
                return x - x0 + 1;
        }
    }
    return cellWidth;
}

} // namespace

// Text widths as measureText gives them, taken byte by byte, so that wrapping measures each
// candidate line in the time of the bytes it adds rather than the whole line again.
class BitmapFont::Measure {
public:
    explicit Measure(const BitmapFont& font) : m_sizes(&font.m_glyphsSize), m_spacing(font.m_glyphSpacing.width()) {}
    // A text of one line, its glyph advances summed by the caller.
    Measure(const BitmapFont& font, int64_t advances, bool endsInGlyph, bool empty) : Measure(font)
    {
        m_line = advances;
        m_endsInGlyph = endsInGlyph;
        m_empty = empty;
    }

    void add(uint8_t c)
    {
        m_empty = false;
        if(c == '\n') {
            m_done = std::max(m_done, lineWidth());
            m_line = 0;
            m_endsInGlyph = false;
        } else if(c > 31) {
            m_line += int64_t((*m_sizes)[c].width()) + m_spacing;
            m_endsInGlyph = true;
        } else {
            m_endsInGlyph = false;
        }
    }
    void add(std::string_view text)
    {
        for(char c : text)
            add(static_cast<uint8_t>(c));
    }
    // The same as adding the text's bytes, given the text measured on its own: a text of one line
    // is taken whole, without walking its bytes again.
    void append(const Measure& measured, std::string_view text)
    {
        if(measured.m_done != INT64_MIN) {
            add(text);
        } else if(!measured.m_empty) {
            m_line += measured.m_line;
            m_endsInGlyph = measured.m_endsInGlyph;
            m_empty = false;
        }
    }
    // Held to int as measureText gives it, so that wrapping decides as measuring does.
    int width() const { return stdext::clamp_to_int(std::max(m_done, lineWidth())); }

private:
    // No spacing after the last glyph of the text or of a line.
    int64_t lineWidth() const { return m_line - (m_endsInGlyph ? m_spacing : 0); }

    const std::array<Size, 256>* m_sizes;
    int64_t m_spacing;
    // The widest line closed by a line feed, if any.
    int64_t m_done = INT64_MIN;
    int64_t m_line = 0;
    bool m_endsInGlyph = false;
    bool m_empty = true;
};

BitmapFont::BitmapFont(const std::string& name) : m_name(name) {}

BitmapFont::~BitmapFont() = default;

void BitmapFont::load(const QVMLNodePtr& fontNode)
{
    const std::string textureFile = stdext::resolve_path(fontNode->at("texture")->value(), fontNode->source());
    const Size glyphSize = fontNode->at("glyph-size")->value<Size>();
    const int glyphHeight = fontNode->at("height")->value<int>();
    const int yOffset = fontNode->valueAt<int>("y-offset", 0);
    const int firstGlyph = fontNode->valueAt<int>("first-glyph", 32);
    const Size spacing = fontNode->valueAt<Size>("spacing", Size(0, 0));
    const int spaceWidth = fontNode->valueAt<int>("space-width", glyphSize.width());
    const QVMLNodePtr fixedWidthNode = fontNode->get("fixed-glyph-width");
    const int fixedWidth = fixedWidthNode ? fixedWidthNode->value<int>() : 0;

    // Refused before anything is kept: these would divide by zero, give negative widths or index past the tables.
    if(glyphSize.width() <= 0 || (fixedWidthNode && fixedWidth <= 0))
        stdext::throw_exception("glyph width must be greater than 0");
    if(glyphSize.height() < 0 || glyphHeight < 0 || spaceWidth < 0)
        stdext::throw_exception("glyph sizes cannot be negative");
    if(firstGlyph < 0 || firstGlyph > 255)
        stdext::throw_exception(stdext::format("first glyph %d is not within 0..255", firstGlyph));
    const TexturePtr texture = g_textures.getTexture(textureFile);
    if(!texture || texture->isEmpty())
        stdext::throw_exception(stdext::format("unable to load font texture '%s'", textureFile));
    const int cellsPerRow = texture->getWidth() / glyphSize.width();
    if(cellsPerRow <= 0)
        stdext::throw_exception(stdext::format("font texture '%s' is narrower than one glyph", textureFile));
    if(glyphSize.height() > texture->getHeight())
        stdext::throw_exception(stdext::format("font texture '%s' is shorter than one glyph", textureFile));

    std::array<Size, 256> sizes = m_glyphsSize;
    if(fixedWidthNode) {
        for(int c = firstGlyph; c < 256; ++c)
            sizes[c] = Size(fixedWidth, glyphHeight);
    } else if(ImagePtr image = Image::load(textureFile)) {
        const int imageCells = image->getWidth() / glyphSize.width();
        for(int c = firstGlyph; imageCells > 0 && c < 256; ++c) {
            const int r = c - firstGlyph;
            const int x0 = (r % imageCells) * glyphSize.width();
            const int64_t y0 = int64_t(r / imageCells) * glyphSize.height();
            // A cell below the picture is blank.
            const int width = y0 < image->getHeight()
                                  ? measureGlyphWidth(*image, x0, int(y0), glyphSize.width(), glyphHeight)
                                  : glyphSize.width();
            sizes[c] = Size(width, glyphHeight);
        }
    }
    sizes[32].setWidth(spaceWidth);
    sizes[160].setWidth(spaceWidth);
    sizes[127].setWidth(1);
    sizes[10] = Size(1, glyphHeight);

    std::array<Rect, 256> textureCoords = m_glyphsTextureCoords;
    for(int c = firstGlyph; c < 256; ++c) {
        const int r = c - firstGlyph;
        const int64_t left = int64_t(r % cellsPerRow) * glyphSize.width();
        const int64_t top = int64_t(r / cellsPerRow) * glyphSize.height();
        const int64_t right = left + sizes[c].width() - 1, bottom = top + glyphHeight - 1;
        // A glyph height or width of any int may reach past the coordinates a rectangle can hold.
        if(right > INT_MAX || bottom > INT_MAX)
            stdext::throw_exception(
                stdext::format("the glyph grid of font texture '%s' does not fit in int coordinates", textureFile));
        textureCoords[c] = Rect(Point(int(left), int(top)), Point(int(right), int(bottom)));
    }

    m_glyphHeight = glyphHeight;
    m_firstGlyph = firstGlyph;
    m_yOffset = yOffset;
    m_glyphSpacing = spacing;
    m_texture = texture;
    m_glyphsSize = sizes;
    m_glyphsTextureCoords = textureCoords;
}

const std::vector<Point>& BitmapFont::computeGlyphPositions(const std::string& text, Fw::AlignmentFlag align,
                                                            Size* textBoxSize) const
{
    std::vector<Point>& positions = glyphPositions();
    if(text.empty()) {
        if(textBoxSize)
            *textBoxSize = Size(0, m_glyphHeight);
        return positions;
    }
    if(positions.size() < text.size())
        positions.resize(text.size());

    std::vector<int64_t>& widths = lineWidths();
    widths.clear();
    const int64_t spacing = m_glyphSpacing.width();
    int64_t line = 0;
    bool endsInGlyph = false;
    for(char byte : text) {
        const uint8_t c = static_cast<uint8_t>(byte);
        if(c == '\n') {
            widths.push_back(line - (endsInGlyph ? spacing : 0));
            line = 0;
            endsInGlyph = false;
        } else if(c > 31) {
            line += m_glyphsSize[c].width() + spacing;
            endsInGlyph = true;
        } else {
            endsInGlyph = false;
        }
    }
    widths.push_back(line - (endsInGlyph ? spacing : 0));
    const int64_t boxWidth = *std::max_element(widths.begin(), widths.end());

    auto lineStart = [&](int64_t width) -> int64_t {
        if(align & Fw::AlignRight)
            return boxWidth - width;
        if(align & Fw::AlignHorizontalCenter)
            return (boxWidth - width) / 2;
        return 0;
    };
    const int64_t lineStep = int64_t(m_glyphSpacing.height()) + m_glyphHeight;
    int64_t x = 0, y = m_yOffset;
    size_t lineIndex = 0;
    for(size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if(c == '\n') {
            y += lineStep;
            ++lineIndex;
        }
        if(i == 0 || c == '\n')
            x = lineStart(widths[lineIndex]);
        positions[i] = Point(stdext::clamp_to_int(x), stdext::clamp_to_int(y));
        if(c > 31)
            x += m_glyphsSize[c].width() + spacing;
    }
    if(textBoxSize)
        *textBoxSize = Size(stdext::clamp_to_int(boxWidth), stdext::clamp_to_int(y + m_glyphHeight));
    return positions;
}

Size BitmapFont::measureText(const std::string& text) const
{
    if(text.empty())
        return Size(0, m_glyphHeight);
    Measure measure(*this);
    measure.add(text);
    const int64_t lines = std::count(text.begin(), text.end(), '\n');
    const int64_t lineStep = int64_t(m_glyphSpacing.height()) + m_glyphHeight;
    return Size(measure.width(), stdext::clamp_to_int(m_yOffset + lines * lineStep + m_glyphHeight));
}

void BitmapFont::layoutTextInRect(CoordinateBuffer& buffer, const std::string& text, const Rect& screenRect,
                                  Fw::AlignmentFlag align) const
{
    if(!screenRect.isValid() || !m_texture)
        return;

    Size box;
    const std::vector<Point>& positions = computeGlyphPositions(text, align, &box);

    // Edges in 64 bits: a glyph far off the rectangle, or a rectangle spanning the whole int range, cannot wrap.
    const int64_t screenLeft = screenRect.left(), screenTop = screenRect.top();
    const int64_t screenRight = screenRect.right(), screenBottom = screenRect.bottom();
    int64_t dx = 0, dy = 0;
    if(align & Fw::AlignBottom)
        dy = (screenBottom - screenTop + 1) - box.height();
    else if(align & Fw::AlignVerticalCenter)
        dy = ((screenBottom - screenTop + 1) - box.height()) / 2;
    if(align & Fw::AlignRight)
        dx = (screenRight - screenLeft + 1) - box.width();
    else if(align & Fw::AlignHorizontalCenter)
        dx = ((screenRight - screenLeft + 1) - box.width()) / 2;

    for(size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if(c <= 31)
            continue;

        const Size& size = m_glyphsSize[c];
        int64_t left = positions[i].x + dx, top = positions[i].y + dy;
        int64_t right = left + size.width() - 1, bottom = top + size.height() - 1;
        const Rect& source = m_glyphsTextureCoords[c];
        int64_t sourceLeft = source.left(), sourceTop = source.top();
        int64_t sourceRight = source.right(), sourceBottom = source.bottom();

        if(bottom < 0 || right < 0)
            continue;
        if(top < 0) {
            sourceTop -= top;
            top = 0;
        }
        if(left < 0) {
            sourceLeft -= left;
            left = 0;
        }

        left += screenLeft;
        right += screenLeft;
        top += screenTop;
        bottom += screenTop;
        // A glyph absent from the font has a negative size and no pixel to draw.
        if(left > right || top > bottom)
            continue;
        if(left > screenRight || right < screenLeft || top > screenBottom || bottom < screenTop)
            continue;
        if(bottom > screenBottom) {
            sourceBottom -= bottom - screenBottom;
            bottom = screenBottom;
        }
        if(right > screenRight) {
            sourceRight -= right - screenRight;
            right = screenRight;
        }
        buffer.addRect(Rect(Point(int(left), int(top)), Point(int(right), int(bottom))),
                       Rect(Point(stdext::clamp_to_int(sourceLeft), stdext::clamp_to_int(sourceTop)),
                            Point(stdext::clamp_to_int(sourceRight), stdext::clamp_to_int(sourceBottom))));
    }
}

void BitmapFont::drawText(const std::string& text, const Rect& screenRect, Fw::AlignmentFlag align) const
{
    if(!m_texture)
        return;
    CoordinateBuffer& buffer = drawBuffer();
    buffer.clear();
    layoutTextInRect(buffer, text, screenRect, align);
    g_painter->drawTexturedCoordinates(buffer, m_texture.get());
}

std::string BitmapFont::wrapText(const std::string& text, int maxWidth) const
{
    if(text.empty())
        return std::string();

    // Every word goes out followed by a blank, and a line break turns the blank before a word into a line feed.
    // Until a word has to be cut the output is the text itself, so it starts as a copy and only the breaks are
    // written.
    std::string output(text);
    const size_t size = text.size();
    const int64_t spacing = m_glyphSpacing.width();
    const int64_t blankAdvance = m_glyphsSize[' '].width() + spacing;

    // Words of one line that fit: one walk with no branch on where a word ends, so its cost does not hang on
    // how well the word lengths can be predicted. The line always ends in a blank, a glyph, once it has a word.
    int64_t lineAdvances = 0, wordAdvances = 0;
    bool lineEmpty = true, wordEmpty = true, wordEndsInGlyph = false;
    size_t wordStart = 0, resume = std::string::npos;
    for(size_t i = 0; i <= size; ++i) {
        const uint8_t c = i < size ? static_cast<uint8_t>(text[i]) : ' ';
        const bool blank = c == ' ';
        const int64_t wordWidth = wordAdvances - (wordEndsInGlyph ? spacing : 0);
        if((blank && wordWidth > maxWidth) || c == '\n') {
            resume = wordStart;
            break;
        }
        const bool endsInGlyph = wordEmpty || wordEndsInGlyph;
        const int64_t candidate = lineAdvances + wordAdvances - (endsInGlyph ? spacing : 0);
        const bool lineBreak = blank && !lineEmpty && candidate > maxWidth;
        if(lineBreak)
            output[wordStart - 1] = '\n';
        const int64_t closedLine = (lineBreak ? 0 : lineAdvances) + wordAdvances + blankAdvance;
        lineAdvances = blank ? closedLine : lineAdvances;
        lineEmpty = lineEmpty && !blank;
        const int64_t advance = c > 31 ? m_glyphsSize[c].width() + spacing : 0;
        wordAdvances = blank ? 0 : wordAdvances + advance;
        wordEndsInGlyph = !blank && c > 31;
        wordEmpty = blank;
        wordStart = blank ? i + 1 : wordStart;
    }
    if(resume == std::string::npos)
        return output;

    // From a word holding a line feed, or too wide for a line, on: each word measured in full, and from the first
    // cut word on the output is appended.
    bool mirroring = true;
    size_t length = resume, lineStart = lineEmpty ? resume : 0;
    Measure lineMeasure(*this, lineAdvances, !lineEmpty, lineEmpty);

    auto place = [&](std::string_view word, const Measure& wordMeasure) {
        Measure candidate = lineMeasure;
        candidate.append(wordMeasure, word);
        if(length > lineStart && candidate.width() > maxWidth) {
            output[length - 1] = '\n';
            lineStart = length;
            candidate = wordMeasure;
        }
        if(!mirroring) {
            output += word;
            output += ' ';
        }
        length += word.size() + 1;
        candidate.add(' ');
        lineMeasure = candidate;
    };

    std::string piece;
    const std::string_view all(text);
    for(size_t start = resume; start <= size;) {
        size_t end = all.find(' ', start);
        if(end == std::string_view::npos)
            end = size;
        const std::string_view word = all.substr(start, end - start);
        start = end + 1;

        Measure wordMeasure(*this);
        wordMeasure.add(word);
        if(wordMeasure.width() <= maxWidth) {
            place(word, wordMeasure);
            continue;
        }
        if(mirroring) {
            output.resize(length);
            mirroring = false;
        }
        // Too wide for any line: cut where the next character and a hyphen would not fit.
        piece.clear();
        Measure pieceMeasure(*this);
        for(size_t k = 0; k < word.size(); ++k) {
            const uint8_t c = static_cast<uint8_t>(word[k]);
            Measure candidate = pieceMeasure;
            candidate.add(c);
            if(k + 1 < word.size())
                candidate.add('-');
            if(candidate.width() > maxWidth) {
                piece += '-';
                pieceMeasure.add('-');
                place(piece, pieceMeasure);
                piece.clear();
                pieceMeasure = Measure(*this);
            }
            piece += static_cast<char>(c);
            pieceMeasure.add(c);
        }
        place(piece, pieceMeasure);
    }

    // Without the blank after the last word.
    output.resize(length - 1);
    return output;
}
