// A text with its font, its measured size and its glyph quads, laid out again only when something changed.
#pragma once

#include <string>

#include "graphics/coordinatebuffer.h"
#include "graphics/declarations.h"
#include "stdext/rect.h"
#include "stdext/size.h"

class CachedText {
public:
    // Takes the font manager's default font.
    CachedText();
    ~CachedText();

    // Centred in the rectangle.
    void draw(const Rect& rect);
    void wrapText(int maxWidth);
    void setFont(const BitmapFontPtr& font);
    void setText(const std::string& text);
    // Measures the text again and marks the quads stale.
    void update();

    const std::string& getText() const { return m_text; }
    const Size& getTextSize() const { return m_textSize; }
    const BitmapFontPtr& getFont() const { return m_font; }

private:
    std::string m_text;
    Size m_textSize;
    bool m_textMustRecache = true;
    CoordinateBuffer m_textCoordsBuffer;
    Rect m_textCachedScreenCoords;
    BitmapFontPtr m_font;
};
