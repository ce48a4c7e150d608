// The session's containers, inventory, item use, trade and store: the actions that ask the server and the handlers of its answers.
#include "game/botcallpass.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "world/container.h"
#include "world/creature.h"
#include "world/item.h"
#include "world/localplayer.h"
#include "world/thingtypemanager.h"

namespace {

// Where a thing is said to be when it is nowhere: on no tile, in no container and no slot.
Position usePosition(const ThingPtr& thing)
{
    const Position& position = thing->getPosition();
    return position.isValid() ? position : Position(65535, 0, 0);
}

// Stands in for a real position in the calls that name an item by id alone; they send it with
// stack position 0, since no particular item object is behind the request.
const Position kInventoryUsePosition(65535, 0, 0);

} // namespace

// Counts up from 0 and stops at the first id whose entry is null, so with 0 and 1 open and 2
// closed it returns 2. The id is not reserved: until processOpenContainer fills the entry, a
// second call returns the same number.
int Game::findEmptyContainerId()
{
    int id = 0;
    while(m_containers[id])
        ++id;
    return id;
}

// Not const, because looking up an unknown id inserts a null entry for it. Code that walks
// m_containers must therefore test each entry before using it. The insertion does not invalidate
// iterators of a std::map, so a lookup during such a walk does not break it.
ContainerPtr Game::getContainer(int id)
{
    return m_containers[id];
}

std::map<int, ContainerPtr> Game::getContainers() const
{
    std::map<int, ContainerPtr> open;
    // The source is walked in ascending id order, so each kept entry belongs at the end of the new
    // map and the hint spares a search.
    for(const auto& [id, container] : m_containers)
        if(container)
            open.emplace_hint(open.end(), id, container);
    return open;
}

void Game::closeContainers()
{
    // Taken first: an "onClose" may look containers up again.
    std::map<int, ContainerPtr> containers;
    // From here on, a lookup made by an "onClose" finds no container and inserts into the member
    // map, not into the one walked below. The local map also holds the containers until the last
    // of them has been closed.
    containers.swap(m_containers);
    for(const auto& [id, container] : containers)
        if(container)
            container->onClose();
}

ItemPtr Game::findItemInContainers(uint32_t itemId, int subType)
{
    // Ascending id order decides between several matches: if containers 0 and 2 both hold the
    // item, the one in 0 is returned. What lies in a container that is not open is not found.
    for(const auto& [id, container] : m_containers)
        if(container)
            if(ItemPtr item = container->findItemById(itemId, subType))
                return item;
    return nullptr;
}

// Nothing is stored here; the table changes when the answer reaches processOpenContainer.
int Game::open(const ItemPtr& item, const ContainerPtr& previousContainer)
{
    if(!canPerformGameAction() || !item)
        return -1;
    // Reusing the id of the previous container makes the new one replace it. With 0 and 1 open,
    // passing container 1 asks for id 1, while passing null asks for id 2.
    const int id = previousContainer ? previousContainer->getId() : findEmptyContainerId();
    m_protocolGame->sendUseItem(item->getPosition(), item->getId(), item->getStackPos(), id);
    return id;
}

void Game::openParent(const ContainerPtr& container)
{
    // The game check comes first here and in the other requests, because m_protocolGame is then
    // used without a null test of its own.
    if(canPerformGameAction() && container)
        m_protocolGame->sendUpContainer(container->getId());
}

void Game::close(const ContainerPtr& container)
{
    if(canPerformGameAction() && container)
        m_protocolGame->sendCloseContainer(container->getId());
}

void Game::refreshContainer(const ContainerPtr& container)
{
    if(canPerformGameAction() && container)
        m_protocolGame->sendRefreshContainer(container->getId());
}

// Neither the id nor the index is compared with the open containers; both go out as given.
void Game::seekInContainer(int containerId, int index)
{
    if(canPerformGameAction())
        m_protocolGame->sendSeekInContainer(containerId, index);
}

void Game::browseField(const Position& position)
{
    if(canPerformGameAction())
        m_protocolGame->sendBrowseField(position);
}

void Game::use(const ThingPtr& thing)
{
    if(!canPerformGameAction() || !thing)
        return;
    // A free container id goes along in case the thing opens as a container. Unlike open, this
    // does not take over the id of one that is already open.
    m_protocolGame->sendUseItem(usePosition(thing), thing->getId(), thing->getStackPos(), findEmptyContainerId());
}

void Game::useWith(const ItemPtr& item, const ThingPtr& toThing)
{
    if(!canPerformGameAction() || !item || !toThing)
        return;
    const Position position = usePosition(item);
    // A creature is named by its id alone, while any other target needs position, id and stack
    // position together. The fallback of usePosition applies to the used item, not to the target.
    if(toThing->isCreature())
        m_protocolGame->sendUseOnCreature(position, item->getId(), item->getStackPos(), toThing->getId());
    else
        m_protocolGame->sendUseItemWith(position, item->getId(), item->getStackPos(), toThing->getPosition(),
                                        toThing->getId(), toThing->getStackPos());
}

void Game::useInventoryItem(int itemId)
{
    if(!canPerformGameAction())
        return;
    // The range test looks at the low 16 bits: 68536 is 65536 + 3000 and is tested as 3000. Id 0
    // is refused, and so is the table size itself, so with 5000 item types the last accepted id is
    // 4999.
    const int id = itemId & 0xFFFF;
    if(id < 1 || id >= static_cast<int>(g_things.getThingTypes(ThingCategoryItem).size()))
        return;
    m_protocolGame->sendUseItem(kInventoryUsePosition, itemId, 0, 0);
}

// Works like useWith, but without an item object: the id comes from the caller, and the fixed
// position and stack position 0 take the place of the item's own.
void Game::useInventoryItemWith(int itemId, const ThingPtr& toThing)
{
    if(!canPerformGameAction() || !toThing)
        return;
    if(toThing->isCreature())
        m_protocolGame->sendUseOnCreature(kInventoryUsePosition, itemId, 0, toThing->getId());
    else
        m_protocolGame->sendUseItemWith(kInventoryUsePosition, itemId, 0, toThing->getPosition(), toThing->getId(),
                                        toThing->getStackPos());
}

void Game::equipItem(const ItemPtr& item)
{
    if(canPerformGameAction() && item)
        m_protocolGame->sendEquipItem(item->getId(), item->getCountOrSubType());
}

void Game::requestItemInfo(const ItemPtr& item, int index)
{
    if(canPerformGameAction() && item)
        m_protocolGame->sendRequestItemInfo(item->getSubType(), item->getId(), index);
}

void Game::inspectNpcTrade(const ItemPtr& item)
{
    if(canPerformGameAction() && item)
        m_protocolGame->sendInspectNpcTrade(item->getId(), item->getCount());
}

void Game::buyItem(const ItemPtr& item, int amount, bool ignoreCapacity, bool buyWithBackpack)
{
    if(canPerformGameAction() && item)
        m_protocolGame->sendBuyItem(item->getId(), item->getCountOrSubType(), amount, ignoreCapacity, buyWithBackpack);
}

// Describes the item by getSubType, where buyItem uses getCountOrSubType, so the two requests are
// not interchangeable.
void Game::sellItem(const ItemPtr& item, int amount, bool ignoreEquipped)
{
    if(canPerformGameAction() && item)
        m_protocolGame->sendSellItem(item->getId(), item->getSubType(), amount, ignoreEquipped);
}

void Game::closeNpcTrade()
{
    if(canPerformGameAction())
        m_protocolGame->sendCloseNpcTrade();
}

void Game::requestTrade(const ItemPtr& item, const CreaturePtr& creature)
{
    if(canPerformGameAction() && item && creature)
        m_protocolGame->sendRequestTrade(item->getPosition(), item->getId(), item->getStackPos(), creature->getId());
}

void Game::inspectTrade(bool counterOffer, int index)
{
    if(canPerformGameAction())
        m_protocolGame->sendInspectTrade(counterOffer, index);
}

void Game::acceptTrade()
{
    if(canPerformGameAction())
        m_protocolGame->sendAcceptTrade();
}

void Game::rejectTrade()
{
    if(canPerformGameAction())
        m_protocolGame->sendRejectTrade();
}

void Game::buyStoreOffer(int offerId, int productType, const std::string& name)
{
    if(canPerformGameAction())
        m_protocolGame->sendBuyStoreOffer(static_cast<uint32_t>(offerId), productType, name);
}

void Game::requestTransactionHistory(int page, int entriesPerPage)
{
    // Both numbers must be zero or more, as the cast would turn -1 into 4294967295.
    if(canPerformGameAction())
        m_protocolGame->sendRequestTransactionHistory(static_cast<uint32_t>(page),
                                                      static_cast<uint32_t>(entriesPerPage));
}

void Game::requestStoreOffers(const std::string& category, int serviceType)
{
    // The protocol call takes the service type first, the reverse of this method's own parameters;
    // openStore has the same order on both sides.
    if(canPerformGameAction())
        m_protocolGame->sendRequestStoreOffers(serviceType, category);
}

void Game::openStore(int serviceType, const std::string& category)
{
    if(canPerformGameAction())
        m_protocolGame->sendOpenStore(serviceType, category);
}

void Game::transferCoins(const std::string& recipient, int amount)
{
    if(canPerformGameAction())
        m_protocolGame->sendTransferCoins(recipient, amount);
}

void Game::openTransactionHistory(int entriesPerPage)
{
    if(canPerformGameAction())
        m_protocolGame->sendOpenTransactionHistory(entriesPerPage);
}

void Game::processOpenContainer(int containerId, const ItemPtr& containerItem, const std::string& name, int capacity,
                                bool hasParent, const std::vector<ItemPtr>& items, bool isUnlocked, bool hasPages,
                                int containerSize, int firstIndex)
{
    // A copy, not a reference: the entry is overwritten below, and the old container is still
    // needed for onOpen and onClose. It is null when the id was free.
    const ContainerPtr previous = m_containers[containerId];
    const ContainerPtr container(new Container(containerId, capacity, name, containerItem, hasParent, isUnlocked,
                                               hasPages, containerSize, firstIndex));
    // Stored before the callbacks run, so a handler that asks for this id gets the new container.
    // The items are added before onOpen, which therefore finds the container filled.
    m_containers[containerId] = container;
    container->onAddItems(items);
    {
        // The inner braces end the pass right after onOpen, so the onClose of the previous
        // container runs outside it.
        BotCallPass pass(*this);
        container->onOpen(previous);
    }
    // The old container is closed last, so onOpen receives it while it is still unclosed. It has
    // to be reached through the saved pointer, since its id now leads to the new one.
    if(previous)
        previous->onClose();
}

void Game::processCloseContainer(int containerId)
{
    ContainerPtr& entry = m_containers[containerId];
    if(!entry)
        return;
    // The entry is emptied before onClose runs, so a handler that looks the id up finds it free
    // and may even open something under it. The local pointer keeps the container alive during the
    // call.
    const ContainerPtr container = std::move(entry);
    entry = nullptr;
    container->onClose();
}

void Game::processContainerAddItem(int containerId, const ItemPtr& item, int slot)
{
    // The local copy keeps the container alive even if a handler closes it during the call. An
    // update for an id with no open container is dropped; the two methods below work the same way.
    if(const ContainerPtr container = m_containers[containerId])
        container->onAddItem(item, slot);
}

void Game::processContainerUpdateItem(int containerId, int slot, const ItemPtr& item)
{
    if(const ContainerPtr container = m_containers[containerId])
        container->onUpdateItem(slot, item);
}

void Game::processContainerRemoveItem(int containerId, int slot, const ItemPtr& lastItem)
{
    if(const ContainerPtr container = m_containers[containerId])
        container->onRemoveItem(slot, lastItem);
}

void Game::processInventoryChange(int slot, const ItemPtr& item)
{
    // The slot number is kept in y, so an item in slot 3 gets (65535, 3, 0). It is set before the
    // item is handed over, so the local player receives it already placed. A null item skips this
    // step but is still passed on.
    if(item)
        item->setPosition(Position(65535, slot, 0));
    // There is no local player before the first login or after the game ends; the change is then
    // not recorded in any inventory.
    if(m_localPlayer)
        m_localPlayer->setInventoryItem(slot, item);
}

// This and the trade handlers below pass their data straight to the scripts. The session keeps no
// copy of offers, goods or trade items, so a script that needs them later must remember them.
void Game::processOpenNpcTrade(const std::vector<NpcTradeOffer>& offers)
{
    g_lua.callGlobalField("g_game", "onOpenNpcTrade", offers);
}

void Game::processPlayerGoods(uint64_t money, const std::vector<PlayerGood>& goods)
{
    g_lua.callGlobalField("g_game", "onPlayerGoods", money, goods);
}

void Game::processCloseNpcTrade()
{
    g_lua.callGlobalField("g_game", "onCloseNpcTrade");
}

void Game::processOwnTrade(const std::string& name, const std::vector<ItemPtr>& items)
{
    g_lua.callGlobalField("g_game", "onOwnTrade", name, items);
}

void Game::processCounterTrade(const std::string& name, const std::vector<ItemPtr>& items)
{
    g_lua.callGlobalField("g_game", "onCounterTrade", name, items);
}

void Game::processCloseTrade()
{
    g_lua.callGlobalField("g_game", "onCloseTrade");
}
