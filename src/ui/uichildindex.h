// The children of a widget by id: one flat table probed in place, so a lookup among many children reads one slot.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

class UIWidget;

class UIChildIndex {
public:
    // Under the child's id as it is now: a child leaves before its id changes and comes back after.
    void insert(UIWidget* child);
    void erase(UIWidget* child);
    // The child with the id, or null; several tells that more than one child has it.
    UIWidget* find(std::string_view id, bool& several) const;
    void clear();

private:
    struct Slot {
        std::size_t hash = 0;
        UIWidget* widget = nullptr;
    };

    void grow();

    // Open addressing over a power of two, at most half full; a removal shifts its cluster back,
    // so no slot is ever a tombstone.
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};
