// Font pictures and descriptors made by the tests: a transparent grid of glyph cells with solid glyphs drawn in.
#pragma once

#include <string>

#include "graphics/fontmanager.h"
#include "image/image.h"
#include "support/graphicsfixture.h"
#include "support/logcapture.h"

namespace qvtest {

class GlyphSheet {
public:
    GlyphSheet(Size cell, int columns, int rows, int firstGlyph = 32)
        : image(solidImage(Size(cell.width() * columns, cell.height() * rows), Rgba{})), m_cell(cell),
          m_columns(columns), m_firstGlyph(firstGlyph)
    {
    }
    // An image of any size, the cells laid over it from the top left.
    GlyphSheet(Size cell, Size imageSize, int firstGlyph)
        : image(solidImage(imageSize, Rgba{})), m_cell(cell), m_columns(imageSize.width() / cell.width()),
          m_firstGlyph(firstGlyph)
    {
    }

    Point cellOrigin(int code) const
    {
        const int r = code - m_firstGlyph;
        return Point((r % m_columns) * m_cell.width(), (r / m_columns) * m_cell.height());
    }
    // A solid block in the cell's top-left corner.
    void glyph(int code, int width, int height, Rgba colour = {255, 255, 255, 255})
    {
        for(int y = 0; y < height; ++y) {
            for(int x = 0; x < width; ++x)
                pixel(code, x, y, colour);
        }
    }
    void pixel(int code, int x, int y, Rgba colour)
    {
        const Point origin = cellOrigin(code);
        setPixel(image, origin.x + x, origin.y + y, colour);
    }
    std::string png() const { return pngBytes(image); }

    ImagePtr image;

private:
    Size m_cell;
    int m_columns;
    int m_firstGlyph;
};

// A "Font" node with the given name and texture, followed by further key lines.
inline std::string fontDescriptor(const std::string& name, const std::string& texture, const std::string& lines)
{
    std::string text = "Font\n  name: " + name + "\n  texture: " + texture + "\n";
    size_t start = 0;
    while(start < lines.size()) {
        size_t end = lines.find('\n', start);
        if(end == std::string::npos)
            end = lines.size();
        text += "  " + lines.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return text;
}

inline bool logged(const std::string& text, Fw::LogLevel level = Fw::LogError)
{
    for(const LoggedLine& line : logHistory()) {
        if(line.level == level && line.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Fonts on the test's files: the device up, the registry as the program starts it.
class FontFilesTest : public TextureFilesTest {
protected:
    void SetUp() override
    {
        TextureFilesTest::SetUp();
        g_fonts.clearFonts();
    }
    void TearDown() override
    {
        g_fonts.clearFonts();
        TextureFilesTest::TearDown();
    }

    // Writes the picture and the descriptor under fonts/ and imports it; the font, or null.
    BitmapFontPtr importFont(const std::string& name, const GlyphSheet& sheet, const std::string& lines)
    {
        files.write("fonts/" + name + ".png", sheet.png());
        files.write("fonts/" + name + ".qvfont", fontDescriptor(name, name + ".png", lines));
        if(!g_fonts.importFont("/fonts/" + name))
            return nullptr;
        return g_fonts.getFont(name);
    }
};

} // namespace qvtest
