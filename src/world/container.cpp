// A container window's page: adds, replacements and removals in the server's slot numbers.
#include "world/container.h"

#include "core/logger.h"

// Applies the server's item changes to the page held in m_items and passes them on to the scripts.
// Incoming slots count from the start of the whole container, so m_firstIndex is subtracted first:
// with a first index of 20, slot 23 is page slot 3. m_size counts the whole container and also
// moves for changes on other pages. After items shift, updateItemsPositions renumbers them,
// because an item's position encodes its page slot.
Container::Container(int id, int capacity, const std::string& name, const ItemPtr& containerItem, bool hasParent,
                     bool isUnlocked, bool hasPages, int containerSize, int firstIndex)
    : m_id(id), m_capacity(capacity), m_containerItem(containerItem), m_name(name), m_hasParent(hasParent),
      m_unlocked(isUnlocked), m_hasPages(hasPages), m_size(containerSize), m_firstIndex(firstIndex)
{
}

ItemPtr Container::getItem(int slot) const
{
    if(slot < 0 || slot >= static_cast<int>(m_items.size()))
        return nullptr;
    return m_items[static_cast<size_t>(slot)];
}

ItemPtr Container::findItemById(uint32_t itemId, int subType) const
{
    for(const ItemPtr& item : m_items)
        if(item->getId() == itemId && (subType == -1 || item->getSubType() == subType))
            return item;
    return nullptr;
}

void Container::onOpen(const ContainerPtr& previousContainer)
{
    callLuaField("onOpen", previousContainer);
}

void Container::onClose()
{
    m_closed = true;
    callLuaField("onClose");
}

void Container::onAddItems(const std::vector<ItemPtr>& items)
{
    // m_size stays as it is, since the constructor was given the container's full size.
    for(const ItemPtr& item : items)
        m_items.push_back(item);
    updateItemsPositions();
}

void Container::onAddItem(const ItemPtr& item, int slot)
{
    const int s = slot - m_firstIndex;
    ++m_size;
    // A slot this far past the page changes only the total; the item is neither stored nor
    // reported.
    if(m_hasPages && s > m_capacity) {
        callLuaField("onSizeChange", m_size);
        return;
    }
    // The slot the scripts are told is where the item lands; outside the page it goes to the back.
    if(s >= 0 && s <= static_cast<int>(m_items.size()))
        m_items.insert(m_items.begin() + s, item);
    else
        m_items.push_back(item);
    updateItemsPositions();
    callLuaField("onSizeChange", m_size);
    callLuaField("onAddItem", s, item);
}

void Container::onUpdateItem(int slot, const ItemPtr& item)
{
    const int s = slot - m_firstIndex;
    if(s < 0 || s >= static_cast<int>(m_items.size())) {
        QV_TRACE_ERROR("slot not found");
        return;
    }
    // The old item is held before its slot is overwritten, so that the scripts can still receive
    // it.
    const ItemPtr oldItem = m_items[static_cast<size_t>(s)];
    m_items[static_cast<size_t>(s)] = item;
    item->setPosition(getSlotPosition(s));
    callLuaField("onUpdateItem", s, item, oldItem);
}

void Container::onRemoveItem(int slot, const ItemPtr& lastItem)
{
    const int s = slot - m_firstIndex;
    // With pages, a slot past the held items lies on a later page, so only the total falls.
    if(m_hasPages && s >= static_cast<int>(m_items.size())) {
        --m_size;
        callLuaField("onSizeChange", m_size);
        return;
    }
    if(s < 0 || s >= static_cast<int>(m_items.size())) {
        QV_TRACE_ERROR("slot not found");
        return;
    }
    const ItemPtr removed = m_items[static_cast<size_t>(s)];
    m_items.erase(m_items.begin() + s);
    if(lastItem) {
        // lastItem fills the place freed at the page's end. onAddItem counts it as new, so the
        // decrement after it takes that back: a size of 45 goes to 46, 45 and then 44.
        onAddItem(lastItem, m_firstIndex + m_capacity - 1);
        --m_size;
    }
    --m_size;
    updateItemsPositions();
    callLuaField("onSizeChange", m_size);
    callLuaField("onRemoveItem", s, removed);
}

void Container::updateItemsPositions()
{
    for(size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setPosition(getSlotPosition(static_cast<int>(i)));
}
