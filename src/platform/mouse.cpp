// Cursor descriptors, cursor names and the push and pop of cursors on the window.
#include "platform/mouse.h"

#include <algorithm>

#include "core/logger.h"
#include "core/resourcemanager.h"
#include "markup/qvmldocument.h"
#include "platform/platformwindow.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "stdext/string.h"

// Registers named cursors with the window and keeps a stack of those in use, so that ending one
// use brings back the cursor beneath it. Names map to the ids the window returned, while the stack
// holds the ids themselves, the last being the one to show. A name must be registered, from a
// descriptor or singly, before it can be pushed. Pops may come in a different order from the
// pushes.
void Mouse::loadCursors(std::string fileName)
{
    try {
        fileName = g_resources.guessFilePath(fileName, "qvml");
        const QVMLDocumentPtr doc = QVMLDocument::parse(fileName);
        const QVMLNodePtr cursors = doc->at("Cursors");
        // Cursors before a broken entry stay registered.
        for(const QVMLNodePtr& cursor : cursors->children()) {
            // A missing hot spot is an error of the file, not a default.
            const Point hotSpot = cursor->at("hot-spot")->value<Point>();
            const std::string image = stdext::resolve_path(cursor->valueAt<std::string>("image"), cursor->source());
            addCursor(cursor->tag(), image, hotSpot);
        }
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("unable to load cursors file: %s", e.what()));
    }
}

void Mouse::addCursor(const std::string& name, const std::string& file, const Point& hotSpot)
{
    const int id = g_window.loadMouseCursor(file, hotSpot);
    // A negative id means failure; a cursor registered earlier under this name then stays in
    // place.
    if(id < 0) {
        g_logger.error(stdext::format("unable to load cursor %s", name));
        return;
    }
    m_cursors[name] = id;
}

bool Mouse::pushCursor(const std::string& name)
{
    const auto it = m_cursors.find(name);
    if(it == m_cursors.end())
        return false;
    g_window.setMouseCursor(it->second);
    m_cursorStack.push_back(it->second);
    return true;
}

void Mouse::popCursor(const std::string& name)
{
    if(m_cursorStack.empty())
        return;
    const auto it = m_cursors.find(name);
    if(name.empty() || it == m_cursors.end()) {
        m_cursorStack.pop_back();
    } else {
        const auto entry = std::find(m_cursorStack.rbegin(), m_cursorStack.rend(), it->second);
        // A known cursor that is not on the stack changes nothing.
        if(entry == m_cursorStack.rend())
            return;
        // base() points one element past the reverse iterator, hence the step first. With ids 4,
        // 7, 4, 9 and 4 sought, index 2 is erased, leaving 4, 7, 9.
        m_cursorStack.erase(std::next(entry).base());
    }
    if(m_cursorStack.empty())
        g_window.restoreMouseCursor();
    else
        g_window.setMouseCursor(m_cursorStack.back());
}

bool Mouse::isPressed(Fw::MouseButton button)
{
    return g_window.isMouseButtonPressed(button);
}
