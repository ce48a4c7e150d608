// The text edit widget: layout glyph by glyph, scrolling, the blinking cursor, selection, keys and the clipboard.
#include "ui/uitextedit.h"

#include <algorithm>

#include "core/clock.h"
#include "graphics/bitmapfont.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "markup/qvmlnode.h"
#include "platform/mouse.h"
#include "platform/platformwindow.h"
#include "ui/uimanager.h"

// Turns the widget's text into clipped glyph rects, draws them, and edits the text from keys,
// mouse, clipboard and styles. update is the centre: it builds the displayed text, asks the font
// for positions, settles the scroll offset and fills the per-character rects that drawCursor and
// getTextPos read. It also sets m_glyphsMustRecache, so the next drawSelf rebuilds its two buffers
// from those rects. Edits pass through insertText, del or deleteCharacter, which place the cursor
// before they call setText; updateText then holds cursor and selection to the new length. Cursor
// and selection are byte indexes into the text, where index n lies before character n.
UITextEdit::UITextEdit() : m_cursorTicks(g_clock.millis())
{
    m_glyphsBuffer.enableHardwareCaching();
    m_selectionBuffer.enableHardwareCaching();
    setTextAlign(Fw::AlignTopLeft);
    g_ui.requestRepaint();
}

UITextEdit::~UITextEdit() = default;

// ---- Layout

void UITextEdit::update(bool focusCursor)
{
    buildDisplayedText(m_displayedText);
    setDrawText(m_displayedText);
    // A copy of the pointer, not a reference, so the font stays alive through the resize and the
    // script call further down.
    const BitmapFontPtr font = getFontPtr();
    const bool autoResize = isTextHorizontalAutoResize() || isTextVerticalAutoResize();
    // An auto-resizing field with no size yet still takes the size of its text.
    if(!getRect().isValid() && !autoResize)
        return;

    m_glyphsMustRecache = true;
    const int textLength = static_cast<int>(m_displayedText.size());
    Size textBoxSize(0, 0);
    m_glyphPositions.clear();
    if(font) {
        const std::vector<Point>& positions =
            font->computeGlyphPositions(m_displayedText, getTextAlign(), &textBoxSize);
        // The font's list may be longer than this text, so no more than textLength entries are
        // taken. The resize after it pads a short list, or the empty one left when there is no
        // font, which lets the loops below index by character without a check.
        m_glyphPositions.assign(positions.begin(), positions.begin() + std::min<size_t>(positions.size(), textLength));
    }
    m_glyphPositions.resize(textLength);

    if(autoResize) {
        const Point& offset = getTextOffset();
        const Size box(textBoxSize.width() + getPaddingLeft() + getPaddingRight() + offset.x,
                       textBoxSize.height() + getPaddingTop() + getPaddingBottom() + offset.y);
        Size size = getSize();
        // With wrapping on, the line width comes from the rect, so the rect must not take its
        // width back from the wrapped text. A width of zero or less has nothing to wrap to and
        // takes the text's width in any case.
        if(size.width() <= 0 || (isTextHorizontalAutoResize() && !getTextWrap()))
            size.setWidth(box.width());
        if(size.height() <= 0 || isTextVerticalAutoResize())
            size.setHeight(box.height());
        // A resize can reach onGeometryChange, which runs update again inside this call.
        // Everything that depends on the rect is therefore read after this point.
        setRect(Rect(getRect().topLeft(), size));
        if(!getRect().isValid())
            return;
    }

    // The vectors grow but do not shrink here, so after a long text was replaced by a short one
    // they hold stale rects past the end. Readers must bound their index by m_displayedText.size()
    // too, as rebuildGlyphBuffers, drawCursor and getTextPos do.
    if(static_cast<int>(m_glyphsCoords.size()) < textLength) {
        m_glyphsCoords.resize(textLength);
        m_glyphsTexCoords.resize(textLength);
    }

    const Rect paddingRect = getPaddingRect();
    const Point oldVirtualOffset = m_textVirtualOffset;
    // Text that fits on an axis has nothing to scroll there; an offset kept from a longer text
    // would push it out of view.
    if(textBoxSize.width() <= paddingRect.width())
        m_textVirtualOffset.x = 0;
    if(textBoxSize.height() <= paddingRect.height())
        m_textVirtualOffset.y = 0;

    const int yOffset = font ? font->getYOffset() : 0;
    const Size spacing = font ? font->getGlyphSpacing() : Size(0, 0);
    const int visibleWidth = getWidth() - getPaddingLeft() - getPaddingRight();
    const int visibleHeight = getHeight();
    const bool atStart = m_cursorPos <= 0 || m_displayedText.empty();
    // The glyph before the cursor, in text space.
    Rect cursorGlyph;
    if(!atStart && font) {
        // The cursor counts in the real text while the positions belong to the displayed one, so
        // the index is held to the displayed length. Cursor 3 looks at glyph 2, the one on its
        // left.
        const int i = std::min(m_cursorPos, textLength) - 1;
        cursorGlyph = Rect(m_glyphPositions[i], font->getGlyphsSize()[static_cast<uint8_t>(m_displayedText[i])]);
    }
    auto glyphVisible = [&] {
        return cursorGlyph.left() >= m_textVirtualOffset.x &&
               cursorGlyph.right() <= m_textVirtualOffset.x + visibleWidth - 1 &&
               cursorGlyph.top() >= m_textVirtualOffset.y &&
               cursorGlyph.bottom() <= m_textVirtualOffset.y + visibleHeight - 1;
    };

    m_cursorInRange = false;
    // Scrolls only when the caller wants the cursor followed and auto-scroll is on.
    // setTextVirtualOffset passes false, or the offset it has just set would be pulled straight
    // back to the cursor.
    if(focusCursor && m_autoScroll) {
        if(atStart) {
            m_textVirtualOffset = Point(0, 0);
        } else if(!glyphVisible()) {
            // The least offset that brings the glyph's far edges into view. With a visible width
            // of 100 and a right edge at 149, neededX is 49; if glyphs start at 0, 10, 20 and so
            // on without spacing, the scan below stops at 50, and the view then covers 50 to 149.
            // Taking a glyph's own start as the offset keeps the first visible column from being
            // cut in half.
            const int neededX = std::max(0, cursorGlyph.right() - visibleWidth);
            const int neededY = std::max(0, cursorGlyph.bottom() - visibleHeight);
            for(int j = 0; j < textLength; ++j) {
                const Point& p = m_glyphPositions[j];
                if(std::max(0, p.x - spacing.width()) >= neededX &&
                   std::max(0, p.y - spacing.height() - yOffset) >= neededY) {
                    m_textVirtualOffset = Point(p.x, p.y - yOffset);
                    break;
                }
            }
        }
        m_cursorInRange = true;
    } else {
        // Without following, the cursor may be scrolled out of view; the flag then keeps
        // drawCursor from painting it.
        m_cursorInRange = atStart || glyphVisible();
    }

    bool changed = m_textVirtualOffset != oldVirtualOffset;
    const Size virtualSize = paddingRect.size();
    if(virtualSize != m_textVirtualSize) {
        m_textVirtualSize = virtualSize;
        changed = true;
    }
    // The total is never smaller than the visible size, so total minus virtual, the distance left
    // to scroll, cannot go negative.
    const Size totalSize(std::max(textBoxSize.width(), virtualSize.width()),
                         std::max(textBoxSize.height(), virtualSize.height()));
    if(totalSize != m_textTotalSize) {
        m_textTotalSize = totalSize;
        changed = true;
    }

    const int align = getTextAlign();
    int dy = 0, dx = 0;
    // Bottom and right are tested before the centre flags, and top left is what remains, with no
    // shift. For a padding rect 100 high and text 40 high, dy is 60 at the bottom and 30 in the
    // centre.
    if(align & Fw::AlignBottom)
        dy = paddingRect.height() - textBoxSize.height();
    else if(align & Fw::AlignVerticalCenter)
        dy = (paddingRect.height() - textBoxSize.height()) / 2;
    if(align & Fw::AlignRight)
        dx = paddingRect.width() - textBoxSize.width();
    else if(align & Fw::AlignHorizontalCenter)
        dx = (paddingRect.width() - textBoxSize.width()) / 2;

    for(int i = 0; i < textLength; ++i) {
        // Emptied first, so each continue below leaves the character marked as not drawn rather
        // than with its rect from the last layout.
        m_glyphsCoords[i] = Rect();
        m_glyphsTexCoords[i] = Rect();
        // Bytes from 128 up are negative where char is signed; the cast makes them valid indexes
        // into the font's tables.
        const uint8_t c = static_cast<uint8_t>(m_displayedText[i]);
        if((c < 32 && c != '\n') || !font)
            continue;

        Rect glyph(m_glyphPositions[i], font->getGlyphsSize()[c]);
        Rect source = font->getGlyphsTextureCoords()[c];
        glyph.translate(dx, dy);
        if(glyph.bottom() < m_textVirtualOffset.y || glyph.right() < m_textVirtualOffset.x)
            continue;
        // Clips in text space. The texture rect is cut by the same number of pixels as the glyph,
        // or the rest of the glyph would be stretched: with the offset at 14 and a glyph top at
        // 10, both lose 4 rows. The source has to be changed first because it reads the glyph's
        // old edge.
        if(glyph.top() < m_textVirtualOffset.y) {
            source.setTop(source.top() + m_textVirtualOffset.y - glyph.top());
            glyph.setTop(m_textVirtualOffset.y);
        }
        if(glyph.left() < m_textVirtualOffset.x) {
            source.setLeft(source.left() + m_textVirtualOffset.x - glyph.left());
            glyph.setLeft(m_textVirtualOffset.x);
        }
        // From text space to screen space: the scroll offset comes off and the padding corner is
        // added. The right and bottom edges are clipped after this, against the padding rect
        // itself.
        glyph.translate(paddingRect.left() - m_textVirtualOffset.x, paddingRect.top() - m_textVirtualOffset.y);
        if(!paddingRect.intersects(glyph))
            continue;
        if(glyph.right() > paddingRect.right()) {
            source.setRight(source.right() - (glyph.right() - paddingRect.right()));
            glyph.setRight(paddingRect.right());
        }
        if(glyph.bottom() > paddingRect.bottom()) {
            source.setBottom(source.bottom() - (glyph.bottom() - paddingRect.bottom()));
            glyph.setBottom(paddingRect.bottom());
        }
        m_glyphsCoords[i] = glyph;
        m_glyphsTexCoords[i] = source;
    }

    // Reported after the glyph loop, so a script that reads the widget from this callback finds
    // the new layout complete. Without a change in offset or sizes there is no call.
    if(changed)
        onTextAreaUpdate(m_textVirtualOffset, m_textVirtualSize, m_textTotalSize);
    g_ui.requestRepaint();
}

// Brings cursor and selection back inside the text after it changed, then lays it out with the
// cursor in view. The clamp must come before update, which uses the cursor to choose the scroll
// offset.
void UITextEdit::updateText()
{
    m_cursorPos = std::min(m_cursorPos, textLength());
    // A selection past the new text would index past its glyphs.
    if(m_selectable) {
        m_selectionStart = m_selectionEnd = 0;
    } else {
        m_selectionStart = std::clamp(m_selectionStart, 0, textLength());
        m_selectionEnd = std::clamp(m_selectionEnd, 0, textLength());
    }
    m_glyphsMustRecache = true;
    restartBlink();
    update(true);
}

// ---- Drawing

void UITextEdit::drawSelf(Fw::DrawPane drawPane)
{
    if(!(drawPane & Fw::ForegroundPane))
        return;
    drawBackground(getRect());
    drawBorder(getRect());
    drawImage(getRect());
    drawIcon(getRect());

    const BitmapFontPtr& font = getFontPtr();
    if(!font || !font->getTexture())
        return;
    Texture* texture = font->getTexture().get();

    // The flag is cleared and the buffers are rebuilt here rather than in update, so several
    // layouts between two frames cost one rebuild.
    if(m_glyphsMustRecache) {
        m_glyphsMustRecache = false;
        rebuildGlyphBuffers();
    }
    if(getColor().rgba() != 0) {
        g_painter->setColor(getColor());
        g_painter->drawTexturedCoordinates(m_glyphsBuffer, texture);
    }
    // Selected glyphs are painted a second time over the plain ones: first their rects filled with
    // the background colour, then the same rects textured in the selection colour. The order
    // matters, since the fill covers what lies beneath it.
    if(hasSelection()) {
        g_painter->setColor(m_selectionBackgroundColor);
        g_painter->fillCoordinates(m_selectionBuffer);
        g_painter->setColor(m_selectionColor);
        g_painter->drawTexturedCoordinates(m_selectionBuffer, texture);
    }
    drawCursor();
    // The painter is shared, so the colour set for text, selection or cursor is not left behind
    // for the next widget.
    g_painter->setColor(Color::white);
}

void UITextEdit::rebuildGlyphBuffers()
{
    // The smallest of the three sizes, since wrapping can make the displayed text differ in length
    // from the real one and m_glyphsCoords may be longer than both.
    const size_t count = std::min({getText().size(), m_displayedText.size(), m_glyphsCoords.size()});
    m_glyphsBuffer.clear();
    // A line break has a place for the cursor but nothing to draw.
    for(size_t i = 0; i < count; ++i) {
        if(m_glyphsCoords[i].isValid() && m_glyphsTexCoords[i].isValid())
            m_glyphsBuffer.addRect(m_glyphsCoords[i], m_glyphsTexCoords[i]);
    }
    m_selectionBuffer.clear();
    const size_t end = std::min(static_cast<size_t>(std::max(m_selectionEnd, 0)), count);
    for(size_t i = static_cast<size_t>(std::max(m_selectionStart, 0)); i < end; ++i) {
        if(m_glyphsCoords[i].isValid() && m_glyphsTexCoords[i].isValid())
            m_selectionBuffer.addRect(m_glyphsCoords[i], m_glyphsTexCoords[i]);
    }
}

// Draws a one pixel wide bar and runs the blink: shown up to 333 ms after m_cursorTicks, hidden
// until 666 ms, then the ticks restart and the next frame shows it again. It uses the font without
// a test, so it must be called after drawSelf has checked it.
void UITextEdit::drawCursor()
{
    if(!isExplicitlyEnabled() || !m_cursorVisible || !m_cursorInRange || !hasState(Fw::ActiveState) || m_cursorPos < 0)
        return;
    const int64_t elapsed = g_clock.millis() - m_cursorTicks;
    if(elapsed <= 333) {
        const int height = getFontPtr()->getGlyphHeight();
        Rect cursorRect;
        if(m_cursorPos == 0) {
            cursorRect = Rect(getX() + getPaddingLeft(), getY() + getPaddingTop(), 1, height);
        } else {
            // The cursor stands at the right edge of the glyph before it. If that glyph was
            // clipped away, its rect is empty and there is no place to draw.
            const size_t before = static_cast<size_t>(m_cursorPos) - 1;
            if(before >= m_glyphsCoords.size() || before >= m_displayedText.size() || !m_glyphsCoords[before].isValid())
                return;
            const Rect& glyph = m_glyphsCoords[before];
            cursorRect = Rect(glyph.right(), glyph.top(), 1, height);
        }
        const bool inSelection = hasSelection() && m_selectionStart <= m_cursorPos && m_cursorPos <= m_selectionEnd;
        g_painter->setColor(inSelection ? m_selectionColor : getColor());
        g_painter->fillRect(cursorRect);
    } else if(elapsed >= 666) {
        restartBlink();
    }
}

// ---- Cursor and selection

void UITextEdit::setCursorPos(int pos)
{
    // A negative position means the end of the text. It is resolved before the comparison, so -1
    // with the cursor already at the end does nothing, not even a scroll.
    if(pos < 0)
        pos = textLength();
    if(pos == m_cursorPos)
        return;
    m_cursorPos = std::clamp(pos, 0, textLength());
    update(true);
}

// Stores the range in ascending order and within the text, whichever way it was given: (5, 2)
// becomes 2 to 5, and in a text of 8 characters (-1, 3) becomes 3 to 8. Equal ends leave an empty
// selection. The cursor is not moved; callers do that themselves.
void UITextEdit::setSelection(int start, int end)
{
    if(!m_selectable || (start == m_selectionStart && end == m_selectionEnd))
        return;
    // -1 stands for the end of the text whichever side it is given on.
    if(start == -1)
        start = textLength();
    if(end == -1)
        end = textLength();
    const int lo = std::clamp(std::min(start, end), 0, textLength());
    const int hi = std::clamp(std::max(start, end), 0, textLength());
    m_selectionStart = lo;
    m_selectionEnd = hi;
    // The selection has its own buffer, filled together with the glyph buffer, so a new range
    // needs a rebuild although no glyph moved.
    m_glyphsMustRecache = true;
}

void UITextEdit::clearSelection()
{
    if(m_selectionStart == 0 && m_selectionEnd == 0)
        return;
    m_selectionStart = m_selectionEnd = 0;
    m_glyphsMustRecache = true;
}

// Cuts from the real text, not the displayed one, which is why copy has to test m_textHidden
// itself. The ends are held to the text's size, as substr throws when its start lies past the end.
std::string UITextEdit::getSelection() const
{
    if(!hasSelection())
        return std::string();
    const std::string& text = getText();
    const size_t start = std::min(static_cast<size_t>(m_selectionStart), text.size());
    const size_t end = std::min(static_cast<size_t>(m_selectionEnd), text.size());
    return text.substr(start, end - start);
}

void UITextEdit::setTextHidden(bool hidden)
{
    m_textHidden = hidden;
    update(true);
}

// Scrolls without following the cursor. update still sets an axis back to 0 when the text fits on
// it.
void UITextEdit::setTextVirtualOffset(const Point& offset)
{
    m_textVirtualOffset = offset;
    update(false);
}

// Steps by one and wraps round at both ends: in a text of 5 characters, right from 5 goes to 0 and
// left from 0 goes to 5. The selection is left alone, so that handleKey can either clear it or
// extend it.
void UITextEdit::moveCursorHorizontally(bool right)
{
    if(right) {
        m_cursorPos = m_cursorPos + 1 > textLength() ? 0 : m_cursorPos + 1;
    } else {
        m_cursorPos = m_cursorPos - 1 < 0 ? textLength() : m_cursorPos - 1;
    }
    restartBlink();
    update(true);
}

void UITextEdit::blinkCursor()
{
    restartBlink();
}

void UITextEdit::restartBlink()
{
    // With the ticks at the present time the elapsed time is 0, so the cursor shows at once and
    // stays for a full 333 ms after an edit or a move.
    m_cursorTicks = g_clock.millis();
    g_ui.requestRepaint();
}

// ---- Editing

void UITextEdit::appendText(const std::string& text)
{
    // Goes in at the cursor, not at the end of the text.
    insertText(text);
}

void UITextEdit::insertText(std::string text)
{
    if(m_cursorPos < 0)
        return;
    std::string inserted;
    inserted.reserve(text.size());
    for(char byte : text) {
        // Read as unsigned, so bytes from 128 up pass the test for 32 below instead of counting as
        // negative control bytes.
        const uint8_t c = static_cast<uint8_t>(byte);
        if(c == '\n')
            inserted += m_multiline ? '\n' : ' ';
        else if(c == '\t')
            inserted += "    ";
        // Carriage returns go with the other control bytes.
        else if(c >= 32 && c != 127)
            inserted += byte;
    }
    if(inserted.empty())
        return;
    // Tested after the conversion above, and for the text as a whole: one character outside the
    // set refuses all of it. A tab has become four spaces by now, so it needs the space in the set
    // and counts as 4 towards the maximum.
    if(!m_validCharacters.empty() && inserted.find_first_not_of(m_validCharacters) != std::string::npos)
        return;
    // The selection that the text replaces does not count against the maximum.
    const size_t selected =
        static_cast<size_t>(m_selectionEnd - m_selectionStart > 0 ? m_selectionEnd - m_selectionStart : 0);
    // With 10 characters, 4 of them selected, and a maximum of 10, inserting 4 gives 10 and is
    // accepted, while 5 gives 11 and is refused. Nothing has been changed up to here, so a refusal
    // leaves the selection in place. A maximum of 0 means no limit.
    if(m_maxLength != 0 && getText().size() - std::min(selected, getText().size()) + inserted.size() > m_maxLength)
        return;

    // Holds a reference until the method returns: the edits below lay the text out again, which
    // can run the onTextAreaUpdate script, and that script might drop the last other one.
    const UIWidgetPtr keep(this);
    if(hasSelection())
        del(false);
    // Read only now, because del has just changed both the text and the cursor.
    std::string newText = getText();
    const size_t at = std::min(static_cast<size_t>(m_cursorPos), newText.size());
    newText.insert(at, inserted);
    m_cursorPos = static_cast<int>(at + inserted.size());
    setText(newText);
}

// Drops a line break in a single-line field, where insertText alone would turn it into a space.
void UITextEdit::insertCharacter(char c)
{
    if((c == '\n' && !m_multiline) || c == '\r')
        return;
    insertText(std::string(1, c));
}

void UITextEdit::deleteCharacter(bool right)
{
    std::string text = getText();
    if(m_cursorPos < 0 || text.empty())
        return;
    // At the end there is no character under the cursor, so deleting to the left takes the last
    // one: "abc" with the cursor at 3 becomes "ab" with the cursor at 2. In both left cases the
    // cursor moves before setText, so it already fits the shorter text.
    if(static_cast<size_t>(m_cursorPos) >= text.size()) {
        // At the end there is nothing to the right.
        if(right)
            return;
        m_cursorPos = static_cast<int>(text.size()) - 1;
        text.erase(static_cast<size_t>(m_cursorPos), 1);
    } else if(right) {
        text.erase(static_cast<size_t>(m_cursorPos), 1);
    } else {
        if(m_cursorPos == 0)
            return;
        --m_cursorPos;
        text.erase(static_cast<size_t>(m_cursorPos), 1);
    }
    setText(text);
}

void UITextEdit::removeCharacter(bool right)
{
    deleteCharacter(right);
}

// Removes the selection if there is one, and then the direction does not matter; otherwise it
// deletes one character. With 0 to 6 selected in "hello world", "world" is left and the cursor is
// at 0.
void UITextEdit::del(bool right)
{
    if(!hasSelection()) {
        deleteCharacter(right);
        return;
    }
    const UIWidgetPtr keep(this);
    // Text and range are copied before setCursorPos, whose layout can call a script that changes
    // them, and before clearSelection, which resets the range.
    std::string text = getText();
    const size_t start = std::min(static_cast<size_t>(m_selectionStart), text.size());
    const size_t end = std::min(static_cast<size_t>(m_selectionEnd), text.size());
    text.erase(start, end - start);
    setCursorPos(static_cast<int>(start));
    clearSelection();
    setText(text);
}

std::string UITextEdit::copy()
{
    // What a password field hides stays off the clipboard.
    if(!hasSelection() || m_textHidden)
        return std::string();
    const std::string selection = getSelection();
    g_window.setClipboardText(selection);
    return selection;
}

std::string UITextEdit::cut()
{
    // copy returns an empty string for hidden text or no selection, and then nothing is deleted
    // either, so text that did not reach the clipboard is not lost.
    const std::string copied = copy();
    if(!copied.empty())
        del(false);
    return copied;
}

void UITextEdit::wrapText()
{
    const BitmapFontPtr font = getFontPtr();
    if(!font)
        return;
    // Writes the line breaks into the text itself, unlike buildDisplayedText, which wraps only the
    // copy that is shown.
    setText(font->wrapText(getText(), getPaddingRect().width() - getTextOffset().x));
}

std::string UITextEdit::getDisplayedText() const
{
    std::string text;
    buildDisplayedText(text);
    return text;
}

// Into a kept string: a keystroke in a long text should not allocate its copy again.
void UITextEdit::buildDisplayedText(std::string& text) const
{
    // One asterisk per byte keeps the indexes of cursor and selection valid. This comes before the
    // wrapping, so lines are broken by the width of the asterisks and not by that of the hidden
    // text.
    if(m_textHidden)
        text.assign(getText().size(), '*');
    else
        text = getText();
    if(getTextWrap() && getRect().isValid() && getFontPtr())
        text = getFontPtr()->wrapText(text, getPaddingRect().width() - getTextOffset().x);
}

// Finds the cursor index for a point on the screen, or -1 without text, font or a fitting place. A
// point on glyph i gives i, the position before it.
int UITextEdit::getTextPos(const Point& pos) const
{
    const BitmapFontPtr& font = getFontPtr();
    if(getText().empty() || !font)
        return -1;
    const size_t count = std::min({m_glyphsCoords.size(), m_displayedText.size(), getText().size()});
    int candidate = -1;
    const Rect* first = nullptr;
    const Rect* last = nullptr;
    for(size_t i = 0; i < count; ++i) {
        const Rect& glyph = m_glyphsCoords[i];
        if(!glyph.isValid())
            continue;
        if(!first)
            first = &glyph;
        last = &glyph;
        Rect hit = glyph;
        // The hit area reaches left and up over the spacing, so a click in the gap between two
        // glyphs or two lines still finds one.
        hit.setLeft(glyph.left() - font->getGlyphSpacing().width() - 1);
        hit.setTop(glyph.top() - font->getYOffset() - font->getGlyphSpacing().height());
        if(hit.contains(pos))
            return static_cast<int>(i);
        if(pos.y >= hit.top() && pos.y <= hit.bottom()) {
            if(pos.x < hit.left())
                return static_cast<int>(i);
            // Each later glyph on the same line overwrites the candidate, so the last one wins: a
            // click to the right of a line of three glyphs goes through 1 and 2 and ends at 3.
            if(pos.x > glyph.right())
                candidate = static_cast<int>(i) + 1;
        }
    }
    if(first && pos.y < first->top())
        return 0;
    if(last && pos.y > last->bottom())
        return textLength();
    return candidate;
}

// ---- Events

void UITextEdit::onTextAreaUpdate(const Point& virtualOffset, const Size& virtualSize, const Size& totalSize)
{
    callLuaField("onTextAreaUpdate", virtualOffset, virtualSize, totalSize);
}

void UITextEdit::onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // Nodes are applied in their order in the style. A selection is clamped to the text present at
    // that moment, so it has to come after the text node.
    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if(tag == "text") {
            setText(node->value<std::string>());
            if(m_cursorPos != textLength()) {
                m_cursorPos = textLength();
                update(true);
            }
        } else if(tag == "text-hidden")
            setTextHidden(node->value<bool>());
        else if(tag == "shift-navigation")
            setShiftNavigation(node->value<bool>());
        else if(tag == "multiline")
            setMultiline(node->value<bool>());
        else if(tag == "max-length")
            setMaxLength(static_cast<uint32_t>(std::max(0, node->value<int>())));
        else if(tag == "editable")
            setEditable(node->value<bool>());
        else if(tag == "selectable")
            setSelectable(node->value<bool>());
        else if(tag == "selection-color")
            setSelectionColor(node->value<Color>());
        else if(tag == "selection-background-color")
            setSelectionBackgroundColor(node->value<Color>());
        else if(tag == "selection") {
            const Point range = node->value<Point>();
            setSelection(range.x, range.y);
        } else if(tag == "cursor-visible")
            setCursorVisible(node->value<bool>());
        else if(tag == "change-cursor-image")
            setChangeCursorImage(node->value<bool>());
        else if(tag == "auto-scroll")
            setAutoScroll(node->value<bool>());
    }
}

void UITextEdit::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    // Position, wrapping and clipping all depend on the rect, so the layout is redone before the
    // base class is told.
    update(true);
    UIWidget::onGeometryChange(oldRect, newRect);
}

void UITextEdit::onFocusChange(bool focused, Fw::FocusReason reason)
{
    if(focused) {
        if(reason == KeyboardFocusReason)
            setCursorPos(textLength());
        else
            restartBlink();
        // Called in any case, since setCursorPos returns early when the cursor is already at the
        // end and would not bring it back into view.
        update(true);
    } else if(m_selectable) {
        clearSelection();
    }
    UIWidget::onFocusChange(focused, reason);
}

void UITextEdit::onHoverChange(bool hovered)
{
    if(!m_changeCursorImage)
        return;
    // m_pushedCursor keeps the result of the push, so pops match pushes: a widget that did not get
    // its cursor in takes none away on leaving.
    if(hovered && !g_mouse.isCursorChanged()) {
        m_pushedCursor = g_mouse.pushCursor("text");
    } else if(m_pushedCursor) {
        // Another widget's cursor is not ours to take away.
        g_mouse.popCursor("text");
        m_pushedCursor = false;
    }
}

bool UITextEdit::onKeyText(const std::string& keyText)
{
    if(!m_editable)
        return false;
    appendText(keyText);
    return true;
}

bool UITextEdit::onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    if(UIWidget::onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks))
        return true;
    const UIWidgetPtr keep(this);
    return handleKey(keyCode, keyboardModifiers);
}

// Returns true only for keys it uses. Modifiers are compared for equality, so a combination such
// as Ctrl with Shift matches no branch and is left unused.
bool UITextEdit::handleKey(uint8_t keyCode, int keyboardModifiers)
{
    const bool hasText = !getText().empty();
    if(keyboardModifiers == Fw::KeyboardNoModifier) {
        switch(keyCode) {
        case Fw::KeyDelete:
        case Fw::KeyBackspace:
            if(!m_editable || (!hasSelection() && !hasText))
                return false;
            del(keyCode == Fw::KeyDelete);
            return true;
        case Fw::KeyRight:
        case Fw::KeyLeft:
            // With shift navigation on, plain arrows are left to others and Shift with an arrow
            // moves the cursor instead.
            if(m_shiftNavigation)
                return false;
            clearSelection();
            moveCursorHorizontally(keyCode == Fw::KeyRight);
            return true;
        case Fw::KeyHome:
            if(m_cursorPos == 0)
                return false;
            clearSelection();
            setCursorPos(0);
            return true;
        case Fw::KeyEnd:
            if(m_cursorPos == textLength())
                return false;
            clearSelection();
            setCursorPos(textLength());
            return true;
        case Fw::KeyTab:
            if(m_shiftNavigation)
                return false;
            clearSelection();
            if(const UIWidgetPtr parent = getParent())
                parent->focusNextChild(KeyboardFocusReason, true);
            return true;
        case Fw::KeyEnter:
            if(!m_multiline || !m_editable)
                return false;
            insertCharacter('\n');
            return true;
        case Fw::KeyUp:
        case Fw::KeyDown:
            return !m_shiftNavigation && m_multiline;
        default:
            return false;
        }
    }
    if(keyboardModifiers == Fw::KeyboardCtrlModifier) {
        switch(keyCode) {
        case Fw::KeyV:
            if(!m_editable)
                return false;
            {
                std::string clipboard = g_window.getClipboardText();
                // Cut before insertText goes over it byte by byte. The maximum length is still
                // tested there, and a text over it is refused whole, not shortened.
                if(clipboard.size() > MaxClipboardRead)
                    clipboard.resize(MaxClipboardRead);
                paste(clipboard);
            }
            return true;
        case Fw::KeyX:
            if(!m_editable || !m_selectable || !hasSelection())
                return false;
            cut();
            return true;
        case Fw::KeyC:
            if(!m_selectable || !hasSelection())
                return false;
            copy();
            return true;
        case Fw::KeyA:
            if(!m_selectable || !hasText)
                return false;
            setSelection(0, textLength());
            return true;
        default:
            return false;
        }
    }
    if(keyboardModifiers == Fw::KeyboardShiftModifier) {
        switch(keyCode) {
        case Fw::KeyTab:
            if(m_shiftNavigation)
                return false;
            if(const UIWidgetPtr parent = getParent())
                parent->focusPreviousChild(KeyboardFocusReason, true);
            return true;
        case Fw::KeyRight:
        case Fw::KeyLeft: {
            // The selection is anchored where the cursor stood before the first step. From 3,
            // Shift+Right twice selects 3 to 5; two steps left empty it again, and the next one
            // takes 3 as a new anchor and selects 2 to 3.
            const int oldCursor = m_cursorPos;
            moveCursorHorizontally(keyCode == Fw::KeyRight);
            if(m_shiftNavigation) {
                clearSelection();
            } else if(m_selectable) {
                if(!hasSelection())
                    m_selectionReference = oldCursor;
                setSelection(m_selectionReference, m_cursorPos);
            }
            return true;
        }
        case Fw::KeyHome:
            if(m_cursorPos == 0)
                return false;
            // The selection comes first because it needs the old cursor position, which
            // setCursorPos overwrites.
            setSelection(m_cursorPos, 0);
            setCursorPos(0);
            return true;
        case Fw::KeyEnd:
            if(m_cursorPos == textLength())
                return false;
            setSelection(m_cursorPos, textLength());
            setCursorPos(textLength());
            return true;
        default:
            return false;
        }
    }
    return false;
}

bool UITextEdit::onMousePress(const Point& mousePos, Fw::MouseButton button)
{
    if(UIWidget::onMousePress(mousePos, button))
        return true;
    if(button != Fw::MouseLeftButton)
        return false;
    const int pos = getTextPos(mousePos);
    if(pos >= 0) {
        setCursorPos(pos);
        if(m_selectable) {
            // Keeps the anchor for a drag, and the empty range drops the old selection.
            // onMouseMove then selects from this anchor to the pointer.
            m_selectionReference = pos;
            setSelection(pos, pos);
        }
    }
    return true;
}

bool UITextEdit::onMouseRelease(const Point& mousePos, Fw::MouseButton button)
{
    return UIWidget::onMouseRelease(mousePos, button);
}

bool UITextEdit::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    if(UIWidget::onMouseMove(mousePos, mouseMoved))
        return true;
    if(!m_selectable || !isPressed())
        return false;
    const int pos = getTextPos(mousePos);
    if(pos < 0)
        return false;
    // The anchor stays fixed while the pointer moves to either side of it: pressed at 6 and
    // dragged to 2, the selection is 2 to 6 with the cursor at 2. setCursorPos then scrolls to
    // follow the pointer.
    setSelection(m_selectionReference, pos);
    setCursorPos(pos);
    return true;
}

bool UITextEdit::onDoubleClick(const Point& mousePos)
{
    if(UIWidget::onDoubleClick(mousePos))
        return true;
    if(!m_selectable || getText().empty())
        return false;
    setSelection(0, textLength());
    return true;
}
