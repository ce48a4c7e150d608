// Object-type data files written by tests, by client version and features, independently of the reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytewriter.h"

namespace qvtest {

struct DatGroup {
    int type = 0;
    int width = 1, height = 1, realSize = 32;
    int layers = 1, patternX = 1, patternY = 1, patternZ = 1, phases = 1;
    std::optional<AnimatorBytes> animator;
    // Empty: ids counted up from 1, one per cell.
    std::vector<uint32_t> sprites;

    int64_t cells() const { return int64_t(width) * height * layers * patternX * patternY * patternZ * phases; }
};

struct DatEntry {
    // The file's codes with their value bytes, in file order.
    std::vector<std::pair<int, std::string>> attributes;
    std::vector<DatGroup> groups{DatGroup{}};

    DatEntry& attr(int code, const std::string& value = std::string())
    {
        attributes.emplace_back(code, value);
        return *this;
    }
    DatGroup& group() { return groups.back(); }
};

struct DatFormat {
    int version = 1098;
    bool largeSprites = true; // sprite ids as u32
    bool timing = true;       // animators after a phase count above 1
    bool frameGroups = true;  // creatures carry a group count and group types
};

inline std::string u16Bytes(unsigned v)
{
    return ByteWriter().u16(v).bytes;
}

// One entry, as the reader of the format expects it; creature tells whether group counts apply.
inline std::string datEntryBytes(const DatEntry& entry, const DatFormat& format, bool creature)
{
    ByteWriter out;
    for(const auto& [code, value] : entry.attributes)
        out.u8(unsigned(code)).raw(value);
    out.u8(255);
    const bool grouped = creature && format.frameGroups;
    if(grouped)
        out.u8(unsigned(entry.groups.size()));
    uint32_t nextSprite = 1;
    for(const DatGroup& group : entry.groups) {
        if(grouped)
            out.u8(unsigned(group.type));
        out.u8(unsigned(group.width)).u8(unsigned(group.height));
        if(group.width > 1 || group.height > 1)
            out.u8(unsigned(group.realSize));
        out.u8(unsigned(group.layers)).u8(unsigned(group.patternX)).u8(unsigned(group.patternY));
        if(format.version >= 755)
            out.u8(unsigned(group.patternZ));
        out.u8(unsigned(group.phases));
        if(group.phases > 1 && format.timing) {
            AnimatorBytes animator = group.animator.value_or(AnimatorBytes{});
            animator.durations.resize(size_t(group.phases), {100, 100});
            animator.writeTo(out);
        }
        const int64_t cells = group.cells();
        for(int64_t i = 0; i < cells; ++i) {
            const uint32_t id = group.sprites.empty() ? nextSprite++ : group.sprites[size_t(i)];
            if(format.largeSprites)
                out.u32(id);
            else
                out.u16(id);
        }
    }
    return out.bytes;
}

// A whole file: items from id 100, the other categories from 1.
struct DatBuilder {
    DatFormat format;
    uint32_t signature = 0x4A10C0DE;
    std::vector<DatEntry> items, creatures, effects, missiles;

    std::string bytes() const
    {
        ByteWriter out;
        out.u32(signature);
        out.u16(unsigned(99 + items.size())).u16(unsigned(creatures.size()));
        out.u16(unsigned(effects.size())).u16(unsigned(missiles.size()));
        for(const DatEntry& e : items)
            out.raw(datEntryBytes(e, format, false));
        for(const DatEntry& e : creatures)
            out.raw(datEntryBytes(e, format, true));
        for(const DatEntry& e : effects)
            out.raw(datEntryBytes(e, format, false));
        for(const DatEntry& e : missiles)
            out.raw(datEntryBytes(e, format, false));
        return out.bytes;
    }
};

} // namespace qvtest
