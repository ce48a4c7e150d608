// Widget text: one text in its font and colour, laid out, wrapped, auto-resizing, drawn from cached glyphs.
#include "ui/uiwidget.h"

#include "graphics/bitmapfont.h"
#include "graphics/fontmanager.h"
#include "graphics/painter.h"
#include "markup/qvmlnode.h"
#include "stdext/string.h"
#include "ui/uimanager.h"

// Keeps a widget's text, derives the string that is drawn, sizes the widget to it and draws it
// from cached glyph coordinates. Setters store a property and then run updateText, which rebuilds
// m_drawText from m_text, may resize the widget and raises m_textMustRecache. drawText lays the
// glyphs out again only when that flag is up or the screen rectangle has changed. Style nodes
// reach the same setters through parseTextStyle.
BitmapFontPtr UIWidget::defaultFont()
{
    return g_fonts.getDefaultFont();
}

// Upper-casing comes before the comparison, so with m_textOnlyUpperCase set, "abc" over a stored
// "ABC" counts as no change: no layout and no callback.
void UIWidget::setText(std::string text, bool dontFireLuaCall)
{
    if(m_textOnlyUpperCase)
        stdext::toupper(text);
    if(text == m_text)
        return;
    // A Lua handler run below may release the widget; this reference keeps it alive until the call
    // returns.
    const UIWidgetPtr keep = self();
    std::string oldText = std::move(m_text);
    m_text = std::move(text);
    updateText();
    if(!dontFireLuaCall) {
        // onTextChange takes references, so a handler that sets the text again would otherwise
        // alter the value it was given.
        const std::string newText = m_text;
        onTextChange(newText, oldText);
    }
}

void UIWidget::setFont(const std::string& fontName)
{
    m_font = g_fonts.getFont(fontName);
    updateText();
    onFontChange(fontName);
}

void UIWidget::setTextOffset(const Point& offset)
{
    m_textOffset = offset;
    updateText();
}

void UIWidget::setTextWrap(bool wrap)
{
    m_textWrap = wrap;
    updateText();
}

void UIWidget::setTextAutoResize(bool autoResize)
{
    m_textHorizontalAutoResize = autoResize;
    m_textVerticalAutoResize = autoResize;
    updateText();
}

void UIWidget::setTextHorizontalAutoResize(bool autoResize)
{
    m_textHorizontalAutoResize = autoResize;
    updateText();
}

void UIWidget::setTextVerticalAutoResize(bool autoResize)
{
    m_textVerticalAutoResize = autoResize;
    updateText();
}

std::string UIWidget::getFont() const
{
    return m_font ? m_font->getName() : std::string();
}

Size UIWidget::getTextSize() const
{
    // Measures the wrapped string alone; updateText adds padding and offset itself.
    return m_font ? m_font->measureText(m_drawText) : Size(0, 0);
}

void UIWidget::resizeToText()
{
    const Size size = getTextSize();
    setRect(Rect(m_rect.topLeft(), size));
}

void UIWidget::updateText()
{
    // Wrapping needs a width, so a widget without a valid rectangle is first measured on its
    // unwrapped text. A width of 100 with an x offset of 10 wraps at 90.
    if(m_textWrap && m_rect.isValid() && m_font)
        m_drawText = m_font->wrapText(m_text, getWidth() - m_textOffset.x);
    else
        m_drawText = m_text;

    if(m_rect.isValid() && !m_textHorizontalAutoResize && !m_textVerticalAutoResize) {
        m_textMustRecache = true;
        return;
    }

    Size textBox = m_font ? m_font->measureText(m_drawText) : Size(0, 0);
    textBox.setWidth(textBox.width() + m_padding.left + m_padding.right + m_textOffset.x);
    textBox.setHeight(textBox.height() + m_padding.top + m_padding.bottom + m_textOffset.y);

    Size size = getSize();
    // Under wrapping the width decides the line breaks, so horizontal auto-resize leaves it alone
    // unless it is still zero.
    if(size.width() <= 0 || (m_textHorizontalAutoResize && !m_textWrap))
        size.setWidth(textBox.width());
    if(size.height() <= 0 || m_textVerticalAutoResize)
        size.setHeight(textBox.height());
    setRect(Rect(m_rect.topLeft(), size));
    // The rectangle can come out the same for a different text, and drawText would then see equal
    // coordinates; the flag forces a new layout.
    m_textMustRecache = true;
}

void UIWidget::drawText(const Rect& screenCoords)
{
    // Leaving here keeps m_textMustRecache as it is, so a pending layout happens at the first draw
    // that shows something.
    if(m_drawText.empty() || m_color.a() == 0.0f || !m_font)
        return;
    if(screenCoords != m_textCachedScreenCoords || m_textMustRecache) {
        CoordinateBuffer& buffer = m_textCoordsBuffer;
        buffer.clear();
        m_textMustRecache = false;
        Rect textRect = screenCoords;
        textRect.setTopLeft(screenCoords.topLeft() + m_textOffset);
        m_font->layoutTextInRect(buffer, m_drawText, textRect, m_textAlign);
        m_textCachedScreenCoords = screenCoords;
    }
    // The colour is not part of the cached coordinates, so changing it needs no new layout.
    g_painter->setColor(m_color);
    if(const TexturePtr& texture = m_font->getTexture())
        g_painter->drawTexturedCoordinates(m_textCoordsBuffer, texture.get());
}

void UIWidget::onTextChange(const std::string& text, const std::string& oldText)
{
    g_ui.requestRepaint();
    callLuaField("onTextChange", text, oldText);
}

void UIWidget::onFontChange(const std::string& font)
{
    callLuaField("onFontChange", font);
}

void UIWidget::parseTextStyle(const QVMLNodePtr& styleNode)
{
    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if(tag == "text")
            setText(node->value<std::string>());
        else if(tag == "text-align")
            setTextAlign(Fw::translateAlignment(node->value<std::string>()));
        else if(tag == "text-offset")
            setTextOffset(node->value<Point>());
        else if(tag == "text-wrap")
            setTextWrap(node->value<bool>());
        else if(tag == "text-auto-resize")
            setTextAutoResize(node->value<bool>());
        else if(tag == "text-horizontal-auto-resize")
            setTextHorizontalAutoResize(node->value<bool>());
        else if(tag == "text-vertical-auto-resize")
            setTextVerticalAutoResize(node->value<bool>());
        else if(tag == "text-only-upper-case") {
            setTextOnlyUpperCase(node->value<bool>());
            // Sends the current text through setText again so that upper-casing reaches it.
            // Turning the option off does not bring lower case back, as m_text holds the converted
            // letters.
            setText(m_text);
        } else if(tag == "font")
            setFont(node->value<std::string>());
    }
}
