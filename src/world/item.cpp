// Items: ids from either numbering, patterns and phases of their look, and their map-file attributes.
#include "world/item.h"

#include "core/clock.h"
#include "core/logger.h"
#include "graphics/painter.h"
#include "stdext/cellpool.h"
#include "stdext/format.h"
#include "world/gamefeatures.h"
#include "world/map.h"
#include "world/thingtypemanager.h"
#include "world/tile.h"

namespace {

using ItemPool = stdext::cell_pool<sizeof(Item), alignof(Item)>;

// The pool is made by the first call, so an item created while other statics are still being set
// up finds it ready.
ItemPool& itemPool()
{
    // Never destroyed: items released during static destruction still give their cells back.
    static ItemPool* pool = new ItemPool;
    return *pool;
}

} // namespace

void* Item::operator new(std::size_t size)
{
    return itemPool().take(size);
}

void Item::operator delete(void* p, std::size_t size) noexcept
{
    itemPool().give(p, size);
}

// Takes a client id. An id that names no item type still yields an item, with client id 0, so
// callers test isValid rather than for null.
ItemPtr Item::create(int id)
{
    ItemPtr item(new Item);
    item->setId(static_cast<uint32_t>(id));
    return item;
}

// Takes a server id, as stored in map files, and gets the client id from the item type; create
// works the other way round.
ItemPtr Item::createQvb(int id)
{
    ItemPtr item(new Item);
    const uint16_t serverId = static_cast<uint16_t>(id);
    // Comparing the id with its low 16 bits refuses those that do not fit: 65537 would otherwise
    // pass as server id 1, and -1 as 65535.
    const bool valid = id == serverId && g_things.isValidQvbId(serverId);
    const ItemTypePtr& itemType = g_things.getItemType(valid ? serverId : 0);
    item->m_serverId = valid ? serverId : 0;
    const uint16_t clientId = itemType->getClientId();
    // If the data file lacks the client id, it stays 0 and draw skips the item, but the server id
    // is kept and serializeItem still writes it.
    if(g_things.isValidDatId(clientId, ThingCategoryItem))
        item->m_clientId = clientId;
    return item;
}

ItemPtr Item::clone()
{
    ItemPtr item(new Item);
    item->m_position = m_position;
    item->m_clientId = m_clientId;
    item->m_serverId = m_serverId;
    item->m_countOrSubType = m_countOrSubType;
    // Copying the extras copies the list of pointers, not the items in it: the clone has its own
    // list, but both lists lead to the same contained items.
    if(m_extras)
        item->m_extras = std::make_unique<Extras>(*m_extras);
    return item;
}

void Item::setId(uint32_t id)
{
    m_clientId = g_things.validDatIdOrZero(id, ThingCategoryItem);
    // Looked up from the checked m_clientId rather than from the argument, so a refused id gives
    // the server id belonging to client id 0.
    m_serverId = g_things.findItemTypeByClientId(m_clientId)->getServerId();
    // m_type still belongs to the former id. With the stamp at 0, the next type() call resolves
    // again as soon as it sees a manager stamp other than 0.
    m_typeStamp = 0;
    // An item on the map changes its tile's answers; which tiles hold it, the item does not know.
    if(m_position.isMapPosition())
        g_things.renewTypesStamp();
}

// Pointer, validity and stamp are renewed together, since type() judges them all by the stamp.
// m_type is a raw pointer, to be used only through type(); m_typeValid is current only after
// type() has run, which is why calculatePatterns calls that first.
void Item::resolveType()
{
    m_type = g_things.rawGetListedType(m_clientId, ThingCategoryItem);
    m_typeValid = g_things.isValidDatId(m_clientId, ThingCategoryItem);
    m_typeStamp = g_things.getTypesStamp();
}

const ThingTypePtr& Item::getThingType()
{
    return g_things.getThingType(m_clientId, ThingCategoryItem);
}

ThingType* Item::rawGetThingType()
{
    // A data file loaded smaller than the last one leaves items past its end.
    return type();
}

// The shared count field holds a fluid or charges for other kinds, so those count as 1: a fluid
// container with subtype 5 is still one item.
int Item::getCount()
{
    return rawGetThingType()->isStackable() ? m_countOrSubType : 1;
}

int Item::getSubType()
{
    ThingType* type = rawGetThingType();
    if(type->isSplash() || type->isFluidContainer())
        return m_countOrSubType;
    // Kinds without a subtype answer 1 for clients before 863 and 0 from 863 on.
    return g_features.getClientVersion() < 863 ? 1 : 0;
}

std::string Item::getName()
{
    return g_things.findItemTypeByClientId(m_clientId)->getName();
}

bool Item::isValid()
{
    return g_things.isValidDatId(m_clientId, ThingCategoryItem);
}

// Creates the extras on demand, so this is for writers; readers test m_extras themselves and leave
// a plain item small.
Item::Extras& Item::extras()
{
    if(!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

const stdext::packed_attribute_map& Item::getAttributes() const
{
    // The result is a reference, so items without extras share this one empty map instead of
    // returning a temporary.
    static const stdext::packed_attribute_map none;
    return m_extras ? m_extras->attribs : none;
}

std::vector<ItemPtr> Item::getContainerItems() const
{
    return m_extras ? m_extras->contents : std::vector<ItemPtr>();
}

// The pointer leads into the vector, so use it before the list grows or is cleared. Null means a
// bad index; a slot that exists may itself hold null.
ItemPtr* Item::containerSlot(int index) const
{
    if(!m_extras || index < 0 || index >= static_cast<int>(m_extras->contents.size()))
        return nullptr;
    return &m_extras->contents[static_cast<size_t>(index)];
}

ItemPtr Item::getContainerItem(int index) const
{
    const ItemPtr* slot = containerSlot(index);
    return slot ? *slot : nullptr;
}

void Item::addContainerItem(const ItemPtr& item)
{
    extras().contents.push_back(item);
}

void Item::addContainerItemIndexed(const ItemPtr& item, int index)
{
    if(ItemPtr* slot = containerSlot(index))
        *slot = item;
}

void Item::removeContainerItem(int index)
{
    // The slot is emptied, not erased, so later items keep their indexes. serializeItem skips such
    // gaps.
    if(ItemPtr* slot = containerSlot(index))
        *slot = nullptr;
}

// A hook on the south side wins over one on the east. With 3 patterns they give x 1 and 2; with 2
// patterns south gives 1 and east falls back to 0, since x 2 would lie past the end.
int Item::hangingPatternX(ThingType* type, int xPattern)
{
    const TilePtr tile = g_map.getTile(m_position);
    if(!tile)
        return xPattern;
    const int numX = type->getNumPatternX();
    if(tile->mustHookSouth())
        return numX >= 2 ? 1 : 0;
    if(tile->mustHookEast())
        return numX >= 3 ? 2 : 0;
    return xPattern;
}

Item::PatternXY Item::fluidPatterns(ThingType* type)
{
    // The fluid colour under the colour table, by count; counts past the table give 0.
    static constexpr uint8_t FluidColors[18] = {0, 1, 7, 3, 3, 2, 4, 3, 5, 6, 7, 2, 5, 3, 5, 6, 3, 3};
    int color = m_countOrSubType;
    if(g_features.hasFeature<Qvc::GameFluidColorTable>())
        color = m_countOrSubType < 18 ? FluidColors[m_countOrSubType] : 0;
    // The colour is split into a column and a row of four. With the table, count 2 gives colour 7,
    // so x = 7 % 4 = 3 and y = 7 / 4 = 1; types with fewer patterns wrap round.
    return {smallPatternOf(color % 4, type->getNumPatternX()), smallPatternOf(color / 4, type->getNumPatternY())};
}

void Item::draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView)
{
    if(m_clientId == 0)
        return;
    const int phase = calculateAnimationPhase(animate);
    int xPattern = 0, yPattern = 0, zPattern = 0;
    calculatePatterns(xPattern, yPattern, zPattern);
    const Color& color = getColor();
    // Color::alpha is what getColor returns for an item with no tint, so the painter is left alone
    // then. After a tinted item the painter's colour is white, not what it was before.
    const bool tinted = color.rgba() != Color::alpha.rgba();
    if(tinted)
        g_painter->setColor(color);
    rawGetThingType()->draw(dest, scaleFactor, 0, xPattern, yPattern, zPattern, phase, lightView);
    if(tinted)
        g_painter->setColor(Color::white);
}

// The phase argument is ignored in favour of the current animated one. The given patterns are just
// starting values, which calculatePatterns keeps where its rules set none.
int Item::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int)
{
    calculatePatterns(xPattern, yPattern, zPattern);
    const int phase = calculateAnimationPhase(true);
    return rawGetThingType()->getExactSize(layer, xPattern, yPattern, zPattern, phase);
}

// The node must stand just past its type byte and server id. An error is logged here and goes no
// further: the item keeps what was read before it, and a container goes on with its next child.
void Item::unserializeItem(const BinaryTreePtr& node)
{
    try {
        readAttributes(node);
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to unserialize QVBM item: %s", e.what()));
    }
}

void Item::readAttributes(const BinaryTreePtr& node)
{
    bool hasContents = false;
    while(node->tell() < node->size()) {
        const int key = node->getU8();
        if(key == ItemAttrEnd)
            break;
        switch(key) {
        case ItemAttrActionId:
        case ItemAttrUniqueId:
        case ItemAttrDepotId:
            extras().attribs.set(static_cast<uint8_t>(key), node->getU16());
            break;
        case ItemAttrText:
        case ItemAttrDesc:
        case 19:
        case 30:
        case 41:
            extras().attribs.set(static_cast<uint8_t>(key), node->getString());
            break;
        case ItemAttrTeleDest: {
            Position position;
            position.x = node->getU16();
            position.y = node->getU16();
            position.z = node->getU8();
            extras().attribs.set(ItemAttrTeleDest, position);
            break;
        }
        case ItemAttrRuneCharges:
        case ItemAttrCount:
            // Count and charges share one field, so whichever key comes later in the node wins.
            m_countOrSubType = node->getU8();
            break;
        case ItemAttrHouseDoorId:
        case 17:
        case 42:
        case 43:
            extras().attribs.set(static_cast<uint8_t>(key), node->getU8());
            break;
        case 16:
        case 18:
        case 20:
        case 21:
        case ItemAttrContainerItems:
        case 33:
        case 34:
        case 35:
        case 36:
        case 37:
        case 38:
        case 39:
        case 128:
            extras().attribs.set(static_cast<uint8_t>(key), node->getU32());
            // The number is stored but not compared with the children; the key's presence alone
            // makes them be read below.
            hasContents = hasContents || key == ItemAttrContainerItems;
            break;
        case ItemAttrCharges:
            m_countOrSubType = static_cast<uint8_t>(node->getU16());
            break;
        default:
            // Attributes carry no length, so after an unknown key there is no telling where the
            // next one starts, and reading has to stop.
            stdext::throw_exception(stdext::format("invalid item attribute %d", key));
        }
    }
    if(!hasContents)
        return;
    // The contents are child item nodes; the node tree bounds their depth.
    for(const BinaryTreePtr& child : node->getChildren()) {
        if(child->getU8() != NodeType)
            stdext::throw_exception("invalid container item node");
        // The type byte and the server id are consumed here, which leaves the child at its first
        // attribute, as unserializeItem needs.
        const ItemPtr item = createQvb(child->getU16());
        item->unserializeItem(child);
        addContainerItem(item);
    }
}

void Item::serializeItem(const OutputBinaryTreePtr& out)
{
    out->startNode(NodeType);
    out->addU16(m_serverId);
    out->addU8(ItemAttrCount);
    out->addU8(static_cast<uint8_t>(getCount()));
    // Written after the count so that it wins on reading. A fluid container with subtype 5 writes
    // count 1, then charges 5, and comes back with 5.
    out->addU8(ItemAttrCharges);
    out->addU16(m_countOrSubType);
    const Position dest = getTeleportDestination();
    const stdext::packed_attribute_map& attribs = getAttributes();
    if(attribs.has(ItemAttrTeleDest) && dest.isValid()) {
        out->addU8(ItemAttrTeleDest);
        out->addPos(static_cast<uint16_t>(dest.x), static_cast<uint16_t>(dest.y), static_cast<uint8_t>(dest.z));
    }
    if(attribs.has(ItemAttrDepotId)) {
        out->addU8(ItemAttrDepotId);
        out->addU16(attribs.get<uint16_t>(ItemAttrDepotId));
    }
    if(attribs.has(ItemAttrHouseDoorId)) {
        out->addU8(ItemAttrHouseDoorId);
        out->addU8(attribs.get<uint8_t>(ItemAttrHouseDoorId));
    }
    // An id of 0 means none here and is not written, whereas the depot and door ids above go by
    // presence and may be 0.
    if(const uint16_t aid = getActionId()) {
        out->addU8(ItemAttrActionId);
        out->addU16(aid);
    }
    if(const uint16_t uid = getUniqueId()) {
        out->addU8(ItemAttrUniqueId);
        out->addU16(uid);
    }
    const std::string text = getText();
    if(g_things.getItemType(m_serverId)->isWritable() && !text.empty()) {
        out->addU8(ItemAttrText);
        out->addString(text);
    }
    const std::string desc = getDescription();
    if(!desc.empty()) {
        out->addU8(ItemAttrDesc);
        out->addString(desc);
    }
    // The contents go inside the node, after their count, so that they read back.
    uint32_t contents = 0;
    // The number precedes the nodes, so the filled slots are counted first. Three slots with the
    // middle one empty write 2 and read back as two adjacent items.
    if(m_extras)
        for(const ItemPtr& item : m_extras->contents)
            contents += item ? 1 : 0;
    if(contents > 0) {
        out->addU8(ItemAttrContainerItems);
        out->addU32(contents);
        for(const ItemPtr& item : m_extras->contents)
            if(item)
                item->serializeItem(out);
    }
    out->endNode();
}
