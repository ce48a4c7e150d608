// Exact-size arrays of references behind a one-byte count: each change copies into a new array.
#pragma once

#include <cstdint>
#include <utility>

namespace compactarray {

// Puts value at index (0..count) of the count-element array; a full array takes nothing.
template<class T>
bool insert(T*& data, uint8_t& count, int index, T value)
{
    if(count == UINT8_MAX)
        return false;
    T* grown = new T[count + 1];
    for(int i = 0; i < index; ++i)
        grown[i] = std::move(data[i]);
    grown[index] = std::move(value);
    for(int i = index; i < count; ++i)
        grown[i + 1] = std::move(data[i]);
    delete[] data;
    data = grown;
    ++count;
    return true;
}

template<class T>
void erase(T*& data, uint8_t& count, int index)
{
    T* shrunk = count > 1 ? new T[count - 1] : nullptr;
    for(int i = 0, j = 0; i < count; ++i)
        if(i != index)
            shrunk[j++] = std::move(data[i]);
    delete[] data;
    data = shrunk;
    --count;
}

// The index of the first element equal to value, -1 when there is none.
template<class T, class V>
int find(const T* data, uint8_t count, const V& value)
{
    for(int i = 0; i < count; ++i)
        if(data[i] == value)
            return i;
    return -1;
}

template<class T>
void clear(T*& data, uint8_t& count)
{
    delete[] data;
    data = nullptr;
    count = 0;
}

} // namespace compactarray
