// The mouse cursors of the window: those made from images, the theme's arrow, a blank one and the show count.
#pragma once

#include <cstdint>
#include <vector>

#include "stdext/point.h"
#include "stdext/size.h"

class X11Display;

class X11Cursors {
public:
    void init(X11Display& display, unsigned long window);
    void terminate();

    // rgba holds size.area() pixels of four bytes; the cursor keeps the window's three colours. Returns its id.
    int create(const uint8_t* rgba, const Size& size, const Point& hotSpot);
    // An id that create did not hand out does nothing.
    void set(int id);
    void restore();
    void show();
    void hide();

private:
    // Shows the current cursor, the default one, or the blank one while the count is below zero.
    void apply();

    X11Display* m_display = nullptr;
    unsigned long m_window = 0;
    std::vector<unsigned long> m_cursors;
    unsigned long m_current = 0;
    unsigned long m_default = 0;
    unsigned long m_blank = 0;
    int m_displayCount = 0;
};
