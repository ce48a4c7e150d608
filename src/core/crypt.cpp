// UUIDs, sealed secrets (AES-256-GCM), digests, Base64 and raw RSA through OpenSSL.
#include "core/crypt.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The login block needs raw RSA on a key set from decimal parts, which the RSA key object gives directly.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "core/logger.h"
#include "core/resourcemanager.h"
#include "os/platform.h"
#include "stdext/format.h"
#include "stdext/math.h"

namespace {

// Sealed bytes are laid out as nonce, ciphertext, tag. Twelve bytes is the default nonce length of
// GCM, so neither encrypt nor decrypt sets a length on the cipher.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// A character's index is its 6-bit value; base64Value is the inverse and must change along with
// it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives 0 for 'A', 26 for 'a', 52 for '0', and -1 for anything outside the alphabet, "=" included,
// which is what ends decoding.
int base64Value(unsigned char c)
{
    if(c >= 'A' && c <= 'Z')
        return c - 'A';
    if(c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if(c >= '0' && c <= '9')
        return c - '0' + 52;
    if(c == '+')
        return 62;
    if(c == '/')
        return 63;
    return -1;
}

// Sets the version nibble and the RFC 4122 variant bits.
void stampUuid(Crypt::Uuid& uuid, uint8_t version)
{
    // The low nibble stays: with version 4, 0xAB becomes 0x4B.
    uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0f) | (version << 4));
    // The top two bits become 10 and the low six stay: 0xFF becomes 0xBF.
    uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3f) | 0x80);
}

// A version-4 UUID; false when the system gives no random bytes.
bool randomUuid(Crypt::Uuid& uuid)
{
    if(!stdext::os_random_bytes(uuid.data(), uuid.size()))
        return false;
    stampUuid(uuid, 4);
    return true;
}

// The digest as hex text, high nibble first; empty when OpenSSL cannot compute it, which no real
// digest is.
std::string hexDigest(const EVP_MD* md, const std::string& text, bool upperCase)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if(!EVP_Digest(text.data(), text.size(), digest, &size, md, nullptr))
        return std::string();
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    // Two digits for each byte: 40 characters for SHA-1, 32 for MD5.
    std::string hex(size * 2, '\0');
    for(unsigned int i = 0; i < size; ++i) {
        hex[i * 2] = digits[digest[i] >> 4];
        hex[i * 2 + 1] = digits[digest[i] & 0x0f];
    }
    return hex;
}

using Key = std::array<unsigned char, 32>;

// Reads errno at the moment of the call, so it has to come before any other call that may change
// it.
std::string errnoText()
{
    return std::strerror(errno);
}

// The key's directory, made when missing: the user's own, not a link, closed to others.
int openKeyDir(const std::string& dir, std::string& reason)
{
    // Makes one level only, so the parent must exist. A directory already there is fine at this
    // point, as owner and mode are checked below.
    if(::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        reason = "cannot make its directory: " + errnoText();
        return -1;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if(fd < 0) {
        // Saved because the lstat below may overwrite errno.
        const int error = errno;
        // The open says "not a directory" for a link too; tell them apart.
        struct stat st;
        if(::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            reason = "its directory is a symbolic link";
        else if(error == ENOTDIR)
            reason = "its directory is not a directory";
        else
            reason = "cannot open its directory: " + std::string(std::strerror(error));
        return -1;
    }
    // Checked through the open descriptor, not the path, so the directory examined is the one the
    // key is then opened in.
    struct stat st;
    if(fstat(fd, &st) != 0 || st.st_uid != geteuid())
        reason = "its directory is not owned by the user";
    else if((st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0)
        reason = "cannot make its directory private: " + errnoText();
    else
        return fd;
    ::close(fd);
    // Each refusal above ends here with its reason set; on success the caller owns the descriptor
    // and closes it.
    return -1;
}

// False with errno ENOENT and no reason when there is no key yet. Never blocks: a FIFO or a
// device put in the key's place is refused after a non-blocking open.
bool readKey(int dirFd, const char* name, Key& key, std::string& reason)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if(fd < 0) {
        const int error = errno;
        // A missing key leaves the reason empty, as it is no failure yet: loadKey goes on to
        // create one.
        if(error != ENOENT)
            reason = error == ELOOP ? "it is a symbolic link" : errnoText();
        // Put back because building the reason text may have changed errno, and the caller tests
        // it.
        errno = error;
        return false;
    }
    struct stat st;
    // The tests run in order and the first that fails gives the reason. Wider permissions are
    // narrowed to 0600 rather than refused, and the size must be exactly the key's 32 bytes, so a
    // longer file is no key either.
    bool ok = false;
    if(fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        reason = "it is not a regular file";
    else if(st.st_uid != geteuid())
        reason = "it is not owned by the user";
    else if((st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0)
        reason = "cannot make it private: " + errnoText();
    else if(st.st_size != static_cast<off_t>(key.size()) ||
            ::read(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()))
        reason = "it does not hold a key";
    else
        ok = true;
    ::close(fd);
    // A leftover ENOENT would make loadKey take a refused file for a missing one and try to create
    // a key.
    errno = 0;
    return ok;
}

// The key appears whole or not at all: it is written under a private name and then
// linked into place, so a concurrent first use either wins or reads the winner's key.
bool createKey(int dirFd, const char* name, Key& key, std::string& reason)
{
    if(!stdext::os_random_bytes(key.data(), key.size())) {
        reason = "no random bytes";
        return false;
    }
    // The process id keeps processes apart: process 1234 writes "crypt.key.1234.new". It lies in
    // the same directory, as a hard link cannot cross file systems.
    const std::string temp = std::string(name) + "." + std::to_string(getpid()) + ".new";
    const int fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if(fd < 0) {
        reason = "cannot create it: " + errnoText();
        return false;
    }
    // Written in full and synced before the link, so the final name never leads to a partial key.
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    // The close stands first in the condition so that it also runs after a failed write.
    ok = ::close(fd) == 0 && ok;
    if(!ok) {
        reason = "cannot write it: " + errnoText();
    } else if(::linkat(dirFd, temp.c_str(), dirFd, name, 0) != 0) {
        // linkat does not replace an existing file. When another process was first, its key is
        // read over the one drawn here, so both seal with the same key.
        if(errno == EEXIST) {
            ok = readKey(dirFd, name, key, reason);
        } else {
            reason = "cannot create it: " + errnoText();
            ok = false;
        }
    }
    ::unlinkat(dirFd, temp.c_str(), 0);
    // The private name is removed in every case; after a successful link the key lives on under
    // its final name.
    return ok;
}

// Only a text that is wholly a decimal number: the leading digits of "3233 junk" are no key.
BIGNUM* parseDecimal(const std::string& text)
{
    BIGNUM* bn = nullptr;
    // BN_dec2bn returns how many characters it used: 4 of the 9 in "3233 junk", so the sizes
    // differ. Empty text needs its own test, because there 0 equals 0.
    if(BN_dec2bn(&bn, text.c_str()) != static_cast<int>(text.size()) || text.empty()) {
        // A partly parsed text can leave a number allocated; BN_free accepts null.
        BN_free(bn);
        return nullptr;
    }
    // The caller owns the number until an RSA key takes it over.
    return bn;
}

} // namespace

// The RSA object starts without a key; the two setters fill it, the public part first.
Crypt::Crypt() : m_rsa(RSA_new()) {}

Crypt::~Crypt()
{
    RSA_free(m_rsa);
    // Overwritten so that the key does not linger in freed memory; OpenSSL's cleanse is not
    // optimized away as a plain memset could be.
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

// Empty when the system gives no random bytes.
std::string Crypt::genUUID()
{
    Uuid uuid;
    if(!randomUuid(uuid))
        return std::string();
    return uuidToString(uuid);
}

std::string Crypt::uuidToString(const Uuid& uuid)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // 32 hex digits and 4 hyphens.
    text.reserve(36);
    for(std::size_t i = 0; i < uuid.size(); ++i) {
        // Hyphens before these bytes give the usual groups of 8, 4, 4, 4 and 12 digits.
        if(i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[uuid[i] >> 4];
        text += digits[uuid[i] & 0x0f];
    }
    return text;
}

// A version-5 UUID: the same namespace and name give the same result in every run. bindingTag
// depends on that, since decrypt has to rebuild the tag that encrypt used.
Crypt::Uuid Crypt::nameUUID(const Uuid& ns, std::string_view name)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    EVP_DigestUpdate(ctx, ns.data(), ns.size());
    EVP_DigestUpdate(ctx, name.data(), name.size());
    EVP_DigestFinal_ex(ctx, digest, &size);
    EVP_MD_CTX_free(ctx);
    Uuid uuid;
    // SHA-1 gives 20 bytes, of which the first 16 are kept.
    std::memcpy(uuid.data(), digest, uuid.size());
    stampUuid(uuid, 5);
    return uuid;
}

bool Crypt::setMachineUUID(const std::string& sealed)
{
    if(sealed.empty())
        return false;
    // Opened without the machine UUID in the binding, as that is the very value being restored.
    // getMachineUUID seals it the same way.
    const std::string bytes = decrypt(sealed, false);
    // A failed decrypt gives an empty string, so it is refused here too and the present UUID
    // stays.
    if(bytes.size() != m_machineUuid.size())
        return false;
    // The cached sealed text is dropped only when the UUID really changes; sealing again would
    // give a different text for the same UUID, because of the fresh nonce.
    if(std::memcmp(m_machineUuid.data(), bytes.data(), m_machineUuid.size()) != 0) {
        std::memcpy(m_machineUuid.data(), bytes.data(), m_machineUuid.size());
        m_sealedMachineUuid.clear();
    }
    return true;
}

// Sealed once per UUID: scripts compare what they stored with what they read again.
std::string Crypt::getMachineUUID()
{
    // All zeros counts as not set yet, so a random UUID is drawn on first use.
    if(m_machineUuid == Uuid{} && !randomUuid(m_machineUuid))
        return std::string();
    // A failed encrypt leaves this empty, so the next call tries again.
    if(m_sealedMachineUuid.empty())
        m_sealedMachineUuid =
            encrypt(std::string(reinterpret_cast<const char*>(m_machineUuid.data()), m_machineUuid.size()), false);
    return m_sealedMachineUuid;
}

// The name is part of both the key file's path and the binding, so the loaded key and the sealed
// UUID no longer fit.
void Crypt::setCompactName(const std::string& compactName)
{
    m_compactName = compactName;
    forgetKey();
}

void Crypt::setKeyFile(const std::string& path)
{
    m_keyFile = path;
    forgetKey();
}

// The next encrypt or decrypt loads the key again. The machine UUID itself stays; just its sealed
// text, made with the old key, goes.
void Crypt::forgetKey()
{
    m_keyLoaded = false;
    OPENSSL_cleanse(m_key.data(), m_key.size());
    m_sealedMachineUuid.clear();
}

// Each application keeps its key in its own folder of the user directory.
std::string Crypt::getKeyFile()
{
    if(!m_keyFile.empty())
        return m_keyFile;
    const std::string dir = g_resources.getUserDir();
    if(dir.empty() || m_compactName.empty())
        return std::string();
    // With the name "app", both "/data/u" and "/data/u/" give "/data/u/.app/crypt.key".
    return dir + (dir.back() == '/' ? "." : "/.") + m_compactName + "/crypt.key";
}

bool Crypt::loadKey()
{
    if(m_keyLoaded)
        return true;
    const std::string path = getKeyFile();
    // No path means the names are not set up yet; that is not logged, unlike a key file that
    // cannot be used.
    if(path.empty())
        return false;
    const std::filesystem::path file(path);
    const std::string dir = file.parent_path().string();
    const std::string name = file.filename().string();
    std::string reason;
    if(dir.empty() || name.empty()) {
        reason = "no directory";
    } else if(const int dirFd = openKeyDir(dir, reason); dirFd >= 0) {
        // Creation is tried only when the read found no file. A key that is there but refused is
        // never replaced, since texts sealed with it could then not be opened.
        m_keyLoaded = readKey(dirFd, name.c_str(), m_key, reason) ||
                      (errno == ENOENT && createKey(dirFd, name.c_str(), m_key, reason));
        ::close(dirFd);
    }
    if(!m_keyLoaded)
        g_logger.error(stdext::format("Unable to use the crypt key file '%s': %s", path, reason));
    // A failure is not remembered: the next call goes through the file again.
    return m_keyLoaded;
}

// Sealed texts are tied to the application, this installation's facts, and to the machine UUID
// when asked, through the authenticated data: opened anywhere else they fail.
Crypt::Uuid Crypt::bindingTag(bool useMachineUuid)
{
    // Put together once and kept for later calls.
    if(m_platformFacts.empty())
        m_platformFacts = g_platform.getCPUName() + g_platform.getOSName();
    // The zero UUID stands in as namespace when the machine is left out, so texts sealed with and
    // without it do not open as each other. A change in any of these parts makes older sealed
    // texts fail.
    return nameUUID(useMachineUuid ? m_machineUuid : Uuid{},
                    m_compactName + m_platformFacts + g_resources.getUserDir());
}

// Base64 of the sealed bytes, or an empty string on any failure. decrypt must be called with the
// same useMachineUuid.
std::string Crypt::encrypt(const std::string& text, bool useMachineUuid)
{
    if(!loadKey())
        return std::string();
    const Uuid tag = bindingTag(useMachineUuid);
    // GCM ciphertext is as long as its text: 5 bytes seal to 12 + 5 + 16 = 33, which is 44
    // characters of Base64.
    std::string sealed(kNonceSize + text.size() + kTagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh nonce for each text: GCM loses its protection when one is used twice with the same
    // key. It goes in front, where decrypt finds it.
    if(!stdext::os_random_bytes(out, kNonceSize))
        return std::string();

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The first update has no output buffer, which marks its input as authenticated data: covered
    // by the tag but not stored. The tag can be fetched only after the final step.
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, m_key.data(), out) == 1 &&
              EVP_EncryptUpdate(ctx, nullptr, &len, tag.data(), static_cast<int>(tag.size())) == 1 &&
              EVP_EncryptUpdate(ctx, out + kNonceSize, &len, reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, out + kNonceSize + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, out + kNonceSize + text.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if(!ok)
        return std::string();
    return encodeBase64(sealed);
}

std::string Crypt::decrypt(const std::string& text, bool useMachineUuid)
{
    const std::string sealed = decodeBase64(text);
    // The nonce and the tag alone make 28 bytes, the size of a sealed empty text; anything shorter
    // was not sealed here. An empty result means either a failure or an empty text.
    if(sealed.size() < kNonceSize + kTagSize || !loadKey())
        return std::string();
    const Uuid tag = bindingTag(useMachineUuid);
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    const std::size_t size = sealed.size() - kNonceSize - kTagSize;
    std::string plain(size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // Mirrors encrypt: the binding goes in before the ciphertext. The expected tag must be set
    // before the final step, which compares it and fails on any difference in key, binding or
    // bytes.
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, m_key.data(), in) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, tag.data(), static_cast<int>(tag.size())) == 1 &&
              EVP_DecryptUpdate(ctx, out, &len, in + kNonceSize, static_cast<int>(size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize,
                                  const_cast<unsigned char*>(in + kNonceSize + size)) == 1 &&
              EVP_DecryptFinal_ex(ctx, out + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if(!ok) {
        // The updates have already written output before the tag was checked; it is wiped, not
        // returned.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::string();
    }
    return plain;
}

std::string Crypt::sha1Encode(const std::string& text, bool upperCase)
{
    return hexDigest(EVP_sha1(), text, upperCase);
}

std::string Crypt::md5Encode(const std::string& text, bool upperCase)
{
    return hexDigest(EVP_md5(), text, upperCase);
}

std::string Crypt::encodeBase64(std::string_view data)
{
    std::string text;
    // Groups of three are rounded up: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
    text.reserve((data.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t i = 0;
    for(; i + 3 <= data.size(); i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22,
        // 5, 46 and so "TWFu".
        const uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += kAlphabet[v & 63];
    }
    const std::size_t rest = data.size() - i;
    if(rest > 0) {
        // One or two bytes are left, with zero bits filling the gap: "M" gives "TQ==" and "Ma"
        // gives "TWE=".
        const uint32_t v = (p[i] << 16) | (rest == 2 ? p[i + 1] << 8 : 0);
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

// Reading stops at the end, at the first "=" or at the first character outside the alphabet.
std::string Crypt::decodeBase64(std::string_view text)
{
    std::string data;
    data.reserve(text.size() / 4 * 3 + 2);
    uint32_t v = 0;
    int count = 0;
    for(const char c : text) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        const int value = base64Value(static_cast<unsigned char>(c));
        if(value < 0)
            break;
        v = (v << 6) | static_cast<uint32_t>(value);
        if(++count == 4) {
            data += static_cast<char>(v >> 16);
            data += static_cast<char>((v >> 8) & 0xff);
            data += static_cast<char>(v & 0xff);
            v = 0;
            count = 0;
        }
    }
    // Two characters carry 12 bits, of which the low 4 are filler: "TQ" is 1232, and 1232 >> 4 is
    // 77, "M". A single leftover character holds just 6 bits, less than a byte, and is dropped.
    if(count == 2) {
        data += static_cast<char>(v >> 4);
    } else if(count == 3) {
        // Three characters carry 18 bits, the low 2 filler: "TWE" is 79236, giving 77 and 97,
        // "Ma".
        data += static_cast<char>(v >> 10);
        data += static_cast<char>((v >> 2) & 0xff);
    }
    return data;
}

bool Crypt::rsaSetPublicKey(const std::string& n, const std::string& e)
{
    BIGNUM* bn = parseDecimal(n);
    BIGNUM* be = parseDecimal(e);
    // On success the key owns both numbers, so they are freed only when something failed.
    if(bn && be && RSA_set0_key(m_rsa, bn, be, nullptr) == 1)
        return true;
    BN_free(bn);
    BN_free(be);
    return false;
}

bool Crypt::rsaSetPrivateKey(const std::string& p, const std::string& q, const std::string& d)
{
    // All three are parsed before the key is touched. Call this after rsaSetPublicKey, whose
    // modulus and exponent it builds on.
    BIGNUM* bp = parseDecimal(p);
    BIGNUM* bq = parseDecimal(q);
    BIGNUM* bd = parseDecimal(d);
    // One part that is no number refuses the whole key, rather than half of it.
    if(!bp || !bq || !bd) {
        BN_free(bp);
        BN_free(bq);
        BN_free(bd);
        return false;
    }
    // d is refused until the modulus and the public exponent are set.
    if(RSA_set0_key(m_rsa, nullptr, nullptr, bd) != 1)
        BN_free(bd);
    // As with the public part, the key owns the factors once this succeeds.
    if(RSA_set0_factors(m_rsa, bp, bq) == 1)
        return true;
    BN_free(bp);
    BN_free(bq);
    return false;
}

// Needs the private parts as well, so it comes after both setters; a public key alone does not
// pass.
bool Crypt::rsaCheckKey()
{
    // Only 1 is a pass: -1 reports an error during the check.
    if(RSA_check_key(m_rsa) == 1)
        return true;
    ERR_load_crypto_strings();
    char text[256];
    // Takes the earliest error from OpenSSL's queue, cut to fit the buffer.
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    g_logger.error(stdext::format("RSA check failed - %s", text));
    return false;
}

int Crypt::rsaGetSize()
{
    // An empty key has no size.
    if(!RSA_get0_n(m_rsa))
        return 0;
    return RSA_size(m_rsa);
}

bool Crypt::rsaEncrypt(unsigned char* msg, int size)
{
    // Without padding, the block must be exactly as long as the modulus: 128 bytes for 1024 bits.
    // An unset key has size 0, which the first test already excludes.
    if(size <= 0 || size != rsaGetSize())
        return false;
    std::vector<unsigned char> out(static_cast<std::size_t>(size));
    // The block is read as one big number and must be below the modulus, or OpenSSL refuses it.
    // The separate buffer leaves msg unchanged on failure.
    if(RSA_public_encrypt(size, msg, out.data(), m_rsa, RSA_NO_PADDING) != size)
        return false;
    std::memcpy(msg, out.data(), out.size());
    return true;
}

bool Crypt::rsaDecrypt(unsigned char* msg, int size)
{
    // The private exponent is asked for too, as a public key alone already has a size.
    if(size <= 0 || size != rsaGetSize() || !RSA_get0_d(m_rsa))
        return false;
    std::vector<unsigned char> out(static_cast<std::size_t>(size));
    if(RSA_private_decrypt(size, msg, out.data(), m_rsa, RSA_NO_PADDING) != size)
        return false;
    std::memcpy(msg, out.data(), out.size());
    // The decrypted copy is wiped, so the plain block remains only in the caller's buffer.
    OPENSSL_cleanse(out.data(), out.size());
    return true;
}
