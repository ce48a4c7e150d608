// The item widget: the item scaled into the padding rectangle by its exact size, then its count or id.
#include "world/uiitem.h"

#include <algorithm>
#include <string>

#include "graphics/bitmapfont.h"
#include "graphics/painter.h"
#include "markup/qvmlnode.h"
#include "world/item.h"
#include "world/thingtype.h"

namespace {

// Draws an item between the widget's own layers: background and image below it, then the count or
// id, then border, icon and text on top. The base drawSelf is not called, because the item has to
// go between those layers. The setters work on the held item itself, and a null item stands for an
// empty widget, for which the getters answer 0.
constexpr float minimumVisibleOpacity = 0.003f;
const Color countColor(231, 231, 231);

} // namespace

UIItem::UIItem()
{
    setDraggable(true);
}

UIItem::~UIItem() = default;

void UIItem::setItemId(int id)
{
    // Id 0 means no item. Clearing drops this widget's reference and leaves the item as it is for
    // other holders.
    if(m_item) {
        // The shown item may be held elsewhere too: it changes in place, keeping its count.
        if(id != 0)
            m_item->setId(static_cast<uint32_t>(id));
        else
            m_item = nullptr;
    } else if(id != 0) {
        m_item = Item::create(id);
    }
}

void UIItem::setItemCount(int count)
{
    // Without an item the count is not remembered, so the id has to be set first.
    if(m_item)
        m_item->setCount(count);
}

int UIItem::getItemId() const
{
    return m_item ? static_cast<int>(m_item->getId()) : 0;
}

int UIItem::getItemCount() const
{
    return m_item ? m_item->getCount() : 0;
}

int UIItem::getItemSubType() const
{
    return m_item ? m_item->getSubType() : 0;
}

void UIItem::drawSelf(Fw::DrawPane drawPane)
{
    if(!(drawPane & Fw::ForegroundPane))
        return;
    const Rect& rect = getRect();
    // A background this close to transparent would not be seen, so drawing it is skipped.
    if(getBackgroundColor().a() > minimumVisibleOpacity)
        drawBackground(rect);
    drawImage(rect);

    if(m_itemVisible && m_item)
        drawItem();
    // The count and the id show also while the item itself is hidden.
    if(m_item) {
        if(const BitmapFontPtr& font = getFontPtr()) {
            // A count of 1 or less is not written. The text ends 3 pixels short of the widget's
            // right edge.
            if((m_item->isStackable() || m_item->rawGetThingType()->isChargeable()) &&
               m_item->getCountOrSubType() > 1) {
                g_painter->setColor(countColor);
                font->drawText(std::to_string(m_item->getCountOrSubType()),
                               Rect(rect.topLeft(), rect.bottomRight() - Point(3, 0)), Fw::AlignBottomRight);
            }
            if(m_showId)
                font->drawText(std::to_string(m_item->getServerId()), rect, Fw::AlignBottomRight);
        }
    }

    drawBorder(rect);
    drawIcon(rect);
    drawText(rect);
}

void UIItem::drawItem()
{
    const Rect padding = getPaddingRect();
    // A side below 1 would give a scale of 0 or below: nothing fits.
    if(padding.width() < 1 || padding.height() < 1)
        return;
    // The floor of 32 keeps small items from being blown up: in a padding of 64 by 64 an item of
    // size 20 gets scale 2, not 3.2. An item of size 64 in 32 by 32 gets 0.5.
    const int size = std::max(32, m_item->getExactSize());
    const float scale =
        std::min(padding.height() / static_cast<float>(size), padding.width() / static_cast<float>(size));
    const Point displacement = m_item->getDisplacement();
    // The edges are inclusive, hence the 1. The base square of 32 is set against the bottom right
    // corner: with padding from 0 to 31, no displacement and scale 0.5, dest is 32 - 16 = 16 on
    // both axes.
    const Point dest(padding.right() + 1 + static_cast<int>((displacement.x - 32) * scale),
                     padding.bottom() + 1 + static_cast<int>((displacement.y - 32) * scale));
    g_painter->setColor(getColor());
    m_item->draw(dest, scale, true);
}

void UIItem::onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // The nodes are applied in order, so an item-count that comes before the item-id finds no item
    // and has no effect.
    for(const QVMLNodePtr& node : styleNode->children()) {
        if(node->tag() == "item-id")
            setItemId(node->value<int>());
        else if(node->tag() == "item-count")
            setItemCount(node->value<int>());
        else if(node->tag() == "item-visible")
            setItemVisible(node->value<bool>());
        else if(node->tag() == "virtual")
            setVirtual(node->value<bool>());
        else if(node->tag() == "show-id")
            setShowId(node->value<bool>());
    }
}
