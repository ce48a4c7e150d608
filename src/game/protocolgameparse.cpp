// The game protocol's read loop: opcode after opcode until the message is exhausted, the script hook, one guard.
#include <exception>
#include <string>
#include <typeinfo>

#include "core/logger.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "stdext/exception.h"
#include "stdext/format.h"

namespace {

// A hook that the object's class holds rather than the object itself.
bool classHasOpcodeHook(const ProtocolGame& protocol)
{
    // The name is made once per class, not once per message.
    static const std::type_info* type = nullptr;
    static std::string name;
    if(type != &typeid(protocol)) {
        type = &typeid(protocol);
        name = protocol.getClassName();
    }
    g_lua.getGlobalField(name, "onOpcode");
    const bool found = !g_lua.isNil();
    g_lua.pop();
    return found;
}

} // namespace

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
        addPlayerParsers(rows);
        // talk, channels and text messages
        addTalkParsers(rows);
        // containers, inventory and trade
        addItemsParsers(rows);
        // store
        addStoreParsers(rows);
        // dialogs, lists and windows
        addDialogParsers(rows);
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
    // Most protocols have no hook, and the call that finds none costs more than the opcode's parser:
    // the class is asked once per message, the object's own fields before every opcode once it has any
    // (a handler may give it one in the middle of the message).
    const bool classHook = classHasOpcodeHook(*this);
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
            if((classHook || hasFieldsTable()) && callLuaField<bool>("onOpcode", opcode, message)) {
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
