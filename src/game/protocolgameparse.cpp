// The game protocol's read loop: opcode after opcode until the message is exhausted, one guard around all.
#include <exception>

#include "core/logger.h"
#include "game/protocolgame.h"
#include "net/inputmessage.h"
#include "stdext/exception.h"
#include "stdext/format.h"

void ProtocolGame::parseMessage(const InputMessagePtr& msg)
{
    int opcode = -1;
    int prevOpcode = -1;
    try {
        while(!msg->eof()) {
            opcode = msg->getU8();
            parseOpcode(opcode, msg);
            prevOpcode = opcode;
        }
    } catch(const std::exception& e) {
        // The rest of the message is dropped; the connection stays.
        g_logger.error(stdext::format(
            "ProtocolGame parse message exception (%d bytes unread, last opcode is %d, prev opcode is %d): %s",
            msg->getUnreadSize(), opcode, prevOpcode, e.what()));
    }
}

void ProtocolGame::parseOpcode(int opcode, const InputMessagePtr&)
{
    // No opcode has a parser yet.
    throw stdext::exception(stdext::format("unhandled opcode %d", opcode));
}
