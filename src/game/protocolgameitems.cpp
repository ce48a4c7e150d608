// The game protocol's container, inventory and trade messages: each reads its fields and hands them to the session.
#include "game/game.h"
#include "game/protocolgame.h"
#include "net/inputmessage.h"
#include "world/item.h"

namespace {

// Pages and 16-bit slots come with feature 40.
bool containerPages()
{
    // Asked anew for each message. The container parsers must agree on it, because it decides both
    // which fields exist and how wide a slot is.
    return g_game.getFeature(Qvc::GameContainerPages);
}

} // namespace

// Registers opcodes 0x6E to 0x7F, apart from those of the other two registration functions.
// Container, inventory and trade handlers keep no state of their own between messages.
void ProtocolGame::addItemsParsers(OpcodeTable& table)
{
    table[0x6E] = &ProtocolGame::parseOpenContainer;
    table[0x6F] = &ProtocolGame::parseCloseContainer;
    table[0x70] = &ProtocolGame::parseContainerAddItem;
    table[0x71] = &ProtocolGame::parseContainerUpdateItem;
    table[0x72] = &ProtocolGame::parseContainerRemoveItem;
    table[0x78] = &ProtocolGame::parseAddInventoryItem;
    table[0x79] = &ProtocolGame::parseRemoveInventoryItem;
    table[0x7A] = &ProtocolGame::parseOpenNpcTrade;
    table[0x7B] = &ProtocolGame::parsePlayerGoods;
    table[0x7C] = &ProtocolGame::parseCloseNpcTrade;
    table[0x7D] = &ProtocolGame::parseOwnTrade;
    table[0x7E] = &ProtocolGame::parseCounterTrade;
    table[0x7F] = &ProtocolGame::parseCloseTrade;
}

void ProtocolGame::parseOpenContainer(const InputMessagePtr& msg)
{
    const int containerId = msg->getU8();
    // The 0 tells getItem that no id has been read yet, so it takes the id from the message too.
    // parseContainerRemoveItem shows the other case.
    const ItemPtr containerItem = getItem(msg, 0);
    const std::string name = msg->getString();
    const int capacity = msg->getU8();
    const bool hasParent = msg->getU8() != 0;
    // These values stand in when the page fields are not sent: the container counts as unlocked,
    // without pages, with size 0 and first index 0.
    bool isUnlocked = true;
    bool hasPages = false;
    int containerSize = 0;
    int firstIndex = 0;
    if(containerPages()) {
        isUnlocked = msg->getU8() != 0;
        hasPages = msg->getU8() != 0;
        containerSize = msg->getU16();
        firstIndex = msg->getU16();
    }
    // The number of items that follow in this message, which is separate from the capacity and
    // from the 16-bit container size read above.
    const int count = msg->getU8();
    std::vector<ItemPtr> items;
    items.reserve(count);
    for(int i = 0; i < count; ++i)
        items.push_back(getItem(msg, 0));
    g_game.processOpenContainer(containerId, containerItem, name, capacity, hasParent, items, isUnlocked, hasPages,
                                containerSize, firstIndex);
}

void ProtocolGame::parseCloseContainer(const InputMessagePtr& msg)
{
    g_game.processCloseContainer(msg->getU8());
}

void ProtocolGame::parseContainerAddItem(const InputMessagePtr& msg)
{
    const int containerId = msg->getU8();
    // Without pages the message names no slot, and 0 is passed on. An update or a removal always
    // carries one, with pages in 16 bits and otherwise in 8.
    const int slot = containerPages() ? msg->getU16() : 0;
    const ItemPtr item = getItem(msg, 0);
    g_game.processContainerAddItem(containerId, item, slot);
}

void ProtocolGame::parseContainerUpdateItem(const InputMessagePtr& msg)
{
    const int containerId = msg->getU8();
    const int slot = containerPages() ? msg->getU16() : msg->getU8();
    const ItemPtr item = getItem(msg, 0);
    g_game.processContainerUpdateItem(containerId, slot, item);
}

// With pages, the slot is followed by an item id, where 0 means that no item comes along. Without
// pages only the slot is sent, so lastItem stays null in both of those cases.
void ProtocolGame::parseContainerRemoveItem(const InputMessagePtr& msg)
{
    const int containerId = msg->getU8();
    int slot;
    ItemPtr lastItem;
    if(containerPages()) {
        slot = msg->getU16();
        const int itemId = msg->getU16();
        // The id has already been taken from the message to test it for 0, so it is handed to
        // getItem, which then continues with the rest of the item. Passing 0 here would make it
        // read a second id.
        if(itemId != 0)
            lastItem = getItem(msg, itemId);
    } else {
        slot = msg->getU8();
    }
    g_game.processContainerRemoveItem(containerId, slot, lastItem);
}

void ProtocolGame::parseAddInventoryItem(const InputMessagePtr& msg)
{
    const int slot = msg->getU8();
    const ItemPtr item = getItem(msg, 0);
    g_game.processInventoryChange(slot, item);
}

void ProtocolGame::parseRemoveInventoryItem(const InputMessagePtr& msg)
{
    // A null item tells the session that the slot is now empty; parseAddInventoryItem uses the
    // same call with a real item.
    g_game.processInventoryChange(msg->getU8(), nullptr);
}

void ProtocolGame::parseOpenNpcTrade(const InputMessagePtr& msg)
{
    // The name is read and dropped, as the session call has no place for it; left unread, its
    // bytes would be taken for the offer count.
    if(g_game.getFeature(Qvc::GameNpcTradeName))
        msg->getString();
    // The count grew from one byte to two with version 900, so a newer server can list more than
    // 255 offers.
    const int count = g_game.getClientVersion() >= 900 ? msg->getU16() : msg->getU8();
    std::vector<Game::NpcTradeOffer> offers;
    offers.reserve(count);
    for(int i = 0; i < count; ++i) {
        const ItemPtr item = Item::create(msg->getU16());
        item->setCount(msg->getU8());
        // The name and the three 32-bit numbers are read one statement at a time to keep their
        // wire order: weight, buy price, sell price.
        std::string name = msg->getString();
        const uint32_t weight = msg->getU32();
        const uint32_t buyPrice = msg->getU32();
        const uint32_t sellPrice = msg->getU32();
        offers.emplace_back(item, std::move(name), weight, buyPrice, sellPrice);
    }
    g_game.processOpenNpcTrade(offers);
}

void ProtocolGame::parsePlayerGoods(const InputMessagePtr& msg)
{
    // The whole u64: scripts get it as a number, exact up to 2^53.
    const uint64_t money = g_game.getClientVersion() >= 973 ? msg->getU64() : msg->getU32();
    const int count = msg->getU8();
    // Looked up once, since the amount width is the same for all entries of a message: two bytes
    // with the feature, one without.
    const bool largeAmounts = g_game.getFeature(Qvc::GameLargeTradeAmounts);
    std::vector<Game::PlayerGood> goods;
    goods.reserve(count);
    for(int i = 0; i < count; ++i) {
        const ItemPtr item = Item::create(msg->getU16());
        const int amount = largeAmounts ? msg->getU16() : msg->getU8();
        goods.emplace_back(item, amount);
    }
    g_game.processPlayerGoods(money, goods);
}

void ProtocolGame::parseCloseNpcTrade(const InputMessagePtr&)
{
    g_game.processCloseNpcTrade();
}

namespace {

// A trader's name and the items offered.
std::pair<std::string, std::vector<ItemPtr>> readTradeOffer(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    std::string name = g_game.formatCreatureName(msg->getString());
    const int count = msg->getU8();
    std::vector<ItemPtr> items;
    items.reserve(count);
    for(int i = 0; i < count; ++i)
        items.push_back(protocol.getItem(msg, 0));
    // Moving into the pair avoids copying the name and the item list, neither of which is used
    // here afterwards.
    return {std::move(name), std::move(items)};
}

} // namespace

void ProtocolGame::parseOwnTrade(const InputMessagePtr& msg)
{
    // The binding order follows the pair, name first and items second. This parser and
    // parseCounterTrade differ only in the session call, which tells the player's own offer from
    // the partner's.
    const auto [name, items] = readTradeOffer(*this, msg);
    g_game.processOwnTrade(name, items);
}

void ProtocolGame::parseCounterTrade(const InputMessagePtr& msg)
{
    const auto [name, items] = readTradeOffer(*this, msg);
    g_game.processCounterTrade(name, items);
}

// The message has no fields, so its parameter is unnamed; it is still declared because all
// handlers in the opcode table share one signature.
void ProtocolGame::parseCloseTrade(const InputMessagePtr&)
{
    g_game.processCloseTrade();
}
