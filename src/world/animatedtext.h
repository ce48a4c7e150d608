// A short coloured text rising from a tile and fading within a second; equal numbers in quick succession add up.
#pragma once

#include <string>

#include "core/timer.h"
#include "graphics/cachedtext.h"
#include "stdext/color.h"
#include "stdext/rect.h"
#include "world/thing.h"

class AnimatedText : public Thing {
public:
    static constexpr int Duration = 1000;
    static constexpr int MergeWindow = 400;

    AnimatedText();

    bool isAnimatedText() override { return true; }
    void onAppear() override;

    void drawText(const Point& dest, const Rect& visibleRect);

    // The colour of the 8-bit colour cube.
    void setColor(int color) { m_color = Color::from8bit(color); }
    const Color& getColor() const { return m_color; }
    void setText(const std::string& text) { m_cachedText.setText(text); }
    const std::string& getText() const { return m_cachedText.getText(); }
    void setOffset(const Point& offset) { m_offset = offset; }
    const Point& getOffset() const { return m_offset; }
    const CachedText& getCachedText() const { return m_cachedText; }
    int64_t getElapsedMillis() const { return m_animationTimer.elapsedMillis(); }

    // Takes the other's number into this one's; false when they cannot add up.
    bool merge(const AnimatedTextPtr& other);

private:
    Color m_color = Color::white;
    Timer m_animationTimer;
    CachedText m_cachedText;
    Point m_offset;
};
