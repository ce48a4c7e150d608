// Internal to the engine: field names interned as Lua strings, with their accessor names.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Handler calls and method lookups would otherwise hash and intern these texts on every call.
// Slots are found by the text's address and checked by content, so a reused buffer is never
// mistaken; each slot holds registry references of the name, "get_" + name and "set_" + name.
struct FieldNameSlot {
    const char* data;
    std::size_t size;
    char text[56];
    int keyRef;
    int getterRef;
    int setterRef;
};

namespace luafieldnames {

constexpr std::size_t slotCount = 512;
extern FieldNameSlot slots[slotCount];

template<class T>
T loadUnaligned(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Field names are short: two overlapping loads compare them without a library call.
inline bool sameText(const char* a, const char* b, std::size_t n)
{
    if(n >= 8) {
        if(n > 16)
            return std::memcmp(a, b, n) == 0;
        return loadUnaligned<std::uint64_t>(a) == loadUnaligned<std::uint64_t>(b) &&
               loadUnaligned<std::uint64_t>(a + n - 8) == loadUnaligned<std::uint64_t>(b + n - 8);
    }
    if(n >= 4)
        return loadUnaligned<std::uint32_t>(a) == loadUnaligned<std::uint32_t>(b) &&
               loadUnaligned<std::uint32_t>(a + n - 4) == loadUnaligned<std::uint32_t>(b + n - 4);
    if(n >= 2)
        return loadUnaligned<std::uint16_t>(a) == loadUnaligned<std::uint16_t>(b) &&
               loadUnaligned<std::uint16_t>(a + n - 2) == loadUnaligned<std::uint16_t>(b + n - 2);
    return n == 0 || *a == *b;
}

[[gnu::noinline]] void fill(lua_State* L, FieldNameSlot& slot, std::string_view key);

// Null for a name too long to keep; the callers then push the text itself.
inline const FieldNameSlot* intern(lua_State* L, std::string_view key)
{
    if(key.size() > sizeof(FieldNameSlot::text))
        return nullptr;
    std::size_t i = ((reinterpret_cast<std::uintptr_t>(key.data()) >> 3) ^ key.size()) & (slotCount - 1);
    FieldNameSlot& slot = slots[i];
    if(slot.data != key.data() || slot.size != key.size() || !sameText(slot.text, key.data(), key.size()))
        fill(L, slot, key);
    return &slot;
}

void pushName(lua_State* L, const FieldNameSlot* name, std::string_view key);
// "get_" + key for a getter, "set_" + key otherwise.
void pushAccessorName(lua_State* L, const FieldNameSlot* name, bool getter, std::string_view key);

// The references belonged to a closed state.
void reset();

} // namespace luafieldnames
