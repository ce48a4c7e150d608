// The walking map at 860 and its data file, built without the test framework so the benchmarks share them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

// Beside each other, so the benchmarks reach them without the tests' include path.
#include "bytewriter.h"
#include "datbuilder.h"
#include "world/thingattr.h"

namespace qvtest {

// Client ids of the walking map's item types.
enum WalkItem : int {
    Ground210 = 100, // ground speed 210
    Ground500,       // ground speed 500
    WallItem,        // not walkable
    StepItem,        // one level of elevation
};
// Creature look types 1 to 3.
constexpr int kWalkLookTypes = 3;

inline DatBuilder walkDat()
{
    // The 1098 file codes: from 16 on one above the keys.
    const auto code = [](int attr) { return attr < 16 ? attr : attr + 1; };
    const auto ground = [&](unsigned speed) {
        DatEntry entry;
        entry.attr(code(ThingAttrGround), u16Bytes(speed));
        return entry;
    };
    DatEntry wall;
    wall.attr(code(ThingAttrNotWalkable));
    DatEntry step;
    step.attr(code(ThingAttrElevation), u16Bytes(8));
    DatBuilder dat;
    dat.items = {ground(210), ground(500), wall, step};
    dat.creatures.assign(kWalkLookTypes, DatEntry{});
    return dat;
}

constexpr uint32_t kPlayerId = 0x10000005;
constexpr uint32_t kRatId = 0x40000001;
constexpr uint32_t kWolfId = 0x40000002;

inline void writePosition(ByteWriter& w, int x, int y, int z)
{
    w.u16(unsigned(x)).u16(unsigned(y)).u8(unsigned(z));
}

// A creature record of a new creature at 860, of the given speed.
inline std::string creatureRecord(uint32_t id, const std::string& name, unsigned speed)
{
    ByteWriter w;
    w.u16(0x61).u32(0).u32(id).str(name);
    w.u8(90).u8(2).u16(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(speed).u8(0).u8(0).u8(0).u8(0);
    return w.bytes;
}

// The index of a square in a full 860 map around (100, 100, 7): floors 7 down to 0, each 26 x 14 and one step
// further south-east per floor up.
inline int mapIndex(int x, int y, int z)
{
    const int offset = 7 - z;
    return (7 - z) * 26 * 14 + (x - 88 - offset) * 14 + (y - 94 - offset);
}

// A full map around (100, 100, 7) at 860 holding these tiles (their things' bytes by square), the rest unknown.
inline std::string fullMap(const std::map<int, std::string>& tiles)
{
    ByteWriter w;
    w.u8(0x64);
    writePosition(w, 100, 100, 7);
    int at = 0;
    const auto skip = [&](int count) {
        while(count > 0) {
            const int step = std::min(count, 256);
            w.u16(0xFF00 + step - 1);
            count -= step;
        }
    };
    for(const auto& [index, things] : tiles) {
        skip(index - at);
        at = index;
        w.bytes += things;
    }
    skip(26 * 14 * 8 - at);
    return w.bytes;
}

inline std::string items(std::initializer_list<int> ids)
{
    ByteWriter w;
    for(int id : ids)
        w.u16(unsigned(id));
    return w.bytes;
}

// The walking map: the player on 210 at the centre; north 210, two east 210, south a wall, two west 500;
// north-east of the centre unknown; a three-level stack at (103, 100) with a wall north of it and a
// walkable square above that wall; a rat at (102, 102) and a wolf at (98, 98).
inline std::string walkingMap()
{
    return fullMap({
        {mapIndex(100, 100, 7), items({Ground210}) + creatureRecord(kPlayerId, "hero", 1000)},
        {mapIndex(100, 99, 7), items({Ground210})},
        {mapIndex(101, 100, 7), items({Ground210})},
        {mapIndex(102, 100, 7), items({Ground210})},
        {mapIndex(100, 101, 7), items({Ground210, WallItem})},
        {mapIndex(99, 100, 7), items({Ground500})},
        {mapIndex(98, 100, 7), items({Ground500})},
        {mapIndex(103, 100, 7), items({Ground210, StepItem, StepItem, StepItem})},
        {mapIndex(103, 99, 7), items({Ground210, WallItem})},
        {mapIndex(103, 99, 6), items({Ground210})},
        {mapIndex(102, 102, 7), items({Ground210}) + creatureRecord(kRatId, "rat", 100)},
        {mapIndex(98, 98, 7), items({Ground210}) + creatureRecord(kWolfId, "wolf", 100)},
    });
}

} // namespace qvtest
