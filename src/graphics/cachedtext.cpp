// Cached text: measured when its text or font is set, its quads kept across frames until text, font or rectangle change.
#include "graphics/cachedtext.h"

#include "graphics/bitmapfont.h"
#include "graphics/fontmanager.h"
#include "graphics/painter.h"
#include "graphics/texture.h"

// The setters and wrapping end in update, which measures at once but only marks the quads stale;
// the next draw lays them out, and later draws into the same rectangle reuse them. The constructor
// measures nothing, so the size is first worked out by one of those calls.
CachedText::CachedText() : m_font(g_fonts.getDefaultFont()) {}

CachedText::~CachedText() = default;

void CachedText::draw(const Rect& rect)
{
    if(!m_font)
        return;
    // The quads hold screen coordinates, so even a rectangle moved by one pixel needs a new
    // layout.
    if(m_textMustRecache || m_textCachedScreenCoords != rect) {
        m_textMustRecache = false;
        m_textCachedScreenCoords = rect;
        m_textCoordsBuffer.clear();
        m_font->layoutTextInRect(m_textCoordsBuffer, m_text, rect, Fw::AlignCenter);
    }
    if(m_font->getTexture())
        g_painter->drawTexturedCoordinates(m_textCoordsBuffer, m_font->getTexture().get());
}

void CachedText::update()
{
    if(m_font)
        m_textSize = m_font->measureText(m_text);
    m_textMustRecache = true;
}

void CachedText::wrapText(int maxWidth)
{
    if(!m_font)
        return;
    // The broken text replaces the stored one, so a later call with a greater width starts from
    // text that is already broken.
    m_text = m_font->wrapText(m_text, maxWidth);
    update();
}

void CachedText::setFont(const BitmapFontPtr& font)
{
    m_font = font;
    update();
}

void CachedText::setText(const std::string& text)
{
    m_text = text;
    update();
}
