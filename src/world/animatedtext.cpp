// Animated texts: their removal after a second, merging numbers, and drawing them rising and fading.
#include "world/animatedtext.h"

#include <cstdint>
#include <optional>

#include "core/eventdispatcher.h"
#include "core/scheduledevent.h"
#include "graphics/bitmapfont.h"
#include "graphics/fontmanager.h"
#include "graphics/painter.h"
#include "world/gamefeatures.h"
#include "world/map.h"

namespace {

// Server text: a number only when it is wholly an optional minus and digits within 32 bits.
std::optional<int64_t> numberOf(const std::string& text)
{
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    // Rejects an empty text and a lone minus, and the limit of 10 digits keeps the int64_t
    // accumulation below from overflowing. Zero-padded numbers longer than that are refused too.
    if(i == text.size() || text.size() - i > 10)
        return std::nullopt;
    int64_t value = 0;
    for(; i < text.size(); ++i) {
        if(text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    // Negated before the range check, so -2147483648 passes while 2147483648 does not.
    if(text[0] == '-')
        value = -value;
    if(value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return value;
}

} // namespace

AnimatedText::AnimatedText()
{
    m_cachedText.setFont(g_fonts.getFont("verdana-11px-rounded"));
}

void AnimatedText::onAppear()
{
    m_animationTimer.restart();
    // The event holds its own reference, so the text lives until the removal runs even if others
    // let go of it earlier.
    const AnimatedTextPtr self(this);
    g_dispatcher.scheduleEvent([self] { g_map.removeThing(self); }, Duration);
}

// Only this text changes, and only on success: "12" and "30" give "42". The timer is not
// restarted, so a merged text still fades on its first schedule and the window counts from its
// first appearance.
bool AnimatedText::merge(const AnimatedTextPtr& other)
{
    if(other->m_color.rgba() != m_color.rgba())
        return false;
    if(other->m_cachedText.getFont() != m_cachedText.getFont())
        return false;
    if(m_animationTimer.elapsedMillis() > MergeWindow)
        return false;
    const std::optional<int64_t> mine = numberOf(getText());
    const std::optional<int64_t> theirs = numberOf(other->getText());
    if(!mine || !theirs)
        return false;
    const int64_t sum = *mine + *theirs;
    if(sum < INT32_MIN || sum > INT32_MAX)
        return false;
    setText(std::to_string(sum));
    return true;
}

void AnimatedText::drawText(const Point& dest, const Rect& visibleRect)
{
    const float t = static_cast<float>(m_animationTimer.elapsedMillis());
    const Size& size = m_cachedText.getTextSize();
    int x = dest.x - size.width() / 2 + 24;
    // The curve drifts left with time: 4 pixels at 500 ms, 12 at 1000 ms.
    if(g_features.getFeature(Qvc::GameCurvedAnimatedText))
        x = static_cast<int>(static_cast<float>(x) - (8 * t * t / 1000000 + 4 * t / 1000));
    x += m_offset.x;
    // Rises 48 pixels a second: at 500 ms the text is at dest.y - 16, before the offset.
    const int y = static_cast<int>(static_cast<float>(dest.y) + 8 - 48 * t / 1000) + m_offset.y;
    const Rect rect(x, y, size.width(), size.height());
    // A text is drawn whole or not at all; one crossing the edge is skipped.
    if(!visibleRect.contains(rect.topLeft()) || !visibleRect.contains(rect.bottomRight()))
        return;
    Color color = m_color;
    // Opaque until about 833 ms, then linear down to 0 at Duration: at 900 ms the alpha is about
    // 0.6.
    constexpr float fadeStart = Duration / 1.2f;
    if(t > fadeStart)
        color.setA(1 - (t - fadeStart) / (Duration - fadeStart));
    g_painter->setColor(color);
    m_cachedText.draw(rect);
}
