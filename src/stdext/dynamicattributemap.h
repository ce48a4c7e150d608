// Values of mixed types in a vector indexed by a one-byte key.
// Used by the world model for thing-type attributes.
#pragma once

#include <cstdint>
#include <vector>

#include "stdext/any.h"

namespace stdext {

class dynamic_attribute_map {
public:
    template<class T>
    void set(uint8_t key, const T& value)
    {
        if(key >= m_data.size())
            m_data.resize(key + 1);
        m_data[key] = value;
    }

    template<class T>
    T get(uint8_t key) const
    {
        if(has(key))
            return m_data[key].template get<T>();
        return T();
    }

    bool has(uint8_t key) const noexcept { return key < m_data.size() && !m_data[key].empty(); }
    std::size_t size() const noexcept { return m_data.size(); }

private:
    std::vector<any> m_data;
};

} // namespace stdext
