// Cryptographic helpers: UUIDs, sealed secrets, digests, Base64 and the login's raw RSA key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct rsa_st;

class Crypt {
public:
    using Uuid = std::array<uint8_t, 16>;

    Crypt();
    ~Crypt();
    Crypt(const Crypt&) = delete;
    Crypt& operator=(const Crypt&) = delete;

    std::string genUUID();
    bool setMachineUUID(const std::string& sealed);
    std::string getMachineUUID();

    // AES-256-GCM with the installation's key, bound to the machine UUID when asked;
    // the result is Base64 text. decrypt gives an empty text for anything it cannot open.
    std::string encrypt(const std::string& text, bool useMachineUuid);
    std::string decrypt(const std::string& sealed, bool useMachineUuid);
    // The application's compact name binds the sealed texts and names the key's folder.
    void setCompactName(const std::string& compactName);
    // Where the installation's key lives, by default ".<compact name>/crypt.key" in the user
    // directory; created with mode 0600 in a directory of mode 0700 on first use.
    void setKeyFile(const std::string& path);
    std::string getKeyFile();

    std::string sha1Encode(const std::string& text, bool upperCase);
    std::string md5Encode(const std::string& text, bool upperCase);
    std::string encodeBase64(std::string_view data);
    std::string decodeBase64(std::string_view text);

    // Name-based UUID of version 5 (SHA-1 over the namespace and the name).
    static Uuid nameUUID(const Uuid& ns, std::string_view name);
    static std::string uuidToString(const Uuid& uuid);

    bool rsaSetPublicKey(const std::string& n, const std::string& e);
    bool rsaSetPrivateKey(const std::string& p, const std::string& q, const std::string& d);
    bool rsaCheckKey();
    int rsaGetSize();
    // Raw RSA without padding, in place, on blocks of exactly rsaGetSize bytes.
    bool rsaEncrypt(unsigned char* msg, int size);
    bool rsaDecrypt(unsigned char* msg, int size);

private:
    bool loadKey();
    void forgetKey();
    Uuid bindingTag(bool useMachineUuid);

    Uuid m_machineUuid{};
    std::string m_sealedMachineUuid;
    rsa_st* m_rsa;
    std::string m_compactName;
    std::string m_keyFile;
    std::array<unsigned char, 32> m_key{};
    bool m_keyLoaded = false;
    std::string m_platformFacts;
};

extern Crypt g_crypt;
