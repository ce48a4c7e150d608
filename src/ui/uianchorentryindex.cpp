// The anchor layout's widget-to-group table: linear probing with backward-shift removal.
#include "ui/uianchorentryindex.h"

namespace {

// Maps widget addresses to positions in a table whose size is a power of two, so a mask picks the
// slot. slotOf returns either the widget's slot or the free one that ends its probe run, and the
// insert, update, lookup and removal build on it. A null widget marks a free slot, so null cannot
// be a key. Widgets are compared by address and not read.
std::size_t pointerHash(const UIWidget* widget)
{
    // Heap addresses share their low bits; the multiply spreads the rest over the word.
    uint64_t h = reinterpret_cast<std::uintptr_t>(widget) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

} // namespace

std::size_t UIAnchorEntryIndex::slotOf(const UIWidget* widget) const
{
    // Needs a non-empty table with a free slot, or the probe would not end; callers check the
    // first and the half-full limit ensures the second.
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = pointerHash(widget) & mask;
    while(m_slots[i].widget && m_slots[i].widget != widget)
        i = (i + 1) & mask;
    return i;
}

std::pair<std::size_t, bool> UIAnchorEntryIndex::emplace(const UIWidget* widget, std::size_t position)
{
    // Keeps the table at most half full: with 8 slots the fifth insert grows it. This must precede
    // slotOf, since growing moves the slots.
    if((m_count + 1) * 2 > m_slots.size())
        grow();
    Slot& slot = m_slots[slotOf(widget)];
    if(slot.widget)
        return {slot.position, false};
    slot = {widget, position};
    ++m_count;
    return {position, true};
}

void UIAnchorEntryIndex::assign(const UIWidget* widget, std::size_t position)
{
    if(m_slots.empty())
        return;
    Slot& slot = m_slots[slotOf(widget)];
    if(slot.widget)
        slot.position = position;
}

std::size_t UIAnchorEntryIndex::find(const UIWidget* widget) const
{
    if(m_count == 0)
        return npos;
    const Slot& slot = m_slots[slotOf(widget)];
    return slot.widget ? slot.position : npos;
}

void UIAnchorEntryIndex::erase(const UIWidget* widget)
{
    if(m_count == 0)
        return;
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = slotOf(widget);
    if(!m_slots[i].widget)
        return;
    // Every later entry of the cluster that may sit in the freed slot moves back into it.
    for(std::size_t j = (i + 1) & mask; m_slots[j].widget; j = (j + 1) & mask) {
        const std::size_t home = pointerHash(m_slots[j].widget) & mask;
        // True when home lies after the gap i and up to j, counted around the end. With 8 slots,
        // gap 6 and j 0, home 7 stays but home 6 moves; otherwise a later probe would stop at the
        // gap.
        const bool staysAfterGap = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if(staysAfterGap)
            continue;
        m_slots[i] = m_slots[j];
        i = j;
    }
    m_slots[i] = Slot();
    --m_count;
}

void UIAnchorEntryIndex::grow()
{
    std::vector<Slot> old(m_slots.empty() ? 8 : m_slots.size() * 2);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for(const Slot& slot : old) {
        if(!slot.widget)
            continue;
        std::size_t i = pointerHash(slot.widget) & mask;
        // No key comparison is needed, as the old entries are distinct.
        while(m_slots[i].widget)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}
