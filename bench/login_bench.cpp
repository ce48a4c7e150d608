// Building and sealing the login packet at 1098, beside the same fields in a plain buffer and one raw RSA call.
#include <benchmark/benchmark.h>

// The baseline is the raw RSA call the engine makes, on the same kind of key object.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/rsa.h>
#include <sys/random.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "benchlua.h"
#include "core/crypt.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "scriptapi/networkapi.h"
#include "scriptapi/protocolgameapi.h"

namespace {

// A 1024-bit modulus (two 512-bit primes' product) with e 65537, set as decimal text as scripts do.
struct Key {
    RSA* rsa = nullptr;
    std::string n;
    Key()
    {
        rsa = RSA_new();
        BIGNUM* e = BN_new();
        BN_set_word(e, 65537);
        RSA_generate_key_ex(rsa, 1024, e, nullptr);
        BN_free(e);
        char* text = BN_bn2dec(RSA_get0_n(rsa));
        n = text;
        OPENSSL_free(text);
    }
};

const Key& key()
{
    static const Key k;
    return k;
}

void useVersion1098()
{
    g_game.setClientVersion(1098);
    g_game.setProtocolVersion(1098);
    g_crypt.rsaSetPublicKey(key().n, "65537");
}

// Each packet leaves as on a new connection: unencrypted, as the connect handler has it.
class FreshLogin : public ProtocolGame {
public:
    void loginAgain()
    {
        disableXteaEncryption();
        sendLoginPacket(0x11223344, 0x55);
    }
};

void BM_LoginPacket_Ours(benchmark::State& state)
{
    // The packet asks the object's script field for extended data: the engine's state with the class.
    benchLuaUp();
    registerNetworkClasses();
    registerProtocolGameApi();
    declareLuaClass<FreshLogin, ProtocolGame>();
    useVersion1098();
    {
        stdext::shared_object_ptr<FreshLogin> protocol(new FreshLogin);
        // Without a connection the login keeps its credentials, so the same object builds it again.
        protocol->login("acc", "secret", "127.0.0.1", 7171, "Hero", "", "SessKey42");
        protocol->disconnect();
        for(auto _ : state)
            protocol->loginAgain();
    }
}
BENCHMARK(BM_LoginPacket_Ours);

void putString(uint8_t*& at, const std::string& text)
{
    const uint16_t length = static_cast<uint16_t>(text.size());
    std::memcpy(at, &length, 2);
    std::memcpy(at + 2, text.data(), text.size());
    at += 2 + text.size();
}

void BM_LoginPacket_Raw(benchmark::State& state)
{
    RSA* rsa = key().rsa;
    const std::size_t size = static_cast<std::size_t>(RSA_size(rsa));
    const std::string session = "SessKey42", name = "Hero";
    uint8_t packet[256];
    uint8_t sealed[256];
    for(auto _ : state) {
        uint8_t* at = packet;
        const uint8_t head[] = {0x0A, 0x0B, 0x00, 0x4A, 0x04, 0x4A, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
        std::memcpy(at, head, sizeof(head));
        at += sizeof(head);
        uint8_t* block = at;
        *at++ = 0;
        if(getrandom(at, 16, 0) != 16)
            state.SkipWithError("no random key");
        at += 16;
        *at++ = 0;
        putString(at, session);
        putString(at, name);
        const uint8_t challenge[] = {0x44, 0x33, 0x22, 0x11, 0x55};
        std::memcpy(at, challenge, sizeof(challenge));
        at += sizeof(challenge);
        std::memset(at, 0, size - static_cast<std::size_t>(at - block));
        if(RSA_public_encrypt(static_cast<int>(size), block, sealed, rsa, RSA_NO_PADDING) != static_cast<int>(size))
            state.SkipWithError("rsa");
        benchmark::DoNotOptimize(sealed);
    }
}
BENCHMARK(BM_LoginPacket_Raw);

} // namespace
