// Cursors from images through Xcursor, the theme's arrow, and hiding the pointer with a blank cursor.
#include "platform/x11cursors.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <algorithm>

#include "platform/platformwindow.h"
#include "platform/x11display.h"

// Makes pointer cursors from images and decides which one the window shows. The changes of cursor
// and of the show count end in apply(), which derives the cursor from m_current, m_default,
// m_blank and m_displayCount and defines it on the window. init has to come before create for an
// image to become a real cursor, since without a display create records None under the new id.
// After terminate the earlier ids are gone.
void X11Cursors::init(X11Display& display, unsigned long window)
{
    m_display = &display;
    m_window = window;
    Display* dpy = display.get();
    m_default = XcursorLibraryLoadCursor(dpy, "left_ptr");
    // Without a theme cursor of that name the arrow comes from the X cursor font.
    if(m_default == None)
        m_default = XCreateFontCursor(dpy, XC_left_ptr);

    XcursorImage* blank = XcursorImageCreate(1, 1);
    blank->xhot = 0;
    blank->yhot = 0;
    // Pixels are ARGB, so zero is fully transparent; hiding the pointer means defining this
    // cursor.
    blank->pixels[0] = 0;
    m_blank = XcursorImageLoadCursor(dpy, blank);
    XcursorImageDestroy(blank);
    m_displayCount = 0;
    apply();
}

void X11Cursors::terminate()
{
    if(!m_display)
        return;
    Display* dpy = m_display->get();
    m_current = None;
    if(m_window)
        XUndefineCursor(dpy, m_window);
    for(unsigned long cursor : {m_default, m_blank}) {
        if(cursor != None)
            XFreeCursor(dpy, cursor);
    }
    m_default = m_blank = None;
    for(unsigned long cursor : m_cursors)
        XFreeCursor(dpy, cursor);
    m_cursors.clear();
    // Without a window apply() does nothing, so a late show() or hide() cannot define a freed
    // cursor.
    m_window = 0;
}

int X11Cursors::create(const uint8_t* rgba, const Size& size, const Point& hotSpot)
{
    const PlatformWindow::CursorPlanes planes = PlatformWindow::cursorPlanes(rgba, size);
    XcursorImage* image = XcursorImageCreate(size.width(), size.height());
    // A hot spot outside the image moves to its edge: x = 40 in an image 32 wide becomes 31. The
    // image needs at least one pixel each way for the clamp's range to be valid.
    image->xhot = static_cast<XcursorDim>(std::clamp(hotSpot.x, 0, size.width() - 1));
    image->yhot = static_cast<XcursorDim>(std::clamp(hotSpot.y, 0, size.height() - 1));
    for(int i = 0; i < size.area(); ++i) {
        // Eight pixels share a byte, the first in the highest bit, and rows follow without
        // padding: pixel 10 is bit 0x80 >> 2 = 0x20 of byte 1.
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (i % 8));
        // The and bit decides first and makes the pixel transparent; otherwise the xor bit chooses
        // white over black.
        if(planes.andPlane[i / 8] & bit)
            image->pixels[i] = 0x00000000;
        else if(planes.xorPlane[i / 8] & bit)
            image->pixels[i] = 0xffffffff;
        else
            image->pixels[i] = 0xff000000;
    }
    const Cursor cursor = m_display ? XcursorImageLoadCursor(m_display->get(), image) : None;
    XcursorImageDestroy(image);
    m_cursors.push_back(cursor);
    return static_cast<int>(m_cursors.size()) - 1;
}

// After one hide() the count goes from -1 to 0 and the pointer shows; after two it goes from -2 to
// -1 and stays hidden.
void X11Cursors::set(int id)
{
    if(id < 0 || id >= static_cast<int>(m_cursors.size()))
        return;
    m_current = m_cursors[static_cast<size_t>(id)];
    // A cursor change shows the pointer but never outweighs an explicit hide that came before it.
    if(m_displayCount < 0)
        ++m_displayCount;
    apply();
}

void X11Cursors::restore()
{
    // Returning before the count is touched keeps a repeated restore() from undoing a hide().
    if(m_current == None)
        return;
    m_current = None;
    if(m_displayCount < 0)
        ++m_displayCount;
    apply();
}

void X11Cursors::show()
{
    // The count has no upper bound: after two calls from 0 it takes three hide() calls to hide the
    // pointer.
    ++m_displayCount;
    apply();
}

void X11Cursors::hide()
{
    --m_displayCount;
    apply();
}

void X11Cursors::apply()
{
    if(!m_display || !m_window)
        return;
    unsigned long cursor = m_current != None ? m_current : m_default;
    if(m_displayCount < 0)
        cursor = m_blank;
    XDefineCursor(m_display->get(), m_window, cursor);
    // Synced, so the cursor is the one on screen when this returns, whoever looks next.
    XSync(m_display->get(), False);
}
