// Script API of the game protocol object: the ProtocolGame class.
#include "scriptapi/protocolgameapi.h"

#include "game/protocolgame.h"
#include "scriptapi/bindingtable.h"

void registerProtocolGameApi()
{
    bindClass<ProtocolGame, Protocol>({
        {"create", [] { return ProtocolGamePtr(new ProtocolGame); }},
        {"login", &ProtocolGame::login},
    });
}
