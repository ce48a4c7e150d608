// The game protocol's read loop: opcode after opcode until the message is exhausted, the script hook, one guard.
#include <exception>

#include "core/logger.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "net/inputmessage.h"
#include "stdext/exception.h"
#include "stdext/format.h"

const ProtocolGame::OpcodeTable& ProtocolGame::opcodeTable()
{
    // One line per topic; a topic's rows live in its own file.
    static const OpcodeTable table = [] {
        OpcodeTable rows{};
        // login and session
        addSessionParsers(rows);
        // map and world objects
        addMapParsers(rows);
        // creatures
        addCreatureParsers(rows);
        // local player
        // talk, channels and text messages
        // containers, inventory and trade
        // store
        // dialogs, lists and windows
        return rows;
    }();
    return table;
}

void ProtocolGame::parseMessage(const InputMessagePtr& msg)
{
    // Scripts and handlers called from here may drop the last other reference to either.
    const ProtocolGamePtr self(this);
    const InputMessagePtr message = msg;
    const bool connected = isConnected();
    int opcode = -1;
    int prevOpcode = -1;
    try {
        while(!message->eof()) {
            opcode = message->getU8();
            if(!m_gameInitialized && opcode > 0x32 && !g_game.getFeature(Qvc::GamePendingLogin)) {
                m_gameInitialized = true;
                g_game.processGameStart();
            }
            const uint32_t afterOpcode = message->getReadPos();
            if(callLuaField<bool>("onOpcode", opcode, message)) {
                // A script that went back would read the same bytes again and again.
                if(message->getReadPos() < afterOpcode)
                    throw stdext::exception("onOpcode moved the read position back");
            } else {
                message->setReadPos(afterOpcode);
                parseOpcode(opcode, message);
                prevOpcode = opcode;
            }
            // What is left was meant for the connection that is gone.
            if(connected && !isConnected())
                return;
        }
    } catch(const std::exception& e) {
        // The rest of the message is dropped; the connection stays.
        g_logger.error(stdext::format(
            "ProtocolGame parse message exception (%d bytes unread, last opcode is %d, prev opcode is %d): %s",
            message->getUnreadSize(), opcode, prevOpcode, e.what()));
    }
}

void ProtocolGame::parseOpcode(int opcode, const InputMessagePtr& msg)
{
    const Parser parser = opcodeTable()[static_cast<uint8_t>(opcode)];
    if(!parser)
        throw stdext::exception(stdext::format("unhandled opcode %d", opcode));
    (this->*parser)(msg);
}
