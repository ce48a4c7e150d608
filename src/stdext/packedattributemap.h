// Values of mixed types under one-byte keys, in an array exactly as long as its keys.
// Used by the world model for item and creature attributes.
#pragma once

#include <cstdint>
#include <utility>

#include "stdext/exception.h"
#include "stdext/packedany.h"

namespace stdext {

// Attribute sets are small and read far more often than they grow, so memory wins
// over insertion speed: every new key reallocates the array by exactly one entry.
class packed_attribute_map {
public:
    struct entry {
        uint8_t key = 0;
        packed_any value;
    };

    packed_attribute_map() noexcept = default;
    packed_attribute_map(const packed_attribute_map& o)
        : m_entries(o.m_count ? new entry[o.m_count] : nullptr), m_count(o.m_count)
    {
        for(uint8_t i = 0; i < m_count; ++i)
            m_entries[i] = o.m_entries[i];
    }
    packed_attribute_map(packed_attribute_map&& o) noexcept : m_entries(o.m_entries), m_count(o.m_count)
    {
        o.m_entries = nullptr;
        o.m_count = 0;
    }
    ~packed_attribute_map() { delete[] m_entries; }

    packed_attribute_map& operator=(packed_attribute_map o) noexcept
    {
        std::swap(m_entries, o.m_entries);
        std::swap(m_count, o.m_count);
        return *this;
    }

    template<class T>
    void set(uint8_t key, const T& value)
    {
        if(entry* e = find(key)) {
            e->value = value;
            return;
        }
        if(m_count == 255)
            throw_exception("attribute map is full");
        entry* grown = new entry[m_count + 1];
        for(uint8_t i = 0; i < m_count; ++i)
            grown[i] = std::move(m_entries[i]);
        grown[m_count].key = key;
        grown[m_count].value = value;
        delete[] m_entries;
        m_entries = grown;
        ++m_count;
    }

    template<class T>
    T get(uint8_t key) const
    {
        if(const entry* e = find(key))
            return e->value.template get<T>();
        return T();
    }

    // The other keys keep their order.
    void remove(uint8_t key)
    {
        entry* e = find(key);
        if(!e)
            return;
        const uint8_t index = static_cast<uint8_t>(e - m_entries);
        entry* shrunk = m_count > 1 ? new entry[m_count - 1] : nullptr;
        for(uint8_t i = 0, j = 0; i < m_count; ++i)
            if(i != index)
                shrunk[j++] = std::move(m_entries[i]);
        delete[] m_entries;
        m_entries = shrunk;
        --m_count;
    }

    bool has(uint8_t key) const noexcept { return find(key) != nullptr; }
    uint8_t size() const noexcept { return m_count; }
    const entry* begin() const noexcept { return m_entries; }
    const entry* end() const noexcept { return m_entries + m_count; }

private:
    entry* find(uint8_t key) const noexcept
    {
        for(uint8_t i = 0; i < m_count; ++i)
            if(m_entries[i].key == key)
                return &m_entries[i];
        return nullptr;
    }

    entry* m_entries = nullptr;
    uint8_t m_count = 0;
};

static_assert(sizeof(packed_attribute_map::entry) == 1 + sizeof(packed_any));

} // namespace stdext
