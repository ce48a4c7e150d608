// The server's count of unjustified kills and the skull time, as the session keeps them.
#pragma once

#include <cstdint>

struct UnjustifiedPoints {
    uint8_t killsDay = 0;
    uint8_t killsDayRemaining = 0;
    uint8_t killsWeek = 0;
    uint8_t killsWeekRemaining = 0;
    uint8_t killsMonth = 0;
    uint8_t killsMonthRemaining = 0;
    uint8_t skullTime = 0;

    bool operator==(const UnjustifiedPoints&) const = default;
};

// The script form, a table of the seven counts under their names; defined with the session's bindings.
int pushLuaValue(const UnjustifiedPoints& points);
