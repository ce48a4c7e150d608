// Fuzzes the server message loop: per input a login of g_game to a loopback acceptor at the version the first
// byte picks from a table, two features switched by the next two, and the rest parsed as one server message.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <boost/asio/ip/tcp.hpp>
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "core/crypt.h"
#include "core/eventdispatcher.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/gameapi.h"
#include "scriptapi/localplayerapi.h"
#include "scriptapi/networkapi.h"
#include "scriptapi/protocolgameapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "stdext/exception.h"
#include "world/map.h"
#include "world/thingtypemanager.h"

namespace {

using boost::asio::ip::tcp;

std::string decimal(const BIGNUM* number)
{
    char* text = BN_bn2dec(number);
    std::string out(text);
    OPENSSL_free(text);
    return out;
}

// A key of our own, so that the versions with an RSA block log in as they do against a server.
void makeKey()
{
    EVP_PKEY* key = EVP_RSA_gen(1024);
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    if(!key || !EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) ||
       !EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) || !g_crypt.rsaSetPublicKey(decimal(n), decimal(e)))
        std::abort();
    BN_free(n);
    BN_free(e);
    EVP_PKEY_free(key);
}

// Every version where the table of features changes, and those where a message's fields do.
const int kVersions[] = {740,  760,  770,  780,  790,  840,  841,  845,  850,  854,  860,  862,  870,  910,
                         940,  953,  960,  963,  980,  981,  984,  1000, 1035, 1036, 1038, 1050, 1053, 1054,
                         1055, 1057, 1058, 1061, 1071, 1072, 1074, 1080, 1092, 1093, 1094, 1096, 1097, 1098};

struct Target {
    Target() : acceptor(g_ioContext, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0))
    {
        // The bindings live as long as the Lua state, whose memory the leak checker does not look into.
        __lsan_disable();
        g_lua.init();
        registerNetworkClasses();
        registerGameApi();
        registerProtocolGameApi();
        // The records make creatures, whose setters reach their scripts.
        registerContainerAndThingApi();
        registerCreatureApi();
        registerItemClassesApi();
        registerCreatureSubclassesApi();
        registerLocalPlayerApi();
        // No data file: every type is the null one, which the client starts with.
        g_things.init();
        g_map.init();
        g_game.init();
        makeKey();
        __lsan_enable();
    }
    tcp::acceptor acceptor;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Target target;
    if(size < 3 || size - 3 > InputMessage::BUFFER_MAXSIZE - InputMessage::MAX_HEADER_SIZE)
        return 0;
    const int version = kVersions[data[0] % std::size(kVersions)];
    g_game.setClientVersion(version);
    g_game.setProtocolVersion(version);
    for(int i = 1; i <= 2; ++i) {
        const int feature = data[i] & 0x7F;
        if(feature <= 100)
            g_game.setFeature(static_cast<Qvc::GameFeature>(feature), data[i] & 0x80);
    }
    const uint16_t port = target.acceptor.local_endpoint().port();
    g_game.loginWorld("1", "pw", "World", "127.0.0.1", port, "Hero", "", "");
    const ProtocolGamePtr protocol = g_game.getProtocolGame();
    for(int i = 0; i < 1000 && protocol && !protocol->isConnected(); ++i)
        Connection::poll();
    tcp::socket server(g_ioContext);
    if(protocol && protocol->isConnected())
        target.acceptor.accept(server);

    InputMessagePtr message(new InputMessage);
    message->setBuffer(std::string(reinterpret_cast<const char*>(data + 3), size - 3));
    g_map.setCentralPosition(Position());
    g_map.resetAwareRange();
    if(protocol)
        protocol->parseMessage(message);
    // A centre the message set lies on the map, and the view keeps at least one tile.
    const Position& centre = g_map.getCentralPosition();
    const AwareRange& range = g_map.getAwareRange();
    if((centre.isValid() && !centre.isMapPosition()) || range.width() < 1 || range.height() < 1)
        std::abort();
    g_dispatcher.poll();
    g_game.cancelLogin();
    Connection::poll();
    g_map.clean();
    // The game end's disappearances hold their creatures until they run.
    g_dispatcher.poll();
    return 0;
}
