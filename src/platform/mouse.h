// Named mouse cursors and the stack of pushed ones that hovered and dragged widgets leave behind.
#pragma once

#include <deque>
#include <map>
#include <string>

#include "platform/inputevent.h"
#include "stdext/point.h"

class Mouse {
public:
    void init() {}
    // Forgets the names; the stack stays as it is.
    void terminate() { m_cursors.clear(); }

    // A QVML descriptor whose "Cursors" node holds one child per cursor with its "image" and "hot-spot".
    void loadCursors(std::string fileName);
    void addCursor(const std::string& name, const std::string& file, const Point& hotSpot);
    // False, changing nothing, for a name no cursor has.
    bool pushCursor(const std::string& name);
    // An empty or unknown name removes the top; a known one its topmost entry.
    void popCursor(const std::string& name);
    bool isCursorChanged() const { return !m_cursorStack.empty(); }
    bool isPressed(Fw::MouseButton button);

private:
    std::map<std::string, int> m_cursors;
    std::deque<int> m_cursorStack;
};

extern Mouse g_mouse;
