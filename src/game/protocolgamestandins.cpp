// Stand-ins for the seven requests the session sends, until the client requests replace them.
#include "game/protocolgame.h"
#include "net/outputmessage.h"
#include "world/gamefeatures.h"
namespace {
// Sends messages made of given bytes through ProtocolGame::send, with the opcode first. The ping
// goes through Protocol::send instead, and the fight modes add a field that depends on a feature.
// The debug report and the extended opcode have empty bodies, so calling them sends nothing.
void one(ProtocolGame* p, std::initializer_list<int> bytes)
{
    OutputMessagePtr m(new OutputMessage);
    for(int b : bytes)
        m->addU8(b);
    p->send(m);
}
} // namespace
void ProtocolGame::sendLogout()
{
    one(this, {0x14});
}
void ProtocolGame::sendPing()
{
    OutputMessagePtr m(new OutputMessage);
    m->addU8(0x1D);
    Protocol::send(m);
}
void ProtocolGame::sendPingBack()
{
    one(this, {0x1E});
}
void ProtocolGame::sendEnterGame()
{
    one(this, {0x0F});
}
void ProtocolGame::sendChangeFightModes(int a, int b, bool c, int d)
{
    OutputMessagePtr m(new OutputMessage);
    m->addU8(0xA0);
    m->addU8(a);
    m->addU8(b);
    m->addU8(c);
    // The fourth value is written only with this feature; otherwise the message ends after the
    // third.
    if(g_features.getFeature(Qvc::GamePvpMode))
        m->addU8(d);
    send(m);
}
void ProtocolGame::sendDebugReport(const std::string&, const std::string&, const std::string&, const std::string&) {}
void ProtocolGame::sendExtendedOpcode(uint8_t, const std::string&) {}
