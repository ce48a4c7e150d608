// Static texts: queued messages with their expiry, the composed bubble and its place inside the clip.
#include "world/statictext.h"

#include <algorithm>

#include "core/clock.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "core/scheduledevent.h"
#include "graphics/bitmapfont.h"
#include "graphics/fontmanager.h"
#include "graphics/painter.h"
#include "stdext/format.h"
#include "world/map.h"

// Joins messages of one speaker and mode into one drawn text that shrinks as they expire.
// addMessage queues and composes, and a single timer follows the front of the queue. When it
// fires, update drops that message and either composes and schedules again or has the map remove
// the object. The queue must not be empty when a timer is set.
StaticText::StaticText()
{
    m_cachedText.setFont(g_fonts.getFont("verdana-11px-rounded"));
}

// Sixty milliseconds a character, at least 3000: 20 characters give 3000, 100 give 6000, or 12000
// in the doubled modes.
int StaticText::messageLife(Qvc::MessageMode mode, const std::string& text)
{
    int64_t life = std::max<int64_t>(60 * int64_t(text.size()), 3000);
    if(mode == 3 || mode == 35 || mode == 43)
        life *= 2;
    return static_cast<int>(std::min<int64_t>(life, INT32_MAX));
}

bool StaticText::addMessage(const std::string& name, Qvc::MessageMode mode, const std::string& text)
{
    if(!m_messages.empty()) {
        // Another speaker or mode is refused with the queue untouched.
        if(name != m_name || mode != m_mode)
            return false;
        if(m_messages.size() >= MaxMessages) {
            m_messages.pop_front();
            // The pending event was timed for the message just dropped.
            cancelEvent(m_updateEvent);
        }
    } else {
        m_name = name;
        m_mode = mode;
    }
    m_messages.emplace_back(text, g_clock.millis() + messageLife(mode, text));
    compose();
    // A running timer belongs to the front message, which appending does not change.
    if(!m_updateEvent)
        scheduleUpdate();
    return true;
}

void StaticText::setFont(const std::string& fontName)
{
    m_cachedText.setFont(g_fonts.getFont(fontName));
}

void StaticText::scheduleUpdate()
{
    // Only the front counts: if it expires at 9000 and the next at 8000, the second waits and then
    // goes with delay 0.
    const int64_t delay = std::max<int64_t>(0, m_messages.front().second - g_clock.millis());
    const StaticTextPtr self(this);
    m_updateEvent = g_dispatcher.scheduleEvent([self] { self->update(); },
                                               static_cast<int32_t>(std::min<int64_t>(delay, INT32_MAX)));
}

void StaticText::update()
{
    // This event is spent; clearing it lets a new one be scheduled.
    m_updateEvent = nullptr;
    m_messages.pop_front();
    if(m_messages.empty()) {
        const StaticTextPtr self(this);
        // The captured pointer keeps the object alive until the queued removal has run.
        g_dispatcher.addEvent([self] { g_map.removeThing(self); });
        return;
    }
    compose();
    scheduleUpdate();
}

void StaticText::compose()
{
    std::string text;
    switch(static_cast<int>(m_mode)) {
    case 1:
        text = m_name + " says:\n";
        m_color = Color(239, 239, 0);
        break;
    case 2:
        text = m_name + " whispers:\n";
        m_color = Color(239, 239, 0);
        break;
    case 3:
        text = m_name + " yells:\n";
        m_color = Color(239, 239, 0);
        break;
    case 9:
    case 34:
    case 35:
    case 43:
    case 44:
        m_color = Color(254, 101, 0);
        break;
    case 10:
    case 51:
        text = m_name + " says:\n";
        m_color = Color(95, 247, 247);
        break;
    default:
        g_logger.warning(stdext::format("Unknown speak type: %d", static_cast<int>(m_mode)));
        break;
    }
    for(size_t i = 0; i < m_messages.size(); ++i) {
        if(i > 0)
            text += "\n";
        text += m_messages[i].first;
    }
    m_cachedText.setText(text);
    m_cachedText.wrapText(WrapWidth);
}

void StaticText::drawText(const Point& dest, const Rect& clipRect)
{
    const Size& size = m_cachedText.getTextSize();
    // For dest (100, 100) and a 60 x 28 text, the corner is (90, 77).
    Rect rect(dest.x - size.width() / 2 + 20, dest.y - size.height() + 5, size.width(), size.height());
    if(!m_cachedText.getText().empty() && !clipRect.isEmpty()) {
        // Left and top are corrected last, so a text larger than the clip keeps its beginning
        // visible.
        if(rect.right() > clipRect.right())
            rect.translate(clipRect.right() - rect.right(), 0);
        if(rect.bottom() > clipRect.bottom())
            rect.translate(0, clipRect.bottom() - rect.bottom());
        if(rect.left() < clipRect.left())
            rect.translate(clipRect.left() - rect.left(), 0);
        if(rect.top() < clipRect.top())
            rect.translate(0, clipRect.top() - rect.top());
    }
    g_painter->setColor(m_color);
    m_cachedText.draw(rect);
}
