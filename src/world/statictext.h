// The speech bubble of one speaker: up to 11 timed messages of one mode, coloured and prefixed by it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "core/declarations.h"
#include "graphics/cachedtext.h"
#include "stdext/color.h"
#include "stdext/rect.h"
#include "world/const.h"
#include "world/thing.h"

class StaticText : public Thing {
public:
    static constexpr int MaxMessages = 11;
    static constexpr int WrapWidth = 275;

    StaticText();

    bool isStaticText() override { return true; }

    // False, changing nothing, for another speaker or mode than the queued messages'.
    bool addMessage(const std::string& name, Qvc::MessageMode mode, const std::string& text);
    void setText(const std::string& text) { m_cachedText.setText(text); }
    void setFont(const std::string& fontName);
    void setColor(const Color& color) { m_color = color; }
    const Color& getColor() const { return m_color; }
    const std::string& getName() const { return m_name; }
    Qvc::MessageMode getMessageMode() const { return m_mode; }
    std::string getFirstMessage() const { return m_messages.empty() ? std::string() : m_messages.front().first; }
    int getMessageCount() const { return static_cast<int>(m_messages.size()); }
    const std::string& getText() const { return m_cachedText.getText(); }
    const CachedText& getCachedText() const { return m_cachedText; }

    void drawText(const Point& dest, const Rect& clipRect);

    // The life of one message in milliseconds.
    static int messageLife(Qvc::MessageMode mode, const std::string& text);

private:
    void update();
    void scheduleUpdate();
    void compose();

    std::deque<std::pair<std::string, int64_t>> m_messages;
    std::string m_name;
    Qvc::MessageMode m_mode = Qvc::MessageNone;
    Color m_color = Color::white;
    CachedText m_cachedText;
    ScheduledEventPtr m_updateEvent;
};
