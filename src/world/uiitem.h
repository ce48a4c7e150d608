// The item widget: one item drawn to fit the padding rectangle, with its count or server id.
#pragma once

#include "ui/uiwidget.h"
#include "world/item.h"

// Holds a shared item and the flags that decide how it is shown. Hiding the item keeps it held, so
// its id and count can still be read and drawn.
class UIItem : public UIWidget {
public:
    UIItem();
    ~UIItem() override;

    void drawSelf(Fw::DrawPane drawPane) override;

    void setItemId(int id);
    void setItemCount(int count);
    // Count and subtype go through the same setter of the item.
    void setItemSubType(int subType) { setItemCount(subType); }
    void setItemVisible(bool visible) { m_itemVisible = visible; }
    // The item is shared, not cloned: later calls of setItemId or setItemCount change it for its
    // other holders too. Null empties the widget.
    void setItem(const ItemPtr& item) { m_item = item; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    void setShowId(bool showId) { m_showId = showId; }
    void clearItem() { setItemId(0); }

    int getItemId() const;
    int getItemCount() const;
    int getItemSubType() const;
    const ItemPtr& getItem() const { return m_item; }
    bool isVirtual() const { return m_virtual; }
    bool isItemVisible() const { return m_itemVisible; }
    bool isShowingId() const { return m_showId; }

protected:
    void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode) override;

private:
    void drawItem();

    ItemPtr m_item;
    // Stored and reported; the drawing does not depend on it.
    bool m_virtual = false;
    bool m_itemVisible = true;
    bool m_showId = false;
};

typedef stdext::shared_object_ptr<UIItem> UIItemPtr;
