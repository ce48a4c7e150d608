// Script API of the window and the mouse cursors: the g_window and g_mouse tables.
#include "scriptapi/windowapi.h"

#include "platform/mouse.h"
#include "platform/x11window.h"
#include "scriptapi/bindingtable.h"

// Registers the window as g_window and, in the second function, the mouse cursors as g_mouse. The
// object is the X11 window, but the rows name members of PlatformWindow, so scripts see the
// general window interface and nothing particular to X11. Each table works on one global object,
// and neither has a "create" row.
void registerWindowApi()
{
    // A member pointer of a base class can be called on a derived object, which is what joins
    // these rows to g_x11Window. Another window class derived from PlatformWindow could take its
    // place by changing the template argument and the include, with the rows left as they are.
    bindSingleton<"g_window", g_x11Window>({
        {"move", &PlatformWindow::move},
        {"resize", &PlatformWindow::resize},
        {"show", &PlatformWindow::show},
        {"hide", &PlatformWindow::hide},
        {"poll", &PlatformWindow::poll},
        {"maximize", &PlatformWindow::maximize},
        {"restoreMouseCursor", &PlatformWindow::restoreMouseCursor},
        {"showMouse", &PlatformWindow::showMouse},
        {"hideMouse", &PlatformWindow::hideMouse},
        {"setTitle", &PlatformWindow::setTitle},
        {"setMouseCursor", &PlatformWindow::setMouseCursor},
        {"setMinimumSize", &PlatformWindow::setMinimumSize},
        {"setFullscreen", &PlatformWindow::setFullscreen},
        {"setVerticalSync", &PlatformWindow::setVerticalSync},
        {"setIcon", &PlatformWindow::setIcon},
        {"setClipboardText", &PlatformWindow::setClipboardText},
        {"getDisplaySize", &PlatformWindow::getDisplaySize},
        {"getClipboardText", &PlatformWindow::getClipboardText},
        {"getPlatformType", &PlatformWindow::getPlatformType},
        {"getDisplayWidth", &PlatformWindow::getDisplayWidth},
        {"getDisplayHeight", &PlatformWindow::getDisplayHeight},
        {"getUnmaximizedSize", &PlatformWindow::getUnmaximizedSize},
        {"getSize", &PlatformWindow::getSize},
        {"getWidth", &PlatformWindow::getWidth},
        {"getHeight", &PlatformWindow::getHeight},
        {"getUnmaximizedPos", &PlatformWindow::getUnmaximizedPos},
        {"getPosition", &PlatformWindow::getPosition},
        {"getX", &PlatformWindow::getX},
        {"getY", &PlatformWindow::getY},
        {"getMousePosition", &PlatformWindow::getMousePosition},
        {"getKeyboardModifiers", &PlatformWindow::getKeyboardModifiers},
        {"isKeyPressed", &PlatformWindow::isKeyPressed},
        {"isMouseButtonPressed", &PlatformWindow::isMouseButtonPressed},
        {"isVisible", &PlatformWindow::isVisible},
        {"isFullscreen", &PlatformWindow::isFullscreen},
        {"isMaximized", &PlatformWindow::isMaximized},
        {"hasFocus", &PlatformWindow::hasFocus},
    });
}

// Cursor control is split: g_mouse loads cursors and pushes and pops them, while setMouseCursor
// and restoreMouseCursor in g_window address the window directly.
void registerMouseApi()
{
    bindSingleton<"g_mouse", g_mouse>({
        {"loadCursors", &Mouse::loadCursors},
        {"addCursor", &Mouse::addCursor},
        {"pushCursor", &Mouse::pushCursor},
        {"popCursor", &Mouse::popCursor},
        {"isCursorChanged", &Mouse::isCursorChanged},
        {"isPressed", &Mouse::isPressed},
    });
}
