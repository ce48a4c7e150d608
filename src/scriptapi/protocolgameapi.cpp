// Script API of the game protocol object: the ProtocolGame class.
#include "scriptapi/protocolgameapi.h"

#include "game/protocolgame.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"
#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/creature.h"
#include "world/item.h"
#include "world/position.h"

// Places ProtocolGame under Protocol in the script class tree, with rows to make one, log in,
// send, and read or write single pieces of the game protocol such as positions, items and tiles.
void registerProtocolGameApi()
{
    // Parameter and result types come from the member pointers, so changing a ProtocolGame
    // signature changes what scripts must pass with no edit here.
    bindClass<ProtocolGame, Protocol>({
        {"create", [] { return ProtocolGamePtr(new ProtocolGame); }},
        {"login", &ProtocolGame::login},
        {"sendExtendedOpcode", &ProtocolGame::sendExtendedOpcode},
        {"addPosition", &ProtocolGame::addPosition},
        {"setMapDescription", &ProtocolGame::setMapDescription},
        {"setFloorDescription", &ProtocolGame::setFloorDescription},
        {"setTileDescription", &ProtocolGame::setTileDescription},
        {"getOutfit", &ProtocolGame::getOutfit},
        {"getThing", &ProtocolGame::getThing},
        {"getCreature", &ProtocolGame::getCreature},
        {"getItem", &ProtocolGame::getItem},
        {"getPosition", &ProtocolGame::getPosition},
    });
}
