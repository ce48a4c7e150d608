// Script API of the crypt helpers: the g_crypt table.
#include "scriptapi/cryptapi.h"

#include "core/crypt.h"
#include "scriptapi/bindingtable.h"

void registerCryptApi()
{
    bindSingleton<"g_crypt", g_crypt>({
        {"genUUID", &Crypt::genUUID},
        {"setMachineUUID", &Crypt::setMachineUUID},
        {"getMachineUUID", &Crypt::getMachineUUID},
        // Secrets that scripts seal can be opened on this machine only.
        {"encrypt", [](const std::string& text) { return g_crypt.encrypt(text, true); }},
        {"decrypt", [](const std::string& sealed) { return g_crypt.decrypt(sealed, true); }},
        {"sha1Encode", &Crypt::sha1Encode},
        {"md5Encode", &Crypt::md5Encode},
        // Keys come from the server's published modulus; the client makes none.
        {"rsaGenerateKey", [](const int&, const int&) {}},
        // The key setters return nothing to scripts.
        {"rsaSetPublicKey", [](const std::string& n, const std::string& e) { g_crypt.rsaSetPublicKey(n, e); }},
        {"rsaSetPrivateKey",
         [](const std::string& p, const std::string& q, const std::string& d) { g_crypt.rsaSetPrivateKey(p, q, d); }},
        {"rsaCheckKey", &Crypt::rsaCheckKey},
        {"rsaGetSize", &Crypt::rsaGetSize},
    });
}
