// Where an anchored child's group sits in its layout's list: one flat table keyed by the widget's identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class UIWidget;

class UIAnchorEntryIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The position held for the widget and false, or the given one, now held, and true.
    std::pair<std::size_t, bool> emplace(const UIWidget* widget, std::size_t position);
    // For a widget already held.
    void assign(const UIWidget* widget, std::size_t position);
    std::size_t find(const UIWidget* widget) const;
    void erase(const UIWidget* widget);

private:
    struct Slot {
        const UIWidget* widget = nullptr;
        std::size_t position = 0;
    };

    std::size_t slotOf(const UIWidget* widget) const;
    void grow();

    // Open addressing over a power of two, at most half full; a removal shifts its cluster back.
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};
