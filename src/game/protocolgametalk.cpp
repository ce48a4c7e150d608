// The game protocol's talk, channel and text messages.
#include <string>
#include <tuple>
#include <vector>

#include "game/game.h"
#include "game/messagemodetable.h"
#include "game/protocolgame.h"
#include "net/inputmessage.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "world/animatedtext.h"
#include "world/map.h"

namespace {

// Decodes talk, channel and text messages and hands the results to g_game. addTalkParsers binds
// the opcodes to handlers, which read their fields strictly in wire order. In parseTalk and
// parseTextMessage the mode byte decides which fields come before the text, so a field left unread
// would shift what follows it. A mode that parseTalk has no case for, or that parseTextMessage
// gets as invalid, ends in an exception from unknownMode.
[[noreturn]] void unknownMode(int mode)
{
    throw stdext::exception(stdext::format("unknown message mode %d", mode));
}

void addAnimatedNumber(uint32_t value, int color, const Position& position)
{
    const AnimatedTextPtr text(new AnimatedText);
    text->setColor(color);
    text->setText(std::to_string(value));
    g_map.addThing(text, position, -1);
}

} // namespace

void ProtocolGame::addTalkParsers(OpcodeTable& table)
{
    table[0xAA] = &ProtocolGame::parseTalk;
    table[0xAB] = &ProtocolGame::parseChannelList;
    table[0xAC] = &ProtocolGame::parseOpenChannel;
    table[0xAD] = &ProtocolGame::parseOpenPrivateChannel;
    table[0xAE] = &ProtocolGame::parseRuleViolationChannel;
    table[0xAF] = &ProtocolGame::parseRuleViolationRemove;
    table[0xB0] = &ProtocolGame::parseRuleViolationCancel;
    table[0xB1] = &ProtocolGame::parseRuleViolationLock;
    table[0xB2] = &ProtocolGame::parseOpenOwnPrivateChannel;
    table[0xB3] = &ProtocolGame::parseCloseChannel;
    table[0xB4] = &ProtocolGame::parseTextMessage;
}

void ProtocolGame::parseTalk(const InputMessagePtr& msg)
{
    // The statement id is present only with this feature; it is read to move past it, then
    // dropped.
    if(g_game.getFeature(Qvc::GameTalkStatementIds))
        msg->getU32();
    const std::string name = g_game.formatCreatureName(msg->getString());
    // Without the level feature nothing is read here and the level is passed on as 0.
    const int level = g_game.getFeature(Qvc::GameTalkLevels) ? msg->getU16() : 0;
    const Qvc::MessageMode mode = Qvc::messageModeFromServer(msg->getU8());
    int channelId = 0;
    Position position;
    // The field before the text depends on the mode: a position, a 16-bit channel id, a 32-bit
    // value that is dropped, or none. Mode 7 sets channelId and leaves position at its default;
    // mode 4 goes straight to the text.
    switch(static_cast<int>(mode)) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 11:
    case 34:
    case 35:
    case 43:
    case 44:
    case 51:
        position = getPosition(msg);
        break;
    case 6:
    case 7:
    case 8:
    case 13:
        channelId = msg->getU16();
        break;
    case 47:
        msg->getU32();
        break;
    case 4:
    case 10:
    case 12:
    case 14:
    case 48:
    case 49:
        break;
    default:
        // With the mode's layout unknown, so is the start of the text; the throw comes before
        // processTalk is reached.
        unknownMode(mode);
    }
    const std::string text = msg->getString();
    g_game.processTalk(name, level, mode, text, channelId, position);
}

void ProtocolGame::parseChannelList(const InputMessagePtr& msg)
{
    const int count = msg->getU8();
    std::vector<std::tuple<int, std::string>> channels;
    channels.reserve(count);
    for(int i = 0; i < count; ++i) {
        // Read into a local first: as two arguments of one call, id and name could be read in
        // either order.
        const int id = msg->getU16();
        channels.emplace_back(id, msg->getString());
    }
    g_game.processChannelList(channels);
}

void ProtocolGame::parseOpenChannel(const InputMessagePtr& msg)
{
    const int channelId = msg->getU16();
    const std::string name = msg->getString();
    if(g_game.getFeature(Qvc::GameChannelPlayers)) {
        // The joined, then the invited players: read and dropped.
        for(int list = 0; list < 2; ++list) {
            // Each list has its own count: counts of 2 and 0 take two strings, then none.
            const int count = msg->getU16();
            for(int i = 0; i < count; ++i)
                msg->getString();
        }
    }
    g_game.processOpenChannel(channelId, name);
}

void ProtocolGame::parseOpenPrivateChannel(const InputMessagePtr& msg)
{
    g_game.processOpenPrivateChannel(g_game.formatCreatureName(msg->getString()));
}

void ProtocolGame::parseRuleViolationChannel(const InputMessagePtr& msg)
{
    g_game.processRuleViolationChannel(msg->getU16());
}

void ProtocolGame::parseRuleViolationRemove(const InputMessagePtr& msg)
{
    g_game.processRuleViolationRemove(msg->getString());
}

void ProtocolGame::parseRuleViolationCancel(const InputMessagePtr& msg)
{
    g_game.processRuleViolationCancel(msg->getString());
}

void ProtocolGame::parseRuleViolationLock(const InputMessagePtr&)
{
    g_game.processRuleViolationLock();
}

void ProtocolGame::parseOpenOwnPrivateChannel(const InputMessagePtr& msg)
{
    const int channelId = msg->getU16();
    g_game.processOpenOwnPrivateChannel(channelId, msg->getString());
}

void ProtocolGame::parseCloseChannel(const InputMessagePtr& msg)
{
    g_game.processCloseChannel(msg->getU16());
}

void ProtocolGame::parseTextMessage(const InputMessagePtr& msg)
{
    const Qvc::MessageMode mode = Qvc::messageModeFromServer(msg->getU8());
    // Unlike in parseTalk, only the invalid mode is refused; a mode without a case goes straight
    // to its text.
    switch(static_cast<int>(mode)) {
    case Qvc::MessageInvalid:
        unknownMode(mode);
    case 6:
    case 31:
    case 32:
    case 33:
        msg->getU16();
        break;
    case 21:
    case 22:
    case 25: {
        const Position position = getPosition(msg);
        for(int i = 0; i < 2; ++i) {
            const uint32_t value = msg->getU32();
            const int color = msg->getU8();
            // Both pairs are read regardless, but a zero shows nothing: 120 and 0 add one number
            // and still use up ten bytes.
            if(value != 0)
                addAnimatedNumber(value, color, position);
        }
        break;
    }
    case 23:
    case 24:
    case 26:
    case 27:
    case 41: {
        const Position position = getPosition(msg);
        const uint32_t value = msg->getU32();
        // A lone value is shown even when it is zero. It is read in its own statement so that it
        // comes before the color.
        addAnimatedNumber(value, msg->getU8(), position);
        break;
    }
    default:
        break;
    }
    g_game.processTextMessage(mode, msg->getString());
}
