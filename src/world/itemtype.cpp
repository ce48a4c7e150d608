// Reading one item node of the QVB item-type file.
#include "world/itemtype.h"

#include "stdext/exception.h"
#include "world/gamefeatures.h"
#include "world/thingtypemanager.h"

// Fills the type from one node: a category byte, four bytes of flags that are skipped, then
// attributes made of a code, a 16-bit length and data, up to code 0 or 255 or the node's end.
// Server ids are also reported to the manager, which has to see the nodes in file order to know
// what was skipped.
void ItemType::unserialize(const BinaryTreePtr& node, ThingTypeManager& manager)
{
    m_null = false;
    m_category = static_cast<ItemCategory>(node->getU8());
    node->getU32(); // flags

    while(node->tell() < node->size()) {
        const int attr = node->getU8();
        if(attr == 0 || attr == 255)
            break;
        const uint16_t length = node->getU16();
        // Every attribute ends where its length says, whatever its code reads.
        const uint32_t start = node->tell();
        switch(attr) {
        case ItemTypeAttrServerId: {
            if(length < 2)
                throw stdext::exception("invalid qvb file");
            uint16_t serverId = node->getU16();
            const bool newIds = g_features.getClientVersion() >= 960;
            // Ids in this band move down to 1 to 99, as 30005 becomes 5, and bypass the gap
            // filling. Older clients use 20001 to 20099 instead.
            if(newIds && serverId > 30000 && serverId < 30100)
                serverId -= 30000;
            else if(!newIds && serverId > 20000 && serverId < 20100)
                serverId -= 20000;
            else
                manager.fillServerIdGap(serverId);
            manager.setPreviousServerId(serverId);
            setServerId(serverId);
            break;
        }
        case ItemTypeAttrClientId:
            if(length < 2)
                throw stdext::exception("invalid qvb file");
            setClientId(node->getU16());
            break;
        case ItemTypeAttrName:
            setName(length > 0 ? node->getString(length) : std::string());
            break;
        case ItemTypeAttrWritable:
            m_attribs.set(ItemTypeAttrWritable, true);
            break;
        default:
            break;
        }
        const uint32_t consumed = node->tell() - start;
        // Skips what the case left unread: an unknown attribute of length 4 consumes 0 and seeks
        // 4.
        if(consumed < length)
            node->seek(length - consumed);
    }
}
