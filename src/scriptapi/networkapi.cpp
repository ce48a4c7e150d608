// Script API of the network layer: servers, connections, the framed and text protocols and the message buffers.
#include "scriptapi/networkapi.h"

#include <cstdint>

#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"
#include "net/protocol.h"
#include "net/protocolhttp.h"
#include "net/server.h"
#include "scriptapi/bindingtable.h"

// Protocol comes before the client's classes that stand on it.
void registerNetworkClasses()
{
    // Server is made through its own static create function, which takes the port, while the
    // protocols and messages below are built with new and a default constructor.
    bindClass<Server, LuaObject>({
        {"create", [](const int& port) { return Server::create(port); }},
        {"close", &Server::close},
        {"isOpen", &Server::isOpen},
        {"acceptNext", &Server::acceptNext},
    });
    // Connection has no create row; a script can ask a protocol for one through getConnection.
    bindClass<Connection, LuaObject>({
        // Scripts get the address as a signed number: iptostring takes it back as it is.
        {"getIp",
         [](const ConnectionPtr& connection) {
             // This row is a lambda that receives the pointer itself, so it must deal with an
             // empty one before using it below.
             if(!connection)
                 luabinder::throwNilObject();
             // Addresses in the upper half of the range come out negative: 4000000000 becomes
             // -294967296. Converting that to uint32_t, the type iptostring takes, gives
             // 4000000000 again, so no bit is lost. A script should not compare such numbers by
             // size.
             return static_cast<int32_t>(connection->getIp());
         }},
    });
    // Setting or generating an XTEA key and enabling the encryption are separate rows, and so is
    // enabling the checksum, so a script has to call each one it wants.
    bindClass<Protocol, LuaObject>({
        {"create", [] { return ProtocolPtr(new Protocol); }},
        {"connect", &Protocol::connect},
        {"disconnect", &Protocol::disconnect},
        {"isConnected", &Protocol::isConnected},
        {"isConnecting", &Protocol::isConnecting},
        {"getConnection", &Protocol::getConnection},
        {"setConnection", &Protocol::setConnection},
        {"send", &Protocol::send},
        {"recv", &Protocol::recv},
        {"setXteaKey", &Protocol::setXteaKey},
        {"getXteaKey", &Protocol::getXteaKey},
        {"generateXteaKey", &Protocol::generateXteaKey},
        {"enableXteaEncryption", &Protocol::enableXteaEncryption},
        {"enableChecksum", &Protocol::enableChecksum},
    });
    // ProtocolHttp stands on LuaObject and not on Protocol, so it inherits none of the rows above.
    // It has no isConnected or getConnection for scripts, and a row added to Protocol does not
    // appear here.
    bindClass<ProtocolHttp, LuaObject>({
        {"create", [] { return ProtocolHttpPtr(new ProtocolHttp); }},
        {"connect", &ProtocolHttp::connect},
        {"disconnect", &ProtocolHttp::disconnect},
        {"send", &ProtocolHttp::send},
        {"recv", &ProtocolHttp::recv},
    });
    // The number readers come in two sets, get and peek, each for 8, 16, 32 and 64 bits. getString
    // has no peek counterpart.
    bindClass<InputMessage, LuaObject>({
        {"create", [] { return InputMessagePtr(new InputMessage); }},
        {"setBuffer", &InputMessage::setBuffer},
        {"getBuffer", &InputMessage::getBuffer},
        {"skipBytes", &InputMessage::skipBytes},
        {"getU8", &InputMessage::getU8},
        {"getU16", &InputMessage::getU16},
        {"getU32", &InputMessage::getU32},
        {"getU64", &InputMessage::getU64},
        {"getString", &InputMessage::getString},
        {"peekU8", &InputMessage::peekU8},
        {"peekU16", &InputMessage::peekU16},
        {"peekU32", &InputMessage::peekU32},
        {"peekU64", &InputMessage::peekU64},
        {"decryptRsa", &InputMessage::decryptRsa},
        {"getReadSize", &InputMessage::getReadSize},
        {"getUnreadSize", &InputMessage::getUnreadSize},
        {"getMessageSize", &InputMessage::getMessageSize},
        {"eof", &InputMessage::eof},
    });
    // The add rows cover the same four widths and the string that InputMessage reads, so a field
    // written with addU16 is meant for getU16 on the other side. Unlike InputMessage, this class
    // has no setBuffer row: scripts fill it through the add rows, and can move the write position
    // and set the message size themselves.
    bindClass<OutputMessage, LuaObject>({
        {"create", [] { return OutputMessagePtr(new OutputMessage); }},
        {"getBuffer", &OutputMessage::getBuffer},
        {"reset", &OutputMessage::reset},
        {"addU8", &OutputMessage::addU8},
        {"addU16", &OutputMessage::addU16},
        {"addU32", &OutputMessage::addU32},
        {"addU64", &OutputMessage::addU64},
        {"addString", &OutputMessage::addString},
        {"addPaddingBytes", &OutputMessage::addPaddingBytes},
        {"encryptRsa", &OutputMessage::encryptRsa},
        {"getMessageSize", &OutputMessage::getMessageSize},
        {"setMessageSize", &OutputMessage::setMessageSize},
        {"getWritePos", &OutputMessage::getWritePos},
        {"setWritePos", &OutputMessage::setWritePos},
    });
}
