// The children of a widget by id: one flat table probed in place, so a lookup among many children reads one slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class UIWidget;

class UIChildIndex {
public:
    // An answer kept by whoever asked, with the stamp of the index it came from.
    struct KeptAnswer {
        uint64_t stamp = 0;
        UIWidget* widget = nullptr;
    };

    // Under the child's id as it is now: a child leaves before its id changes and comes back after.
    void insert(UIWidget* child);
    void erase(UIWidget* child);
    // The child with the id, or null; several tells that more than one child has it.
    UIWidget* find(std::string_view id, bool& several) const;
    void clear();
    // Renewed from one counter shared by every index at each change, so no two states of any two
    // indexes share a stamp; 0 is an index never changed, which holds nobody.
    uint64_t stamp() const { return m_stamp; }

private:
    struct Slot {
        std::size_t hash = 0;
        UIWidget* widget = nullptr;
    };

    void grow();
    void renewStamp() { m_stamp = ++s_lastStamp; }

    // Open addressing over a power of two, at most half full; a removal shifts its cluster back,
    // so no slot is ever a tombstone.
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
    uint64_t m_stamp = 0;
    // Widgets live on the main thread only.
    static inline uint64_t s_lastStamp = 0;
};
