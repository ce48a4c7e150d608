// The client's requests: one sender per message, laid out for the versions and features in force.
#include <string>
#include <vector>

#include "core/logger.h"
#include "game/game.h"
#include "game/messagemodetable.h"
#include "game/protocolgame.h"
#include "net/outputmessage.h"
#include "stdext/format.h"
#include "world/outfit.h"
#include "world/position.h"

namespace {

// Builds the client's outgoing messages. A sender calls request to get a new message that already
// holds its opcode from this table, appends the fields in wire order, and passes the message to
// send. The fields carry no names or tags, so their order and width are the whole contract with
// the server. Feature flags and the client version, both asked of g_game at the moment of sending,
// decide whether some fields exist, how wide they are, or whether a message goes out at all. These
// numbers count only from client to server; the incoming parser table uses some of them, such as
// 0x0F, for messages of its own.
enum ClientOpcode : uint8_t {
    ClientEnterGame = 0x0F,
    ClientLeaveGame = 0x14,
    ClientPing = 0x1D,
    ClientPingBack = 0x1E,
    ClientExtendedOpcode = 0x32,
    ClientChangeMapAwareRange = 0x33,
    ClientAutoWalk = 0x64,
    ClientWalkNorth = 0x65,
    ClientWalkEast = 0x66,
    ClientWalkSouth = 0x67,
    ClientWalkWest = 0x68,
    ClientStop = 0x69,
    ClientWalkNorthEast = 0x6A,
    ClientWalkSouthEast = 0x6B,
    ClientWalkSouthWest = 0x6C,
    ClientWalkNorthWest = 0x6D,
    ClientTurnNorth = 0x6F,
    ClientTurnEast = 0x70,
    ClientTurnSouth = 0x71,
    ClientTurnWest = 0x72,
    ClientEquipItem = 0x77,
    ClientMove = 0x78,
    ClientInspectNpcTrade = 0x79,
    ClientBuyItem = 0x7A,
    ClientSellItem = 0x7B,
    ClientCloseNpcTrade = 0x7C,
    ClientRequestTrade = 0x7D,
    ClientInspectTrade = 0x7E,
    ClientAcceptTrade = 0x7F,
    ClientRejectTrade = 0x80,
    ClientUseItem = 0x82,
    ClientUseItemWith = 0x83,
    ClientUseOnCreature = 0x84,
    ClientRotateItem = 0x85,
    ClientCloseContainer = 0x87,
    ClientUpContainer = 0x88,
    ClientEditText = 0x89,
    ClientEditList = 0x8A,
    ClientLook = 0x8C,
    ClientLookCreature = 0x8D,
    ClientTalk = 0x96,
    ClientRequestChannels = 0x97,
    ClientJoinChannel = 0x98,
    ClientLeaveChannel = 0x99,
    ClientOpenPrivateChannel = 0x9A,
    ClientOpenRuleViolation = 0x9B,
    ClientCloseRuleViolation = 0x9C,
    ClientCancelRuleViolation = 0x9D,
    ClientCloseNpcChannel = 0x9E,
    ClientChangeFightModes = 0xA0,
    ClientAttack = 0xA1,
    ClientFollow = 0xA2,
    ClientInviteToParty = 0xA3,
    ClientJoinParty = 0xA4,
    ClientRevokeInvitation = 0xA5,
    ClientPassLeadership = 0xA6,
    ClientLeaveParty = 0xA7,
    ClientShareExperience = 0xA8,
    ClientOpenOwnChannel = 0xAA,
    ClientInviteToOwnChannel = 0xAB,
    ClientExcludeFromOwnChannel = 0xAC,
    ClientCancelAttackAndFollow = 0xBE,
    ClientRefreshContainer = 0xCA,
    ClientBrowseField = 0xCB,
    ClientSeekInContainer = 0xCC,
    ClientRequestOutfit = 0xD2,
    ClientChangeOutfit = 0xD3,
    ClientMount = 0xD4,
    ClientAddVip = 0xDC,
    ClientRemoveVip = 0xDD,
    ClientEditVip = 0xDE,
    ClientBugReport = 0xE6,
    ClientRuleViolation = 0xE7,
    ClientDebugReport = 0xE8,
    ClientTransferCoins = 0xEF,
    ClientRequestQuestLog = 0xF0,
    ClientRequestQuestLine = 0xF1,
    ClientRequestItemInfo = 0xF3,
    ClientAnswerModalDialog = 0xF9,
    ClientOpenStore = 0xFA,
    ClientRequestStoreOffers = 0xFB,
    ClientBuyStoreOffer = 0xFC,
    ClientOpenTransactionHistory = 0xFD,
    ClientRequestTransactionHistory = 0xFE,
};

// Talk messages this long or longer are refused before anything is written.
constexpr std::size_t kMaxTalkLength = 256;

// Writes the opcode first because the receiver needs it to know how to read what follows; senders
// append to the result and must not add a second opcode. Each call allocates a new message, so
// nothing carries over from one request to the next.
OutputMessagePtr request(uint8_t opcode)
{
    OutputMessagePtr msg(new OutputMessage);
    msg->addU8(opcode);
    return msg;
}

// Lays a position out in five bytes: x and y take two each, z takes one. The senders that carry a
// position share this helper, so a change here alters the layout of moves, uses, trades, looks and
// field browsing together.
void writePosition(OutputMessage& msg, const Position& position)
{
    msg.addU16(static_cast<uint16_t>(position.x));
    msg.addU16(static_cast<uint16_t>(position.y));
    msg.addU8(static_cast<uint8_t>(position.z));
}

// Keeps the low eight bits, so a value from 0 to 255 passes unchanged, -1 becomes 255 and 300
// becomes 44. No range check is made, which leaves callers to pass values that fit the field.
uint8_t u8(int value)
{
    return static_cast<uint8_t>(value);
}

// Keeps the low sixteen bits: 0 to 65535 pass unchanged, -1 becomes 65535 and 70000 becomes 4464.
uint16_t u16(int value)
{
    return static_cast<uint16_t>(value);
}

// The server numbers the eight directions its own way; anything else is 0.
uint8_t serverDirection(Qvc::Direction direction)
{
    // The numbers run counterclockwise from east: east 1, north-east 2, north 3, north-west 4,
    // west 5, south-west 6, south 7, south-east 8. They follow neither the enumerator names nor
    // the walk opcodes, so each case has to be spelled out.
    switch(direction) {
    case Qvc::North:
        return 3;
    case Qvc::East:
        return 1;
    case Qvc::South:
        return 7;
    case Qvc::West:
        return 5;
    case Qvc::NorthEast:
        return 2;
    case Qvc::SouthEast:
        return 8;
    case Qvc::SouthWest:
        return 6;
    case Qvc::NorthWest:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// Gives callers that assemble their own message the same five-byte layout the built-in senders
// use. With a null message the call does nothing.
void ProtocolGame::addPosition(const OutputMessagePtr& msg, const Position& position)
{
    // A script may pass nil.
    if(msg)
        writePosition(*msg, position);
}

void ProtocolGame::sendEnterGame()
{
    send(request(ClientEnterGame));
}

void ProtocolGame::sendLogout()
{
    send(request(ClientLeaveGame));
}

// Chooses between two kinds of ping. With GameClientPing the request travels as extended opcode 2,
// the same number parseExtendedOpcode treats as a ping answer; otherwise it is the bare ping
// opcode.
void ProtocolGame::sendPing()
{
    // This branch depends on sendExtendedOpcode, so while extended opcodes are disabled it logs an
    // error and no ping leaves. The return keeps the plain ping from going out as well.
    if(g_game.getFeature(Qvc::GameClientPing)) {
        sendExtendedOpcode(2, "");
        return;
    }
    // The plain ping keeps the connection alive whoever asks for it, so it bypasses the bot-call rule.
    Protocol::send(request(ClientPing));
}

// Unlike the plain ping, the answer goes through this class's own send and is subject to whatever
// that applies.
void ProtocolGame::sendPingBack()
{
    send(request(ClientPingBack));
}

// Wraps a second opcode and a string inside the one extended message, so the wire order is 0x32,
// the inner opcode, then the buffer.
void ProtocolGame::sendExtendedOpcode(uint8_t opcode, const std::string& buffer)
{
    // Checked before the message is built, so a refused call costs only a log line. The caller
    // gets no return value to tell it that nothing was sent.
    if(!m_enableSendExtendedOpcode) {
        QV_TRACE_ERROR(stdext::format("Unable to send extended opcode %d, extended opcodes are not enabled", opcode));
        return;
    }
    OutputMessagePtr msg = request(ClientExtendedOpcode);
    msg->addU8(opcode);
    msg->addString(buffer);
    send(msg);
}

// Does nothing, and logs nothing, when the feature is off. Both ranges travel as single bytes, x
// before y.
void ProtocolGame::sendChangeMapAwareRange(int xrange, int yrange)
{
    if(!g_game.getFeature(Qvc::GameVerticalAwareRange))
        return;
    OutputMessagePtr msg = request(ClientChangeMapAwareRange);
    msg->addU8(u8(xrange));
    msg->addU8(u8(yrange));
    send(msg);
}

// Sends a whole route in one message: a count byte, then one direction byte per step in walking
// order. A path of north, north, east becomes 3, 3, 3, 1, where the first 3 is the count and the
// next two are the server's number for north.
void ProtocolGame::sendAutoWalk(const std::vector<Qvc::Direction>& path)
{
    OutputMessagePtr msg = request(ClientAutoWalk);
    // The receiver relies on this count to know where the list ends. It is a single byte, so it
    // matches the list only for paths of at most 255 steps.
    msg->addU8(static_cast<uint8_t>(path.size()));
    for(Qvc::Direction direction : path)
        msg->addU8(serverDirection(direction));
    send(msg);
}

// A single step is nothing but its opcode: each of the eight directions has its own, and
// serverDirection plays no part. The straight steps take 0x65 to 0x68 and the diagonal ones 0x6A
// to 0x6D, with the stop request at 0x69 between them, so the opcodes do not form one unbroken
// run.
void ProtocolGame::sendWalkNorth()
{
    send(request(ClientWalkNorth));
}

void ProtocolGame::sendWalkEast()
{
    send(request(ClientWalkEast));
}

void ProtocolGame::sendWalkSouth()
{
    send(request(ClientWalkSouth));
}

void ProtocolGame::sendWalkWest()
{
    send(request(ClientWalkWest));
}

void ProtocolGame::sendStop()
{
    send(request(ClientStop));
}

void ProtocolGame::sendWalkNorthEast()
{
    send(request(ClientWalkNorthEast));
}

void ProtocolGame::sendWalkSouthEast()
{
    send(request(ClientWalkSouthEast));
}

void ProtocolGame::sendWalkSouthWest()
{
    send(request(ClientWalkSouthWest));
}

void ProtocolGame::sendWalkNorthWest()
{
    send(request(ClientWalkNorthWest));
}

// Turning has opcodes for the four straight directions only; there is no diagonal counterpart to
// the walk requests.
void ProtocolGame::sendTurnNorth()
{
    send(request(ClientTurnNorth));
}

void ProtocolGame::sendTurnEast()
{
    send(request(ClientTurnEast));
}

void ProtocolGame::sendTurnSouth()
{
    send(request(ClientTurnSouth));
}

void ProtocolGame::sendTurnWest()
{
    send(request(ClientTurnWest));
}

// Names the item by its id alone, without a position or stack place, unlike the requests that act
// on a thing on the map or in a container.
void ProtocolGame::sendEquipItem(int itemId, int countOrSubType)
{
    OutputMessagePtr msg = request(ClientEquipItem);
    msg->addU16(u16(itemId));
    msg->addU8(u8(countOrSubType));
    send(msg);
}

// Describes the source in full, position, thing and stack place, before the destination, which is
// a position only. The message is always 15 bytes: 1 for the opcode, 5, 2 and 1 for the source, 5
// for the destination and 1 for the count.
void ProtocolGame::sendMove(const Position& fromPosition, int thingId, int stackPos, const Position& toPosition,
                            int count)
{
    OutputMessagePtr msg = request(ClientMove);
    writePosition(*msg, fromPosition);
    msg->addU16(u16(thingId));
    msg->addU8(u8(stackPos));
    writePosition(*msg, toPosition);
    msg->addU8(u8(count));
    send(msg);
}

void ProtocolGame::sendInspectNpcTrade(int itemId, int count)
{
    OutputMessagePtr msg = request(ClientInspectNpcTrade);
    msg->addU16(u16(itemId));
    msg->addU8(u8(count));
    send(msg);
}

// The amount is one byte here whatever the features; the wide form under GameLargeTradeAmounts
// applies to selling only. The two flags are written as explicit 1 or 0, capacity before backpack.
void ProtocolGame::sendBuyItem(int itemId, int subType, int amount, bool ignoreCapacity, bool buyWithBackpack)
{
    OutputMessagePtr msg = request(ClientBuyItem);
    msg->addU16(u16(itemId));
    msg->addU8(u8(subType));
    msg->addU8(u8(amount));
    msg->addU8(ignoreCapacity ? 1 : 0);
    msg->addU8(buyWithBackpack ? 1 : 0);
    send(msg);
}

// Mirrors the buy request up to the subtype, then varies the width of the amount.
void ProtocolGame::sendSellItem(int itemId, int subType, int amount, bool ignoreEquipped)
{
    OutputMessagePtr msg = request(ClientSellItem);
    msg->addU16(u16(itemId));
    msg->addU8(u8(subType));
    // An amount of 300 goes out whole in the two-byte form, while the one-byte form can carry at
    // most 255. The width has to agree with what the server expects, or it would read the next
    // flag from the wrong place.
    if(g_game.getFeature(Qvc::GameLargeTradeAmounts))
        msg->addU16(u16(amount));
    else
        msg->addU8(u8(amount));
    msg->addU8(ignoreEquipped ? 1 : 0);
    send(msg);
}

void ProtocolGame::sendCloseNpcTrade()
{
    send(request(ClientCloseNpcTrade));
}

// Adds the creature id as a full 32-bit value after the usual position, thing and stack place. Its
// layout is the same as that of sendUseOnCreature, 13 bytes with the opcode, and only the opcode
// tells the two apart.
void ProtocolGame::sendRequestTrade(const Position& position, int thingId, int stackPos, uint32_t creatureId)
{
    OutputMessagePtr msg = request(ClientRequestTrade);
    writePosition(*msg, position);
    msg->addU16(u16(thingId));
    msg->addU8(u8(stackPos));
    msg->addU32(creatureId);
    send(msg);
}

// The flag says whose side of the trade is meant and comes before the index, which is a single
// byte.
void ProtocolGame::sendInspectTrade(bool counterOffer, int index)
{
    OutputMessagePtr msg = request(ClientInspectTrade);
    msg->addU8(counterOffer ? 1 : 0);
    msg->addU8(u8(index));
    send(msg);
}

void ProtocolGame::sendAcceptTrade()
{
    send(request(ClientAcceptTrade));
}

void ProtocolGame::sendRejectTrade()
{
    send(request(ClientRejectTrade));
}

// The trailing index is an extra byte that sendLook and sendRotateItem do not have, although all
// three begin with the same position, id and stack place.
void ProtocolGame::sendUseItem(const Position& position, int itemId, int stackPos, int index)
{
    OutputMessagePtr msg = request(ClientUseItem);
    writePosition(*msg, position);
    msg->addU16(u16(itemId));
    msg->addU8(u8(stackPos));
    msg->addU8(u8(index));
    send(msg);
}

// Writes two complete descriptions in a row, the item used and then its target, each as position,
// id and stack place. Both halves take 8 bytes, so swapping them would still give a well-formed
// message with the roles reversed.
void ProtocolGame::sendUseItemWith(const Position& fromPosition, int itemId, int fromStackPos,
                                   const Position& toPosition, int toThingId, int toStackPos)
{
    OutputMessagePtr msg = request(ClientUseItemWith);
    writePosition(*msg, fromPosition);
    msg->addU16(u16(itemId));
    msg->addU8(u8(fromStackPos));
    writePosition(*msg, toPosition);
    msg->addU16(u16(toThingId));
    msg->addU8(u8(toStackPos));
    send(msg);
}

// The target is named by creature id rather than by position, so the request does not depend on
// where the creature stands when it arrives.
void ProtocolGame::sendUseOnCreature(const Position& position, int thingId, int stackPos, uint32_t creatureId)
{
    OutputMessagePtr msg = request(ClientUseOnCreature);
    writePosition(*msg, position);
    msg->addU16(u16(thingId));
    msg->addU8(u8(stackPos));
    msg->addU32(creatureId);
    send(msg);
}

void ProtocolGame::sendRotateItem(const Position& position, int thingId, int stackPos)
{
    OutputMessagePtr msg = request(ClientRotateItem);
    writePosition(*msg, position);
    msg->addU16(u16(thingId));
    msg->addU8(u8(stackPos));
    send(msg);
}

void ProtocolGame::sendCloseContainer(int containerId)
{
    OutputMessagePtr msg = request(ClientCloseContainer);
    msg->addU8(u8(containerId));
    send(msg);
}

void ProtocolGame::sendUpContainer(int containerId)
{
    OutputMessagePtr msg = request(ClientUpContainer);
    msg->addU8(u8(containerId));
    send(msg);
}

// The id is sent back as 32 bits ahead of the text. An empty text is sent like any other, unlike
// in sendTalk.
void ProtocolGame::sendEditText(uint32_t textId, const std::string& text)
{
    OutputMessagePtr msg = request(ClientEditText);
    msg->addU32(textId);
    msg->addString(text);
    send(msg);
}

// Has the same shape as sendEditText, with a one-byte door id placed in front of the list id.
void ProtocolGame::sendEditList(int doorId, uint32_t listId, const std::string& text)
{
    OutputMessagePtr msg = request(ClientEditList);
    msg->addU8(u8(doorId));
    msg->addU32(listId);
    msg->addString(text);
    send(msg);
}

void ProtocolGame::sendLook(const Position& position, int thingId, int stackPos)
{
    OutputMessagePtr msg = request(ClientLook);
    writePosition(*msg, position);
    msg->addU16(u16(thingId));
    msg->addU8(u8(stackPos));
    send(msg);
}

// Needs no position or stack place, since the creature id alone identifies what is looked at.
void ProtocolGame::sendLookCreature(uint32_t creatureId)
{
    OutputMessagePtr msg = request(ClientLookCreature);
    msg->addU32(creatureId);
    send(msg);
}

// Refuses empty and overlong text, then writes the mode, an optional addressee and the text.
// Depending on the mode the addressee is a receiver name, a channel id or nothing, and an argument
// the mode does not use is dropped silently.
void ProtocolGame::sendTalk(Qvc::MessageMode mode, int channelId, const std::string& receiver,
                            const std::string& message)
{
    if(message.empty())
        return;
    // Length is counted in bytes: 255 pass and 256 are refused. The message is dropped whole,
    // never shortened.
    if(message.size() >= kMaxTalkLength) {
        // The text itself stays out of the log.
        QV_TRACE_ERROR("message too large");
        return;
    }
    OutputMessagePtr msg = request(ClientTalk);
    // Only the byte on the wire is translated for the server. The switch below tests the client's
    // own mode value, so its case numbers must not be replaced by the translated ones.
    msg->addU8(Qvc::messageModeToServer(mode));
    switch(static_cast<int>(mode)) {
    case 5:
    case 15:
    case 48:
        msg->addString(receiver);
        break;
    case 6:
    case 7:
    case 8:
    case 13:
        msg->addU16(u16(channelId));
        break;
    // Other modes carry no addressee, so the text follows the mode byte directly.
    default:
        break;
    }
    msg->addString(message);
    send(msg);
}

void ProtocolGame::sendRequestChannels()
{
    send(request(ClientRequestChannels));
}

// Channel ids are two bytes here, when leaving, and in the channel modes of sendTalk; the three
// must keep the same width to name the same channel.
void ProtocolGame::sendJoinChannel(int channelId)
{
    OutputMessagePtr msg = request(ClientJoinChannel);
    msg->addU16(u16(channelId));
    send(msg);
}

void ProtocolGame::sendLeaveChannel(int channelId)
{
    OutputMessagePtr msg = request(ClientLeaveChannel);
    msg->addU16(u16(channelId));
    send(msg);
}

void ProtocolGame::sendOpenPrivateChannel(const std::string& receiver)
{
    OutputMessagePtr msg = request(ClientOpenPrivateChannel);
    msg->addString(receiver);
    send(msg);
}

void ProtocolGame::sendOpenRuleViolation(const std::string& reporter)
{
    OutputMessagePtr msg = request(ClientOpenRuleViolation);
    msg->addString(reporter);
    send(msg);
}

void ProtocolGame::sendCloseRuleViolation(const std::string& reporter)
{
    OutputMessagePtr msg = request(ClientCloseRuleViolation);
    msg->addString(reporter);
    send(msg);
}

void ProtocolGame::sendCancelRuleViolation()
{
    send(request(ClientCancelRuleViolation));
}

void ProtocolGame::sendCloseNpcChannel()
{
    send(request(ClientCloseNpcChannel));
}

// Sends the full set of modes each time, not just the one that changed, so callers have to supply
// the current value of the others.
void ProtocolGame::sendChangeFightModes(int fightMode, int chaseMode, bool safeFight, int pvpMode)
{
    OutputMessagePtr msg = request(ClientChangeFightModes);
    msg->addU8(u8(fightMode));
    msg->addU8(u8(chaseMode));
    msg->addU8(safeFight ? 1 : 0);
    // The fourth mode exists on the wire only with this feature. Without it the message ends after
    // the safe-fight flag and pvpMode is ignored.
    if(g_game.getFeature(Qvc::GamePvpMode))
        msg->addU8(u8(pvpMode));
    send(msg);
}

// The message is 5 bytes without the sequence number and 9 with it. The caller supplies the
// number; nothing here counts it up.
void ProtocolGame::sendAttack(uint32_t creatureId, uint32_t sequence)
{
    OutputMessagePtr msg = request(ClientAttack);
    msg->addU32(creatureId);
    if(g_game.getFeature(Qvc::GameAttackSequence))
        msg->addU32(sequence);
    send(msg);
}

// Shares its layout and its feature check with sendAttack, so the two should change together.
void ProtocolGame::sendFollow(uint32_t creatureId, uint32_t sequence)
{
    OutputMessagePtr msg = request(ClientFollow);
    msg->addU32(creatureId);
    if(g_game.getFeature(Qvc::GameAttackSequence))
        msg->addU32(sequence);
    send(msg);
}

void ProtocolGame::sendInviteToParty(uint32_t creatureId)
{
    OutputMessagePtr msg = request(ClientInviteToParty);
    msg->addU32(creatureId);
    send(msg);
}

void ProtocolGame::sendJoinParty(uint32_t creatureId)
{
    OutputMessagePtr msg = request(ClientJoinParty);
    msg->addU32(creatureId);
    send(msg);
}

void ProtocolGame::sendRevokeInvitation(uint32_t creatureId)
{
    OutputMessagePtr msg = request(ClientRevokeInvitation);
    msg->addU32(creatureId);
    send(msg);
}

void ProtocolGame::sendPassLeadership(uint32_t creatureId)
{
    OutputMessagePtr msg = request(ClientPassLeadership);
    msg->addU32(creatureId);
    send(msg);
}

void ProtocolGame::sendLeaveParty()
{
    send(request(ClientLeaveParty));
}

// Versions before 910 expect one more byte after the flag, which is always 0. Version 909
// therefore gets 3 bytes with the opcode and version 910 gets 2.
void ProtocolGame::sendShareExperience(bool active)
{
    OutputMessagePtr msg = request(ClientShareExperience);
    msg->addU8(active ? 1 : 0);
    if(g_game.getClientVersion() < 910)
        msg->addU8(0);
    send(msg);
}

void ProtocolGame::sendOpenOwnChannel()
{
    send(request(ClientOpenOwnChannel));
}

void ProtocolGame::sendInviteToOwnChannel(const std::string& name)
{
    OutputMessagePtr msg = request(ClientInviteToOwnChannel);
    msg->addString(name);
    send(msg);
}

void ProtocolGame::sendExcludeFromOwnChannel(const std::string& name)
{
    OutputMessagePtr msg = request(ClientExcludeFromOwnChannel);
    msg->addString(name);
    send(msg);
}

void ProtocolGame::sendCancelAttackAndFollow()
{
    send(request(ClientCancelAttackAndFollow));
}

void ProtocolGame::sendRefreshContainer(int containerId)
{
    OutputMessagePtr msg = request(ClientRefreshContainer);
    msg->addU8(u8(containerId));
    send(msg);
}

// Returns without a message or a log line when the server side lacks the feature.
void ProtocolGame::sendBrowseField(const Position& position)
{
    if(!g_game.getFeature(Qvc::GameBrowseField))
        return;
    OutputMessagePtr msg = request(ClientBrowseField);
    writePosition(*msg, position);
    send(msg);
}

// The index takes two bytes while the container id takes one, so a seek can reach past slot 255;
// 300, for example, is sent intact.
void ProtocolGame::sendSeekInContainer(int containerId, int index)
{
    if(!g_game.getFeature(Qvc::GameContainerPages))
        return;
    OutputMessagePtr msg = request(ClientSeekInContainer);
    msg->addU8(u8(containerId));
    msg->addU16(u16(index));
    send(msg);
}

void ProtocolGame::sendRequestOutfit()
{
    send(request(ClientRequestOutfit));
}

// Writes the look, four colours and then whatever the features add. With all three features on the
// message is 10 bytes including the opcode; with none it is 6.
void ProtocolGame::sendChangeOutfit(const Outfit& outfit)
{
    OutputMessagePtr msg = request(ClientChangeOutfit);
    // Look ids above 255 need the two-byte form. As this is the first field, a wrong width would
    // shift all the colours behind it.
    if(g_game.getFeature(Qvc::GameLargeLookTypes))
        msg->addU16(u16(outfit.getId()));
    else
        msg->addU8(u8(outfit.getId()));
    msg->addU8(u8(outfit.getHead()));
    msg->addU8(u8(outfit.getBody()));
    msg->addU8(u8(outfit.getLegs()));
    msg->addU8(u8(outfit.getFeet()));
    // Addons come before the mount, and each is decided by its own feature, so either can be
    // present without the other.
    if(g_game.getFeature(Qvc::GameAddons))
        msg->addU8(u8(outfit.getAddons()));
    if(g_game.getFeature(Qvc::GameMounts))
        msg->addU16(u16(outfit.getMount()));
    send(msg);
}

// Here a missing feature is logged as an error rather than passed over in silence as in
// sendBrowseField. The mount's id is not part of this message; it travels with the outfit.
void ProtocolGame::sendMountStatus(bool mounted)
{
    if(!g_game.getFeature(Qvc::GameMounts)) {
        QV_TRACE_ERROR("ProtocolGame::sendMountStatus does not support the current protocol.");
        return;
    }
    OutputMessagePtr msg = request(ClientMount);
    msg->addU8(mounted ? 1 : 0);
    send(msg);
}

void ProtocolGame::sendAddVip(const std::string& name)
{
    OutputMessagePtr msg = request(ClientAddVip);
    msg->addString(name);
    send(msg);
}

// Removal and editing identify the entry by player id, while adding uses a name.
void ProtocolGame::sendRemoveVip(uint32_t playerId)
{
    OutputMessagePtr msg = request(ClientRemoveVip);
    msg->addU32(playerId);
    send(msg);
}

// Sends all editable fields together, so values that have not changed must be passed again. The
// icon id takes four bytes.
void ProtocolGame::sendEditVip(uint32_t playerId, const std::string& description, uint32_t iconId, bool notifyLogin)
{
    OutputMessagePtr msg = request(ClientEditVip);
    msg->addU32(playerId);
    msg->addString(description);
    msg->addU32(iconId);
    msg->addU8(notifyLogin ? 1 : 0);
    send(msg);
}

void ProtocolGame::sendBugReport(const std::string& comment)
{
    OutputMessagePtr msg = request(ClientBugReport);
    msg->addString(comment);
    send(msg);
}

// Mixes three strings with narrow numbers, and the two free texts stand side by side, comment
// before statement. Swapping those would not disturb the layout, only the meaning.
void ProtocolGame::sendRuleViolation(const std::string& target, int reason, int action, const std::string& comment,
                                     const std::string& statement, int statementId, bool ipBanishment)
{
    OutputMessagePtr msg = request(ClientRuleViolation);
    msg->addString(target);
    msg->addU8(u8(reason));
    msg->addU8(u8(action));
    msg->addString(comment);
    msg->addString(statement);
    msg->addU16(u16(statementId));
    msg->addU8(ipBanishment ? 1 : 0);
    send(msg);
}

void ProtocolGame::sendDebugReport(const std::string& a, const std::string& b, const std::string& c,
                                   const std::string& d)
{
    OutputMessagePtr msg = request(ClientDebugReport);
    msg->addString(a);
    msg->addString(b);
    msg->addString(c);
    msg->addString(d);
    send(msg);
}

// The amount is a two-byte field, so one request can carry at most 65535.
void ProtocolGame::sendTransferCoins(const std::string& recipient, int amount)
{
    OutputMessagePtr msg = request(ClientTransferCoins);
    msg->addString(recipient);
    msg->addU16(u16(amount));
    send(msg);
}

void ProtocolGame::sendRequestQuestLog()
{
    send(request(ClientRequestQuestLog));
}

void ProtocolGame::sendRequestQuestLine(int questId)
{
    OutputMessagePtr msg = request(ClientRequestQuestLine);
    msg->addU16(u16(questId));
    send(msg);
}

// The subtype comes before the item id, the reverse of the trade requests.
void ProtocolGame::sendRequestItemInfo(int subType, int itemId, int index)
{
    OutputMessagePtr msg = request(ClientRequestItemInfo);
    msg->addU8(u8(subType));
    msg->addU16(u16(itemId));
    msg->addU8(u8(index));
    send(msg);
}

// The dialog id is four bytes, and the button and the choice one byte each, in that order.
void ProtocolGame::sendAnswerModalDialog(uint32_t dialogId, int button, int choice)
{
    OutputMessagePtr msg = request(ClientAnswerModalDialog);
    msg->addU32(dialogId);
    msg->addU8(u8(button));
    msg->addU8(u8(choice));
    send(msg);
}

// Without GameStoreServices both arguments are ignored and only the opcode is sent.
void ProtocolGame::sendOpenStore(int serviceType, const std::string& category)
{
    OutputMessagePtr msg = request(ClientOpenStore);
    if(g_game.getFeature(Qvc::GameStoreServices)) {
        msg->addU8(u8(serviceType));
        msg->addString(category);
    }
    send(msg);
}

// Only the service type depends on the feature here; the category is written in either case,
// unlike in sendOpenStore.
void ProtocolGame::sendRequestStoreOffers(int serviceType, const std::string& category)
{
    OutputMessagePtr msg = request(ClientRequestStoreOffers);
    if(g_game.getFeature(Qvc::GameStoreServices))
        msg->addU8(u8(serviceType));
    msg->addString(category);
    send(msg);
}

void ProtocolGame::sendBuyStoreOffer(uint32_t offerId, int productType, const std::string& name)
{
    OutputMessagePtr msg = request(ClientBuyStoreOffer);
    msg->addU32(offerId);
    msg->addU8(u8(productType));
    // The name is appended for product type 1 alone. For other types the message ends at the type
    // byte and the name is ignored.
    if(productType == 1)
        msg->addString(name);
    send(msg);
}

void ProtocolGame::sendOpenTransactionHistory(int entriesPerPage)
{
    OutputMessagePtr msg = request(ClientOpenTransactionHistory);
    msg->addU8(u8(entriesPerPage));
    send(msg);
}

void ProtocolGame::sendRequestTransactionHistory(uint32_t page, uint32_t entriesPerPage)
{
    OutputMessagePtr msg = request(ClientRequestTransactionHistory);
    // The two fields trade widths at this version. From 1097 on the page takes four bytes and the
    // entry count one, 6 bytes with the opcode; up to 1096 the page takes two and the count four,
    // 7 in all.
    if(g_game.getClientVersion() > 1096) {
        msg->addU32(page);
        msg->addU8(static_cast<uint8_t>(entriesPerPage));
    } else {
        msg->addU16(static_cast<uint16_t>(page));
        msg->addU32(entriesPerPage);
    }
    send(msg);
}
