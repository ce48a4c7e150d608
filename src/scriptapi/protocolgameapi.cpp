// Script API of the game protocol object: the ProtocolGame class.
#include "scriptapi/protocolgameapi.h"

#include "game/protocolgame.h"
#include "net/outputmessage.h"
#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/position.h"

void registerProtocolGameApi()
{
    bindClass<ProtocolGame, Protocol>({
        {"create", [] { return ProtocolGamePtr(new ProtocolGame); }},
        {"login", &ProtocolGame::login},
        {"sendExtendedOpcode", &ProtocolGame::sendExtendedOpcode},
        {"addPosition", &ProtocolGame::addPosition},
    });
}
