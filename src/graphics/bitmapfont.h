// A bitmap font: a grid of 8-bit glyph cells on one texture, and the layout, measuring and wrapping of text in it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "graphics/declarations.h"
#include "graphics/stylekeywords.h"
#include "markup/declarations.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "stdext/sharedobject.h"
#include "stdext/size.h"

class BitmapFont : public stdext::shared_object {
public:
    explicit BitmapFont(const std::string& name);
    ~BitmapFont() override;

    // The descriptor's "Font" node; throws on a missing or bad key and on a font that could not lay out text.
    void load(const QVMLNodePtr& fontNode);

    // One position per byte of the text in a list that every font shares: valid until the next call,
    // and it may hold stale entries past the text's length.
    const std::vector<Point>& computeGlyphPositions(const std::string& text, Fw::AlignmentFlag align = Fw::AlignTopLeft,
                                                    Size* textBoxSize = nullptr) const;
    Size measureText(const std::string& text) const;
    // Appends one textured rectangle per visible glyph, cut to the screen rectangle.
    void layoutTextInRect(CoordinateBuffer& buffer, const std::string& text, const Rect& screenRect,
                          Fw::AlignmentFlag align = Fw::AlignTopLeft) const;
    void drawText(const std::string& text, const Rect& screenRect, Fw::AlignmentFlag align = Fw::AlignTopLeft) const;
    std::string wrapText(const std::string& text, int maxWidth) const;

    const std::string& getName() const { return m_name; }
    int getGlyphHeight() const { return m_glyphHeight; }
    const Size& getGlyphSpacing() const { return m_glyphSpacing; }
    const TexturePtr& getTexture() const { return m_texture; }
    const std::array<Size, 256>& getGlyphsSize() const { return m_glyphsSize; }
    const std::array<Rect, 256>& getGlyphsTextureCoords() const { return m_glyphsTextureCoords; }
    int getYOffset() const { return m_yOffset; }

private:
    class Measure;

    std::string m_name;
    int m_glyphHeight = 0;
    int m_firstGlyph = 0;
    int m_yOffset = 0;
    Size m_glyphSpacing{-1, -1};
    TexturePtr m_texture;
    std::array<Rect, 256> m_glyphsTextureCoords;
    std::array<Size, 256> m_glyphsSize;
};
