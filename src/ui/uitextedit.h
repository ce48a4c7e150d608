// The text edit widget: a cursor and a selection in the widget's text, edited from keys, mouse, clipboard and scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/coordinatebuffer.h"
#include "stdext/color.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "stdext/size.h"
#include "ui/uiwidget.h"

// Declares a text field that keeps a cursor, a selection and a scroll offset over the text held by
// its base class. Setters that change the layout, such as setTextHidden, run update at once, while
// plain flags are just stored and read at the next key, draw or layout. Input handlers and scripts
// share the same editing methods, which meet in insertText and del. Layout results are cached per
// character and turned into draw buffers when the widget is next drawn.
class UITextEdit;
using UITextEditPtr = stdext::shared_object_ptr<UITextEdit>;

class UITextEdit : public UIWidget {
public:
    // Focus reason of Tab navigation: the cursor goes to the end.
    static constexpr Fw::FocusReason KeyboardFocusReason = 1;
    // A clipboard text longer than this is cut before it is pasted.
    static constexpr size_t MaxClipboardRead = 1 << 20;

    UITextEdit();
    ~UITextEdit() override;

    void drawSelf(Fw::DrawPane drawPane) override;
    void updateText() override;

    void setCursorPos(int pos);
    // Either end may be -1 for the end of the text. Ignored while the widget is not selectable.
    void setSelection(int start, int end);
    void selectAll() { setSelection(0, textLength()); }
    void clearSelection();
    void setTextHidden(bool hidden);
    void setTextVirtualOffset(const Point& offset);
    void setCursorVisible(bool visible) { m_cursorVisible = visible; }
    void setChangeCursorImage(bool change) { m_changeCursorImage = change; }
    void setValidCharacters(const std::string& validCharacters) { m_validCharacters = validCharacters; }
    void setShiftNavigation(bool enable) { m_shiftNavigation = enable; }
    void setMultiline(bool multiline) { m_multiline = multiline; }
    void setEditable(bool editable) { m_editable = editable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    void setSelectionColor(const Color& color) { m_selectionColor = color; }
    void setSelectionBackgroundColor(const Color& color) { m_selectionBackgroundColor = color; }
    // In bytes, 0 for no limit. It is tested when text is inserted; text already there is not
    // shortened.
    void setMaxLength(uint32_t maxLength) { m_maxLength = maxLength; }
    void setAutoScroll(bool autoScroll) { m_autoScroll = autoScroll; }

    void moveCursorHorizontally(bool right);
    void moveCursorVertically(bool) {}
    void appendText(const std::string& text);
    void insertCharacter(char c);
    // Replaces the selection, like typed text, and goes through the same filter and limits.
    void paste(const std::string& text) { appendText(text); }
    void removeCharacter(bool right);
    void del(bool right);
    std::string copy();
    // Returns what was copied; empty means that nothing was deleted.
    std::string cut();
    void wrapText();
    void blinkCursor();

    std::string getDisplayedText() const;
    std::string getSelection() const;
    int getTextPos(const Point& pos) const;

    int getCursorPos() const { return m_cursorPos; }
    const Point& getTextVirtualOffset() const { return m_textVirtualOffset; }
    const Size& getTextVirtualSize() const { return m_textVirtualSize; }
    const Size& getTextTotalSize() const { return m_textTotalSize; }
    uint32_t getMaxLength() const { return m_maxLength; }
    int getSelectionStart() const { return m_selectionStart; }
    int getSelectionEnd() const { return m_selectionEnd; }
    const Color& getSelectionColor() const { return m_selectionColor; }
    const Color& getSelectionBackgroundColor() const { return m_selectionBackgroundColor; }
    const std::string& getValidCharacters() const { return m_validCharacters; }
    // An empty range counts as none, wherever it lies.
    bool hasSelection() const { return m_selectionEnd - m_selectionStart > 0; }
    bool isEditable() const { return m_editable; }
    bool isSelectable() const { return m_selectable; }
    bool isCursorVisible() const { return m_cursorVisible; }
    bool isChangingCursorImage() const { return m_changeCursorImage; }
    bool isTextHidden() const { return m_textHidden; }
    bool isShiftNavigation() const { return m_shiftNavigation; }
    bool isMultiline() const { return m_multiline; }
    bool isAutoScroll() const { return m_autoScroll; }
    bool isCursorInRange() const { return m_cursorInRange; }

protected:
    void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onFocusChange(bool focused, Fw::FocusReason reason) override;
    void onHoverChange(bool hovered) override;
    bool onKeyText(const std::string& keyText) override;
    bool onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks) override;
    bool onMousePress(const Point& mousePos, Fw::MouseButton button) override;
    bool onMouseRelease(const Point& mousePos, Fw::MouseButton button) override;
    bool onMouseMove(const Point& mousePos, const Point& mouseMoved) override;
    bool onDoubleClick(const Point& mousePos) override;
    virtual void onTextAreaUpdate(const Point& vitualOffset, const Size& virtualSize, const Size& totalSize);

private:
    // Length of the real text in bytes, as a signed value to compare with cursor and selection.
    // The displayed text can have another length.
    int textLength() const { return static_cast<int>(getText().size()); }
    // Lays the text out again. With focusCursor it also scrolls to the cursor, if auto-scroll is
    // on.
    void update(bool focusCursor = false);
    void buildDisplayedText(std::string& text) const;
    // The one place text is inserted: checked whole first, then the selection goes, then it goes in.
    void insertText(std::string text);
    // The one-character deletion of del and removeCharacter.
    void deleteCharacter(bool right);
    bool handleKey(uint8_t keyCode, int keyboardModifiers);
    void restartBlink();
    void rebuildGlyphBuffers();
    void drawCursor();

    // From 0 to textLength(), one more place than there are characters.
    int m_cursorPos = 0;
    // The point of the text shown at the padding rect's top left corner, in pixels.
    Point m_textVirtualOffset;
    // The visible area, which is the size of the padding rect.
    Size m_textVirtualSize;
    Size m_textTotalSize;
    // Start of the current blink period, in clock milliseconds.
    int64_t m_cursorTicks = 0;
    bool m_textHidden = false;
    bool m_shiftNavigation = false;
    bool m_multiline = false;
    bool m_cursorInRange = true;
    bool m_cursorVisible = true;
    // Tested for typed text and keys alone; calls such as insertCharacter or del edit the text
    // regardless.
    bool m_editable = true;
    bool m_changeCursorImage = true;
    // True while this widget's own text cursor is on the mouse's stack and has to be popped.
    bool m_pushedCursor = false;
    // Empty allows every character that passes the control byte filter.
    std::string m_validCharacters;
    uint32_t m_maxLength = 0;
    bool m_autoScroll = true;
    bool m_selectable = true;
    // The fixed end of a selection being extended by mouse or Shift and arrow. The stored range is
    // sorted, so it cannot tell which end that is.
    int m_selectionReference = 0;
    // Start is included and end is not: 2 and 5 select characters 2, 3 and 4.
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    Color m_selectionColor = Color::white;
    Color m_selectionBackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};

    // Per character of the displayed text, in screen space after clipping (empty when not drawn).
    std::vector<Rect> m_glyphsCoords;
    // The part of the font texture for each glyph, clipped by the same amounts and kept at the
    // same length as m_glyphsCoords.
    std::vector<Rect> m_glyphsTexCoords;
    // The font's positions, copied: its list is shared and the resize below may lay out other text.
    std::vector<Point> m_glyphPositions;
    std::string m_displayedText;
    CoordinateBuffer m_glyphsBuffer;
    CoordinateBuffer m_selectionBuffer;
    // Must be set whenever glyph rects or selection change, or drawSelf goes on drawing the old
    // buffers.
    bool m_glyphsMustRecache = true;
};
