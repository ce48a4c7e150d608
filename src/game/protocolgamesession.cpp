// The game protocol's login and session messages: the login answers, GM actions, pings, the challenge,
// extended opcodes, and the messages read and ignored.
#include <vector>

#include "game/game.h"
#include "game/protocolgame.h"
#include "net/inputmessage.h"
#include "world/localplayer.h"

// Fills the opcode table with the session handlers, which read their fields from the message in
// wire order and pass the results to g_game, the local player or Lua. Since each read moves the
// message forward, handlers that ignore a message still consume its fields so that the next opcode
// is found in the right place. Features and the client version decide some meanings and lengths,
// so they must be set before messages arrive. Login, entering the game and the challenge are
// separate steps, and m_gameInitialized keeps the game start to a single run.
void ProtocolGame::addSessionParsers(OpcodeTable& table)
{
    table[0x0A] = &ProtocolGame::parseLoginOrPendingGame;
    table[0x0B] = &ProtocolGame::parseGMActions;
    table[0x0F] = &ProtocolGame::parseEnterGame;
    table[0x11] = &ProtocolGame::parseUpdateNeeded;
    table[0x14] = &ProtocolGame::parseLoginError;
    table[0x15] = &ProtocolGame::parseLoginAdvice;
    table[0x16] = &ProtocolGame::parseLoginWait;
    table[0x17] = &ProtocolGame::parseLogin;
    table[0x18] = &ProtocolGame::parseLoginToken;
    table[0x19] = &ProtocolGame::parseIgnored19;
    table[0x1D] = &ProtocolGame::parsePingOpcode1D;
    table[0x1E] = &ProtocolGame::parsePingOpcode1E;
    table[0x1F] = &ProtocolGame::parseChallenge;
    table[0x32] = &ProtocolGame::parseExtendedOpcode;
    table[0x9D] = &ProtocolGame::parseIgnored9D;
    table[0x9E] = &ProtocolGame::parseIgnored9E;
    table[0xA8] = &ProtocolGame::parseIgnoredA8;
    table[0xDF] = &ProtocolGame::parseIgnoredDF;
    table[0xE1] = &ProtocolGame::parseIgnoredE1;
    table[0xF2] = &ProtocolGame::parseIgnoredF2;
    table[0xF3] = &ProtocolGame::parseIgnoredF3;
    table[0xF5] = &ProtocolGame::parseIgnoredF5;
}

// Opcode 0x0A has two meanings: with GamePendingLogin it only announces a pending game and has no
// fields, otherwise it carries the full login data. Opcode 0x17 goes to parseLogin directly.
void ProtocolGame::parseLoginOrPendingGame(const InputMessagePtr& msg)
{
    if(g_game.getFeature(Qvc::GamePendingLogin))
        parsePendingGame(msg);
    else
        parseLogin(msg);
}

// Reads the whole message into locals first and applies it afterwards, so processLogin runs last,
// with the beat and the bug-report right already in place.
void ProtocolGame::parseLogin(const InputMessagePtr& msg)
{
    const uint32_t playerId = msg->getU32();
    const int serverBeat = msg->getU16();
    double speedA = 0, speedB = 0, speedC = 0;
    const bool speedFormula = g_game.getFeature(Qvc::GameDoubleSpeed);
    if(speedFormula) {
        speedA = msg->getDouble();
        speedB = msg->getDouble();
        speedC = msg->getDouble();
    }
    const bool canReportBugs = msg->getU8() != 0;
    // The two version checks add up: 1053 skips nothing, 1054 to 1057 skip one byte, and 1058
    // onwards skip two.
    if(g_game.getClientVersion() >= 1054)
        msg->getU8();
    if(g_game.getClientVersion() >= 1058)
        msg->getU8();
    if(g_game.getFeature(Qvc::GameExtraStatsString)) {
        msg->getString();
        msg->getU16();
    }

    // The login values are still read and the game still informed when there is no local player.
    // The speed formula is set only if it was sent, so the zeros above never replace an existing
    // one.
    if(m_localPlayer) {
        if(speedFormula)
            m_localPlayer->setSpeedFormula(speedA, speedB, speedC);
        m_localPlayer->setId(playerId);
    }
    g_game.setServerBeat(serverBeat);
    g_game.setCanReportBugs(canReportBugs);
    g_game.processLogin();
}

void ProtocolGame::parsePendingGame(const InputMessagePtr&)
{
    g_game.processPendingGame();
}

void ProtocolGame::parseGMActions(const InputMessagePtr& msg)
{
    const int version = g_game.getClientVersion();
    // The message does not state its own length, so the version must supply it: 20 bytes from 850,
    // 23 from 840 to 849, and 32 before that. Version 842, for instance, reads 23.
    const int count = version >= 850 ? 20 : version >= 840 ? 23 : 32;
    std::vector<uint8_t> actions(count);
    for(uint8_t& action : actions)
        action = msg->getU8();
    g_game.processGMActions(actions);
}

void ProtocolGame::parseEnterGame(const InputMessagePtr&)
{
    g_game.processEnterGame();
    // The enter message may come more than once, and processEnterGame runs each time, but the game
    // start runs only the first time. The flag is raised before the call, so a nested arrival
    // could not start the game twice.
    if(!m_gameInitialized) {
        m_gameInitialized = true;
        g_game.processGameStart();
    }
}

void ProtocolGame::parseUpdateNeeded(const InputMessagePtr& msg)
{
    g_game.processUpdateNeeded(msg->getString());
}

void ProtocolGame::parseLoginError(const InputMessagePtr& msg)
{
    g_game.processLoginError(msg->getString());
}

void ProtocolGame::parseLoginAdvice(const InputMessagePtr& msg)
{
    g_game.processLoginAdvice(msg->getString());
}

void ProtocolGame::parseLoginWait(const InputMessagePtr& msg)
{
    const std::string message = msg->getString();
    const int seconds = msg->getU8();
    g_game.processLoginWait(message, seconds);
}

void ProtocolGame::parseLoginToken(const InputMessagePtr& msg)
{
    // Zero means success, so the byte is turned into true for 0 and false for anything else.
    g_game.processLoginToken(msg->getU8() == 0);
}

// The two ping opcodes swap roles with GameServerPing. With it, 0x1D is a ping and 0x1E an answer;
// without it, the other way round. This handler and parsePingOpcode1E must stay exact opposites.
void ProtocolGame::parsePingOpcode1D(const InputMessagePtr& msg)
{
    if(g_game.getFeature(Qvc::GameServerPing))
        parsePing(msg);
    else
        parsePingBack(msg);
}

void ProtocolGame::parsePingOpcode1E(const InputMessagePtr& msg)
{
    if(g_game.getFeature(Qvc::GameServerPing))
        parsePingBack(msg);
    else
        parsePing(msg);
}

void ProtocolGame::parsePing(const InputMessagePtr&)
{
    g_game.processPing();
}

void ProtocolGame::parsePingBack(const InputMessagePtr&)
{
    g_game.processPingBack();
}

void ProtocolGame::parseChallenge(const InputMessagePtr& msg)
{
    // Separate locals fix the reading order. Reads placed directly in the argument list could be
    // evaluated in either order.
    const uint32_t timestamp = msg->getU32();
    const uint8_t random = msg->getU8();
    sendLoginPacket(timestamp, random);
}

// Opcode 0 switches extended opcodes on, 2 counts as a ping answer, and the rest go to the Lua
// handler with their buffer. The buffer is read before the choice, so it is consumed even where it
// is not used.
void ProtocolGame::parseExtendedOpcode(const InputMessagePtr& msg)
{
    const int opcode = msg->getU8();
    const std::string buffer = msg->getString();
    if(opcode == 0)
        setExtendedOpcodesEnabled(true);
    else if(opcode == 2)
        g_game.processPingBack();
    else
        callLuaField("onExtendedOpcode", opcode, buffer);
}

void ProtocolGame::parseIgnored19(const InputMessagePtr& msg)
{
    msg->getU8();
    msg->getU8();
}

void ProtocolGame::parseIgnored9D(const InputMessagePtr& msg)
{
    msg->getU32();
}

// A count byte, that many single bytes, and one more up to version 1096. With a count of 3 that
// makes 5 bytes on 1096 and 4 on 1097.
void ProtocolGame::parseIgnored9E(const InputMessagePtr& msg)
{
    const int count = msg->getU8();
    for(int i = 0; i < count; ++i)
        msg->getU8();
    if(g_game.getClientVersion() <= 1096)
        msg->getU8();
}

void ProtocolGame::parseIgnoredA8(const InputMessagePtr& msg)
{
    msg->getU8();
}

void ProtocolGame::parseIgnoredDF(const InputMessagePtr& msg)
{
    // Only a leading 1 is followed by the two 32-bit values, so the body is either 9 bytes or 1.
    if(msg->getU8() == 1) {
        msg->getU32();
        msg->getU32();
    }
}

void ProtocolGame::parseIgnoredE1(const InputMessagePtr& msg)
{
    msg->getU32();
    msg->getU8();
}

void ProtocolGame::parseIgnoredF2(const InputMessagePtr& msg)
{
    msg->getU8();
}

void ProtocolGame::parseIgnoredF3(const InputMessagePtr& msg)
{
    msg->getU16();
    msg->getString();
    msg->getU8();
}

// Each entry is 5 bytes after a two-byte count, so 4 entries make a body of 22 bytes.
void ProtocolGame::parseIgnoredF5(const InputMessagePtr& msg)
{
    const int count = msg->getU16();
    for(int i = 0; i < count; ++i) {
        msg->getU16();
        msg->getU8();
        msg->getU16();
    }
}
