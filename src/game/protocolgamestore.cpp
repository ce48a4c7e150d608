// The game protocol's store answers: lists read whole and dropped, errors, purchases and the history logged.
#include "core/logger.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "net/inputmessage.h"
#include "stdext/format.h"

namespace {

// Reads the store's answers in wire order and keeps none of the lists. The offers and categories
// are walked field by field only to move the message past them, with the two skip helpers covering
// the repeated parts, while errors, history entries and purchases are written to the log.
// GameStoreDetails and the client version add or widen fields, so a wrong setting would put every
// later read out of step.
void skipStrings(const InputMessagePtr& msg, int count)
{
    for(int i = 0; i < count; ++i)
        msg->getString();
}

// A count byte comes first and is used up here, so callers must not read it themselves. A count of
// 0 skips nothing more.
void skipIcons(const InputMessagePtr& msg)
{
    skipStrings(msg, msg->getU8());
}

} // namespace

void ProtocolGame::addStoreParsers(OpcodeTable& table)
{
    table[0xE0] = &ProtocolGame::parseStoreError;
    table[0xFB] = &ProtocolGame::parseStoreCategories;
    table[0xFC] = &ProtocolGame::parseStoreOffers;
    table[0xFD] = &ProtocolGame::parseStoreTransactionHistory;
    table[0xFE] = &ProtocolGame::parseStorePurchase;
}

void ProtocolGame::parseStoreError(const InputMessagePtr& msg)
{
    const int errorType = msg->getU8();
    const std::string message = msg->getString();
    // The server's text is an argument, never the format.
    g_logger.log(Fw::LogError, stdext::format("Store Error: %s [%i]", message, errorType));
}

void ProtocolGame::parseStoreCategories(const InputMessagePtr& msg)
{
    // The two 32-bit values are present only after a leading 1.
    if(msg->getU8() == 1) {
        msg->getU32();
        msg->getU32();
    }
    const bool details = g_game.getFeature(Qvc::GameStoreDetails);
    const int count = msg->getU16();
    for(int i = 0; i < count; ++i) {
        skipStrings(msg, 2);
        if(details)
            msg->getU8();
        skipIcons(msg);
        msg->getString();
    }
}

void ProtocolGame::parseStoreOffers(const InputMessagePtr& msg)
{
    msg->getString();
    const bool details = g_game.getFeature(Qvc::GameStoreDetails);
    const int count = msg->getU16();
    for(int i = 0; i < count; ++i) {
        msg->getU32();
        skipStrings(msg, 2);
        msg->getU32();
        const int state = msg->getU8();
        // All three conditions must hold for the two extra values: state 2, the details feature
        // and version 1097 or later. On 1096, state 2 adds nothing.
        if(state == 2 && details && g_game.getClientVersion() >= 1097) {
            msg->getU32();
            msg->getU32();
        }
        // This byte is always there, but the string after it comes only with the details feature
        // and a value of 1.
        const int disabled = msg->getU8();
        if(details && disabled == 1)
            msg->getString();
        skipIcons(msg);
        // Sub-offers are nested in their offer and have to be walked to the end before the next
        // offer begins.
        const int subOffers = msg->getU16();
        for(int j = 0; j < subOffers; ++j) {
            skipStrings(msg, 2);
            skipIcons(msg);
            msg->getString();
        }
    }
}

void ProtocolGame::parseStoreTransactionHistory(const InputMessagePtr& msg)
{
    // The header is 3 bytes up to version 1096 and 8 bytes after it.
    if(g_game.getClientVersion() <= 1096) {
        msg->getU16();
        msg->getU8();
    } else {
        msg->getU32();
        msg->getU32();
    }
    const int count = msg->getU8();
    for(int i = 0; i < count; ++i) {
        const int time = msg->getU16();
        const int type = msg->getU8();
        // The change is signed but read as unsigned, so 4294967295 becomes -1.
        const int change = static_cast<int>(msg->getU32());
        const std::string productName = msg->getString();
        g_logger.log(Fw::LogError,
                     stdext::format("Time %i, type %i, change %i, product name %s", time, type, change, productName));
    }
}

void ProtocolGame::parseStorePurchase(const InputMessagePtr& msg)
{
    msg->getU8();
    const std::string message = msg->getString();
    // Two values follow the text and are read only to finish the message.
    msg->getU32();
    msg->getU32();
    g_logger.log(Fw::LogInfo, stdext::format("Purchase Complete: %s", message));
}
