// One open container window as the server describes it: a page of items and its callbacks to scripts.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "lua/luaobject.h"
#include "world/declarations.h"
#include "world/item.h"

// Pairs a window's description with the items of the one page it holds. getSize counts the whole
// container and getItemsCount only the held page, so the two differ once there are more pages.
// Single-item callbacks take the server's slots, while getItem and getSlotPosition take page slots
// starting at 0.
class Container : public LuaObject {
public:
    Container(int id, int capacity, const std::string& name, const ItemPtr& containerItem, bool hasParent,
              bool isUnlocked, bool hasPages, int containerSize, int firstIndex);

    ItemPtr getItem(int slot) const;
    const std::deque<ItemPtr>& getItems() const { return m_items; }
    int getItemsCount() const { return static_cast<int>(m_items.size()); }
    Position getSlotPosition(int slot) const { return slotPosition(m_id, slot); }
    const std::string& getName() const { return m_name; }
    int getId() const { return m_id; }
    int getCapacity() const { return m_capacity; }
    const ItemPtr& getContainerItem() const { return m_containerItem; }
    bool hasParent() const { return m_hasParent; }
    bool isClosed() const { return m_closed; }
    bool isUnlocked() const { return m_unlocked; }
    bool hasPages() const { return m_hasPages; }
    int getSize() const { return m_size; }
    int getFirstIndex() const { return m_firstIndex; }

    // Searches the held page in slot order; a subType of -1 matches any subtype, and no match
    // gives nullptr.
    ItemPtr findItemById(uint32_t itemId, int subType) const;

    void onOpen(const ContainerPtr& previousContainer);
    void onClose();
    void onAddItems(const std::vector<ItemPtr>& items);
    void onAddItem(const ItemPtr& item, int slot);
    void onUpdateItem(int slot, const ItemPtr& item);
    // A null lastItem means that no item moves up into the page.
    void onRemoveItem(int slot, const ItemPtr& lastItem);

    // x 65535, y the id's low 16 bits with 0x40, z the slot's low 8 bits.
    static Position slotPosition(int id, int slot)
    {
        // Container 3, slot 5 gives (65535, 67, 5), as 3 | 64 is 67.
        return Position(65535, static_cast<int32_t>((id & 0xFFFF) | 0x40), static_cast<int16_t>(slot & 0xFF));
    }

private:
    void updateItemsPositions();

    int m_id;
    int m_capacity;
    ItemPtr m_containerItem;
    std::string m_name;
    bool m_hasParent;
    // Set before the close callback runs, so scripts already see the container as closed.
    bool m_closed = false;
    bool m_unlocked;
    bool m_hasPages;
    int m_size;
    // The server's slot number of page slot 0.
    int m_firstIndex;
    std::deque<ItemPtr> m_items;
};
