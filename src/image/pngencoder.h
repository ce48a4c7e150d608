// The PNG writer: 8-bit RGBA images, deflated as they are and filtered row by row, the smaller kept.
#pragma once

#include <cstdint>
#include <iosfwd>

// Throws stdext::exception for anything but four channels or an empty image.
void encodePng(std::ostream& out, int width, int height, int channels, const uint8_t* pixels);
