// The game protocol's dialog, list and window messages: texts and lists to edit, the outfit window, VIPs,
// hints, map marks, quests, item descriptions and modal dialogs.
#include <string>
#include <tuple>
#include <vector>

#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "world/item.h"
#include "world/outfit.h"

// Registers the handlers in the same table as the creature and item parsers, on opcodes of their
// own. Most handlers gather a whole message into locals and make one call to g_game; parseItemInfo
// calls Lua directly instead.
void ProtocolGame::addDialogParsers(OpcodeTable& table)
{
    table[0x96] = &ProtocolGame::parseEditText;
    table[0x97] = &ProtocolGame::parseEditList;
    table[0xC8] = &ProtocolGame::parseOpenOutfitWindow;
    table[0xD2] = &ProtocolGame::parseVipAdd;
    table[0xD3] = &ProtocolGame::parseVipState;
    table[0xD4] = &ProtocolGame::parseVipLogout;
    table[0xDC] = &ProtocolGame::parseTutorialHint;
    table[0xDD] = &ProtocolGame::parseAutomapFlag;
    table[0xF0] = &ProtocolGame::parseQuestLog;
    table[0xF1] = &ProtocolGame::parseQuestLine;
    table[0xF4] = &ProtocolGame::parseItemInfo;
    table[0xFA] = &ProtocolGame::parseModalDialog;
}

void ProtocolGame::parseEditText(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    int itemId;
    // From version 1010 a complete item is sent, so getItem has to consume all of it even though
    // only its id is kept. Older versions send the bare 16-bit id.
    if(g_game.getClientVersion() >= 1010)
        itemId = getItem(msg, 0)->getId();
    else
        itemId = msg->getU16();
    const int maxLength = msg->getU16();
    const std::string text = msg->getString();
    const std::string writer = msg->getString();
    // Stays empty when the date feature is off, since the message then ends after the writer.
    std::string date;
    if(g_game.getFeature(Qvc::GameEditTextDate))
        date = msg->getString();
    g_game.processEditText(id, itemId, maxLength, text, writer, date);
}

void ProtocolGame::parseEditList(const InputMessagePtr& msg)
{
    // The door id comes first in the message but second in the call. Both numbers are read into
    // locals beforehand, which leaves a single read among the call's arguments, so their
    // evaluation order cannot matter.
    const int doorId = msg->getU8();
    const uint32_t id = msg->getU32();
    g_game.processEditList(id, doorId, msg->getString());
}

// Builds one list of look types from either of two formats: explicit entries with a name and a
// further byte, or just the first and last look type of a range. Entries made from a range get an
// empty name and 0, so the session receives the same tuple type both ways.
void ProtocolGame::parseOpenOutfitWindow(const InputMessagePtr& msg)
{
    const Outfit current = getOutfit(msg);
    std::vector<std::tuple<int, std::string, int>> outfits;
    if(g_game.getFeature(Qvc::GameOutfitList)) {
        const int count = msg->getU8();
        for(int i = 0; i < count; ++i) {
            const int lookType = msg->getU16();
            // Read in its own statement because C++ leaves the evaluation order of function
            // arguments open; with two reads inside emplace_back, the byte could be taken before
            // the string.
            std::string name = msg->getString();
            outfits.emplace_back(lookType, std::move(name), msg->getU8());
        }
    } else {
        // Both bounds have the same width, two bytes each with the feature and one without.
        const bool large = g_game.getFeature(Qvc::GameLargeLookTypes);
        const int first = large ? msg->getU16() : msg->getU8();
        const int last = large ? msg->getU16() : msg->getU8();
        // An int counter, so that a last of 65535 ends the loop.
        if(first <= last)
            outfits.reserve(last - first + 1);
        // Both ends are included: 128 to 134 gives 7 entries. When first is above last the loop
        // adds nothing, and the check before reserve keeps a negative size from turning into a
        // huge unsigned one.
        for(int lookType = first; lookType <= last; ++lookType)
            outfits.emplace_back(lookType, std::string(), 0);
    }
    // Without the mounts feature nothing is read and the session gets an empty list.
    std::vector<std::tuple<int, std::string>> mounts;
    if(g_game.getFeature(Qvc::GameMounts)) {
        const int count = msg->getU8();
        for(int i = 0; i < count; ++i) {
            const int mountId = msg->getU16();
            mounts.emplace_back(mountId, msg->getString());
        }
    }
    g_game.processOpenOutfitWindow(current, outfits, mounts);
}

void ProtocolGame::parseVipAdd(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const std::string name = g_game.formatCreatureName(msg->getString());
    std::string description;
    uint32_t iconId = 0;
    bool notifyLogin = false;
    // The details sit between the name and the status byte, so they must be read before the
    // status. Without the feature the defaults above are passed on.
    if(g_game.getFeature(Qvc::GameVipDetails)) {
        description = msg->getString();
        iconId = msg->getU32();
        notifyLogin = msg->getU8() != 0;
    }
    const uint32_t status = msg->getU8();
    g_game.processAddVip(id, name, status, description, iconId, notifyLogin);
}

void ProtocolGame::parseVipState(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // Without the pending login feature no status byte is sent, and the message itself stands for
    // status 1. Its counterpart, parseVipLogout, reports status 0 through the same call.
    const uint32_t status = g_game.getFeature(Qvc::GamePendingLogin) ? msg->getU8() : 1;
    g_game.processVipStateChange(id, status);
}

void ProtocolGame::parseVipLogout(const InputMessagePtr& msg)
{
    g_game.processVipStateChange(msg->getU32(), 0);
}

void ProtocolGame::parseTutorialHint(const InputMessagePtr& msg)
{
    g_game.processTutorialHint(msg->getU8());
}

void ProtocolGame::parseAutomapFlag(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    const int icon = msg->getU8();
    const std::string description = msg->getString();
    // The && keeps the last byte from being read when the feature is off, since the message then
    // has no such byte and the flag is always added.
    const bool remove = g_game.getFeature(Qvc::GameAutomapFlagRemoval) && msg->getU8() != 0;
    if(remove)
        g_game.processRemoveAutomapFlag(position, icon, description);
    else
        g_game.processAddAutomapFlag(position, icon, description);
}

void ProtocolGame::parseQuestLog(const InputMessagePtr& msg)
{
    const int count = msg->getU16();
    std::vector<std::tuple<int, std::string, bool>> quests;
    for(int i = 0; i < count; ++i) {
        const int id = msg->getU16();
        // The name precedes the flag byte in the message, so it is read first, outside the
        // emplace_back call.
        std::string name = msg->getString();
        quests.emplace_back(id, std::move(name), msg->getU8() != 0);
    }
    g_game.processQuestLog(quests);
}

void ProtocolGame::parseQuestLine(const InputMessagePtr& msg)
{
    const int questId = msg->getU16();
    const int count = msg->getU8();
    std::vector<std::tuple<std::string, std::string>> missions;
    for(int i = 0; i < count; ++i) {
        // With both strings read inside one call, the compiler could evaluate them in either order
        // and swap the two halves of the tuple.
        std::string name = msg->getString();
        missions.emplace_back(std::move(name), msg->getString());
    }
    g_game.processQuestLine(questId, missions);
}

void ProtocolGame::parseItemInfo(const InputMessagePtr& msg)
{
    const int count = msg->getU8();
    std::vector<std::tuple<ItemPtr, std::string>> entries;
    for(int i = 0; i < count; ++i) {
        // Only an id and a count byte are sent here, so the item is built from the id instead of
        // through getItem, which reads an item in the protocol's own form.
        const ItemPtr item = Item::create(msg->getU16());
        item->setCount(msg->getU8());
        entries.emplace_back(item, msg->getString());
    }
    g_lua.callGlobalField("g_game", "onItemInfo", entries);
}

void ProtocolGame::parseModalDialog(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const std::string title = msg->getString();
    const std::string message = msg->getString();
    // Reads one counted list; the buttons and the choices share this layout. Each entry has its
    // text first and its id byte second on the wire, but the tuple holds the id first.
    const auto readChoices = [&] {
        const int count = msg->getU8();
        std::vector<std::tuple<int, std::string>> list;
        for(int i = 0; i < count; ++i) {
            std::string text = msg->getString();
            list.emplace_back(msg->getU8(), std::move(text));
        }
        return list;
    };
    // Two separate statements fix the order: the buttons come before the choices in the message.
    const auto buttons = readChoices();
    const auto choices = readChoices();
    int enterButton, escapeButton;
    // The two bytes changed places after version 970. With bytes 1 and 2, version 970 gives enter
    // 1 and escape 2, while 971 gives enter 2 and escape 1.
    if(g_game.getClientVersion() > 970) {
        escapeButton = msg->getU8();
        enterButton = msg->getU8();
    } else {
        enterButton = msg->getU8();
        escapeButton = msg->getU8();
    }
    // Only the value 1 sets the priority; other nonzero bytes count as false, unlike the flags
    // tested with != 0.
    const bool priority = msg->getU8() == 1;
    g_game.processModalDialog(id, title, message, buttons, enterButton, escapeButton, choices, priority);
}
