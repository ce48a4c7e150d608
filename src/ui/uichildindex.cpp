// The id index of a widget's children: linear probing with backward-shift removal.
#include "ui/uichildindex.h"

#include <functional>

#include "ui/uiwidget.h"

namespace {

std::size_t idHash(std::string_view id)
{
    return std::hash<std::string_view>{}(id);
}

} // namespace

void UIChildIndex::insert(UIWidget* child)
{
    // Counts the newcomer: with 8 slots the fifth child makes 10 > 8 and doubles the table. The
    // free slots this guarantees are what end every probe loop.
    if((m_count + 1) * 2 > m_slots.size())
        grow();
    const std::size_t hash = idHash(child->getId());
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    // No check for duplicates: children sharing an id each get a slot in the same cluster.
    while(m_slots[i].widget)
        i = (i + 1) & mask;
    m_slots[i] = {hash, child};
    ++m_count;
    renewStamp();
}

void UIChildIndex::erase(UIWidget* child)
{
    if(m_slots.empty())
        return;
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = idHash(child->getId()) & mask;
    // Compares the pointer, not the id, because another child may have the same id.
    while(m_slots[i].widget && m_slots[i].widget != child)
        i = (i + 1) & mask;
    if(!m_slots[i].widget)
        return;
    // Every later entry of the cluster that may sit in the freed slot moves back into it.
    for(std::size_t j = (i + 1) & mask; m_slots[j].widget; j = (j + 1) & mask) {
        const std::size_t home = m_slots[j].hash & mask;
        // An entry must stay if its home lies after the gap, up to where it sits; the second form
        // handles a cluster that wraps. With 8 slots, gap 7 and an entry at 1, home 0 stays and
        // home 7 moves.
        const bool staysAfterGap = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if(staysAfterGap)
            continue;
        m_slots[i] = m_slots[j];
        i = j;
    }
    m_slots[i] = Slot();
    --m_count;
    renewStamp();
}

UIWidget* UIChildIndex::find(std::string_view id, bool& several) const
{
    several = false;
    if(m_count == 0)
        return nullptr;
    const std::size_t hash = idHash(id);
    const std::size_t mask = m_slots.size() - 1;
    UIWidget* found = nullptr;
    for(std::size_t i = hash & mask; m_slots[i].widget; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        // Comparing the hashes first spares most string comparisons.
        if(slot.hash != hash || slot.widget->getId() != id)
            continue;
        if(found) {
            several = true;
            break;
        }
        found = slot.widget;
    }
    return found;
}

void UIChildIndex::clear()
{
    // Swapping with an empty vector also gives the storage back, which clear() on the vector would
    // not.
    std::vector<Slot>().swap(m_slots);
    m_count = 0;
    renewStamp();
}

void UIChildIndex::grow()
{
    std::vector<Slot> old(m_slots.empty() ? 8 : m_slots.size() * 2);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for(const Slot& slot : old) {
        if(!slot.widget)
            continue;
        // Uses the stored hash, so no child is asked for its id while the table is rebuilt.
        std::size_t i = slot.hash & mask;
        while(m_slots[i].widget)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}
