// The market record of a thing type.
#pragma once

#include <cstdint>
#include <string>

struct MarketData {
    std::string name;
    int category = 0;
    uint16_t requiredLevel = 0;
    uint16_t restrictVocation = 0;
    uint16_t showAs = 0;
    uint16_t tradeAs = 0;
};
