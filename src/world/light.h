// The light a thing gives: an intensity and an 8-bit colour index.
#pragma once

#include <cstdint>

struct Light {
    uint8_t intensity = 0;
    uint8_t color = 215;
};
