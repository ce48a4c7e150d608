// Crypt helpers against Python's hashlib, base64 and uuid, pow(m, e, n), and the sealed-secret rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/crypt.h"
#include "core/resourcemanager.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

std::string toHex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The loop variable is unsigned because a plain char such as 0xff may be negative and would
    // then index before the table.
    for(unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Each text as one shell argument of hex digits; '' stands for the empty text.
std::vector<std::string> hexArgs(const std::vector<std::string>& texts)
{
    std::vector<std::string> args;
    // Without the quotes an empty text would vanish from the command line and the answers would no
    // longer match their inputs. Hex digits need no quoting.
    for(const std::string& text : texts)
        args.push_back(text.empty() ? "''" : toHex(text));
    return args;
}

// Runs a Python program with its arguments and returns what it printed.
std::string python(const std::string& program, const std::vector<std::string>& args)
{
    // The process id keeps test processes that run side by side from overwriting each other's
    // program.
    const auto path = std::filesystem::temp_directory_path() / ("qv-crypt-" + std::to_string(getpid()) + ".py");
    // The stream is a temporary that closes at the end of this statement, so the program is
    // complete on disk before Python starts.
    std::ofstream(path) << program;
    std::string command = "python3 " + path.string();
    for(const std::string& arg : args)
        command += " " + arg;
    std::string out;
    if(FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        // Closing the pipe waits for Python and gives its exit status, so a program that failed is
        // reported with its command.
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    std::filesystem::remove(path);
    return out;
}

// Only text closed by a line end counts, so the last line end printed by Python adds no empty
// entry: "a\nb\n" gives two lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for(std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

// The newest log message, or the empty text if nothing has been logged.
std::string lastLogged()
{
    const std::vector<qvtest::LoggedLine> history = qvtest::logHistory();
    return history.empty() ? std::string() : history.back().message;
}

// One matching RSA key as decimal texts, for tests only. The modulus fills 128 bytes; kN and kE
// are the public half, kP, kQ and kD the private half.
const char* const kN =
    "122603184947856791000921794540801210716986754149285302743449547249606802246887733800147499907778005283766623979443"
    "171249565328678105162607194080761415114766641029298910946453841395591373011845957270790612163825801717140707353707"
    "481621833768667020691320701454210482770795691902282601852931205947304092182030819";
const char* const kE = "65537";
const char* const kD =
    "564254888749447873746098107472060991141760300082509620725380356766809644837363295066916229338907822355153411426822"
    "242585011435309673606444937648034820435925088533281558190187372706584059817705117476714750383780966704691606025618"
    "39097046993443491096600710763443007776283003523622630639845867393068701958039713";
const char* const kP = "11764873925760313879506052436175667666892792628244725025624748774614941750192345856331468188083"
                       "881017306362443449392015440262388740827234518525710211181131";
const char* const kQ = "10421121868497495811820108517575408389195490457790169713733049112151081472067841617354667631891"
                       "375736753651222113186078095610281932355327063698363397013449";

// Each test gets its own Crypt and a folder that is removed afterwards, so no key file carries
// over from one test to the next.
class CryptTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("qv-crypt-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        // Only the path is set here. Neither the keys folder nor the file exists until something
        // is sealed.
        crypt.setKeyFile((dir / "keys" / "crypt.key").string());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    Crypt crypt;
};

// Covers no input, short input, bytes that are not text, and input longer than one 64-byte digest
// block. The binary text is given its length of 10 because it would otherwise end at its leading
// zero byte.
const std::vector<std::string> kTexts = {"",
                                         "a",
                                         "abc",
                                         "message digest",
                                         "The quick brown fox jumps over the lazy dog",
                                         std::string("\0\xff\x80 binary", 10),
                                         std::string(1000, 'x')};

} // namespace

TEST_F(CryptTest, DigestsEqualPythonHashlib)
{
    // A single Python run handles all texts and prints one line for each, in the same order.
    const auto expected = lines(python("import sys, hashlib\n"
                                       "for a in sys.argv[1:]:\n"
                                       "    b = bytes.fromhex(a)\n"
                                       "    print(hashlib.md5(b).hexdigest(), hashlib.sha1(b).hexdigest())\n",
                                       hexArgs(kTexts)));
    // Fatal, since the loop below indexes the expected lines by the number of the text.
    ASSERT_EQ(expected.size(), kTexts.size());
    for(std::size_t i = 0; i < kTexts.size(); ++i) {
        const std::string md5 = crypt.md5Encode(kTexts[i], false);
        const std::string sha1 = crypt.sha1Encode(kTexts[i], false);
        EXPECT_EQ(md5 + " " + sha1, expected[i]) << i;
        std::string upper = md5;
        for(char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The flag changes only the case of the hex letters, not the digest.
        EXPECT_EQ(crypt.md5Encode(kTexts[i], true), upper);
        EXPECT_EQ(crypt.sha1Encode(kTexts[i], true).size(), 40u);
    }
}

TEST_F(CryptTest, Base64EqualsPythonAndDecodesByItsRules)
{
    std::mt19937 random(42);
    std::vector<std::string> inputs = kTexts;
    // The sizes 1 to 40 cover each remainder of a division by three, and so each form of padding.
    // The fixed seed keeps the bytes the same on every run.
    for(int size = 1; size <= 40; ++size) {
        std::string bytes(size, '\0');
        for(char& c : bytes)
            c = static_cast<char>(random());
        inputs.push_back(bytes);
    }
    const auto expected = lines(python("import sys, base64\n"
                                       "for a in sys.argv[1:]:\n"
                                       "    print(base64.b64encode(bytes.fromhex(a)).decode())\n",
                                       hexArgs(inputs)));
    ASSERT_EQ(expected.size(), inputs.size());
    for(std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(crypt.encodeBase64(inputs[i]), expected[i]) << i;
        EXPECT_EQ(crypt.decodeBase64(expected[i]), inputs[i]) << i;
    }

    struct Case {
        const char* text;
        std::string bytes;
    };
    // Decoding stops at the first character outside the alphabet and drops bits that do not fill a
    // byte. Padding is not required: TWE gives Ma. T holds 6 bits and gives nothing; in TW-Fu the
    // two characters before the dash hold 12 bits and give M.
    const Case cases[] = {
        {"TWFu", "Man"},      {"TWE", "Ma"}, {"TQ", "M"}, {"T", ""}, {"TWFuTQ==TWFu", "ManM"}, // stops at the first "="
        {"TWFu TWFu", "Man"}, // white space is not skipped
        {"TW-Fu", "M"},       {"", ""},
    };
    for(const Case& c : cases)
        EXPECT_EQ(crypt.decodeBase64(c.text), c.bytes) << c.text;
}

TEST_F(CryptTest, NameUuidEqualsPythonUuid5)
{
    const std::vector<std::string> names = {"", "qvclient", "www.example.com", "Intel(R) Core(TM)/home/user/",
                                            std::string(300, 'n')};
    const auto expected =
        lines(python("import sys, uuid\n"
                     "for a in sys.argv[1:]:\n"
                     "    n = bytes.fromhex(a).decode()\n"
                     "    print(uuid.uuid5(uuid.NAMESPACE_DNS, n), uuid.uuid5(uuid.UUID(int=0), n))\n",
                     hexArgs(names)));
    ASSERT_EQ(expected.size(), names.size());
    // The 16 bytes of Python's uuid.NAMESPACE_DNS in the order they are printed. The second UUID
    // of each line is made with the empty namespace {}, matched by uuid.UUID(int=0) in the
    // program.
    const Crypt::Uuid dns = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                             0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    for(std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Crypt::uuidToString(Crypt::nameUUID(dns, names[i])) + " " +
                      Crypt::uuidToString(Crypt::nameUUID({}, names[i])),
                  expected[i])
            << i;
}

TEST_F(CryptTest, RandomUuidsHaveTheVersion4Form)
{
    // The third group must start with the version digit 4 and the fourth with 8, 9, a or b, the
    // variant digits.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    // A repeated UUID would leave fewer than 100 entries in the set.
    std::set<std::string> seen;
    for(int i = 0; i < 100; ++i) {
        const std::string uuid = crypt.genUUID();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST_F(CryptTest, RawRsaEqualsPowModAndDecryptsBack)
{
    // The size is 0 until a public key is set, then the length of the modulus in bytes.
    EXPECT_EQ(crypt.rsaGetSize(), 0);
    ASSERT_TRUE(crypt.rsaSetPublicKey(kN, kE));
    ASSERT_EQ(crypt.rsaGetSize(), 128);

    std::string block(128, '\0');
    std::mt19937 random(7);
    for(char& c : block)
        c = static_cast<char>(random());
    block[0] = 0; // below the modulus
    // Encryption and decryption both work in place, so the plain block has to be kept for the
    // comparison.
    const std::string plain = block;
    // The block is read as one big-endian number. Writing the result as 128 bytes keeps leading
    // zeros, and at(0) throws if Python printed nothing.
    const std::string expected = lines(python("import sys\n"
                                              "n, e, m = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3], 16)\n"
                                              "print(pow(m, e, n).to_bytes(128, 'big').hex())\n",
                                              {kN, kE, toHex(block)}))
                                     .at(0);
    auto* bytes = reinterpret_cast<unsigned char*>(block.data());
    // The result equals the bare power modulo n, so no padding is added and the caller has to
    // bring a full block.
    ASSERT_TRUE(crypt.rsaEncrypt(bytes, 128));
    EXPECT_EQ(toHex(block), expected);

    // No private key yet: decryption refuses and the block stays.
    EXPECT_FALSE(crypt.rsaDecrypt(bytes, 128));
    EXPECT_EQ(toHex(block), expected);
    // The check needs the private half, so a public key alone does not pass it.
    EXPECT_FALSE(crypt.rsaCheckKey());

    ASSERT_TRUE(crypt.rsaSetPrivateKey(kP, kQ, kD));
    EXPECT_TRUE(crypt.rsaCheckKey());
    ASSERT_TRUE(crypt.rsaDecrypt(bytes, 128));
    EXPECT_EQ(block, plain);

    // Blocks of another size are refused untouched.
    EXPECT_FALSE(crypt.rsaEncrypt(bytes, 127));
    EXPECT_FALSE(crypt.rsaDecrypt(bytes, 129));
    EXPECT_EQ(block, plain);
}

TEST_F(CryptTest, RsaCheckFailsAndLogsOnAnInconsistentKey)
{
    // A text that is not a number is refused by the setter itself, while numbers that do not
    // belong together are found only by rsaCheckKey.
    EXPECT_FALSE(crypt.rsaSetPublicKey("not a number", kE));
    ASSERT_TRUE(crypt.rsaSetPublicKey(kN, kE));
    // q swapped for another number: the factors no longer make the modulus.
    ASSERT_TRUE(crypt.rsaSetPrivateKey(kP, "1000000007", kD));
    EXPECT_FALSE(crypt.rsaCheckKey());
    // A search for the prefix that may match only at position 0, which makes it a test for the
    // start of the message.
    EXPECT_EQ(lastLogged().rfind("ERROR: RSA check failed - ", 0), 0u) << lastLogged();
}

TEST_F(CryptTest, SealedTextsRoundTripDifferAndRejectTampering)
{
    const std::string keyFile = (dir / "keys" / "crypt.key").string();
    // Shows that choosing the path creates nothing; the first encrypt below makes the key file.
    EXPECT_FALSE(std::filesystem::exists(keyFile));
    for(const std::string& text : kTexts) {
        const std::string a = crypt.encrypt(text, true);
        const std::string b = crypt.encrypt(text, true);
        // Sealing the same text twice gives different results, so equal secrets cannot be spotted
        // by comparing them, and both still open.
        EXPECT_NE(a, b);
        EXPECT_EQ(crypt.decrypt(a, true), text);
        EXPECT_EQ(crypt.decrypt(b, true), text);
        EXPECT_TRUE(std::regex_match(a, std::regex("[A-Za-z0-9+/]*={0,2}")));
        // The plain text must not show through in Base64. Texts of up to three bytes are skipped,
        // as so few characters could turn up by chance; "not there" has a space and so cannot
        // occur in a Base64 text.
        EXPECT_EQ(a.find(text.size() > 3 ? crypt.encodeBase64(text) : "not there"), std::string::npos);
    }

    struct stat st;
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    // The new key file may be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    ASSERT_FALSE(crypt.getMachineUUID().empty());
    const std::string sealed = crypt.encrypt("remembered password", true);
    // Every flipped bit of the sealed bytes, and a cut, give the empty text.
    const std::string bytes = crypt.decodeBase64(sealed);
    // Changes the lowest bit of each byte in turn, so each position of the sealed data is shown to
    // be covered. ASSERT stops at the first byte that is not.
    for(std::size_t i = 0; i < bytes.size(); ++i) {
        std::string tampered = bytes;
        tampered[i] = static_cast<char>(tampered[i] ^ 0x01);
        ASSERT_EQ(crypt.decrypt(crypt.encodeBase64(tampered), true), "") << i;
    }
    EXPECT_EQ(crypt.decrypt(crypt.encodeBase64(bytes.substr(0, bytes.size() - 1)), true), "");
    EXPECT_EQ(crypt.decrypt("", true), "");
    // Valid Base64, but its three bytes are too few to be a sealed text.
    EXPECT_EQ(crypt.decrypt("AAAA", true), "");
    // The unbound variant does not open a text sealed for the machine UUID.
    EXPECT_EQ(crypt.decrypt(sealed, false), "");

    // Another installation's key does not open it either; the key persists across instances.
    Crypt same;
    same.setKeyFile(keyFile);
    // These seals are not bound to the machine UUID, so a second instance with the same key file
    // can open them. The instance with a file of its own makes another key and cannot.
    EXPECT_EQ(same.decrypt(crypt.encrypt("shared", false), false), "shared");
    Crypt other;
    other.setKeyFile((dir / "other.key").string());
    EXPECT_EQ(other.decrypt(crypt.encrypt("shared", false), false), "");
}

TEST_F(CryptTest, MachineUuidRoundTripsAndBindsTheSealedTexts)
{
    const std::string machine = crypt.getMachineUUID();
    EXPECT_FALSE(machine.empty());
    // The stored text is itself sealed: the 16 bytes of the UUID plus 28 that sealing adds, 44 in
    // all.
    EXPECT_EQ(crypt.decodeBase64(machine).size(), 12u + 16u + 16u);
    const std::string sealed = crypt.encrypt("secret", true);

    Crypt restored;
    restored.setKeyFile((dir / "keys" / "crypt.key").string());
    // The key file is the same, but this instance has another machine UUID, so the bound text
    // stays closed until the saved UUID is set.
    EXPECT_EQ(restored.decrypt(sealed, true), "");
    EXPECT_TRUE(restored.setMachineUUID(machine));
    EXPECT_EQ(restored.decrypt(sealed, true), "secret");
    EXPECT_EQ(crypt.decodeBase64(restored.getMachineUUID()).size(), 44u);
    // The sealed texts themselves may differ, so the UUIDs are compared after opening them.
    EXPECT_EQ(restored.decrypt(restored.getMachineUUID(), false), crypt.decrypt(machine, false));

    EXPECT_FALSE(restored.setMachineUUID(""));
    // Opens correctly but holds 11 bytes instead of 16, so being properly sealed is not enough to
    // be taken as a UUID.
    EXPECT_FALSE(restored.setMachineUUID(crypt.encrypt("not sixteen", false)));
    EXPECT_FALSE(restored.setMachineUUID("garbage"));
    // The refused values left the UUID set before in place.
    EXPECT_EQ(restored.decrypt(sealed, true), "secret");
}

TEST_F(CryptTest, UnusableKeyFileSealsNothing)
{
    const auto keyFile = dir / "short.key";
    std::ofstream(keyFile) << "too short";
    crypt.setKeyFile(keyFile.string());
    // With a key file of 9 bytes where 32 are needed, encrypt returns the empty text instead of
    // sealing with a poor or replaced key. The reason goes to the log.
    EXPECT_EQ(crypt.encrypt("x", false), "");
    EXPECT_EQ(lastLogged(),
              "ERROR: Unable to use the crypt key file '" + keyFile.string() + "': it does not hold a key");
}

namespace {

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat st;
    // lstat reports on a link itself and not on its target. The mask keeps the special bits along
    // with the permissions, and a path that is not there gives 0.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void writeKey(const std::filesystem::path& path, mode_t mode)
{
    // 32 bytes is the length of a real key, so a refusal cannot be due to the content. The mode is
    // set afterwards, because a mode given at creation would be cut by the umask.
    qvtest::writeFile(path, std::string(32, 'k'));
    ::chmod(path.c_str(), mode);
}

} // namespace

TEST_F(CryptTest, KeyFileMustBeThePrivatePlainFileOfTheUser)
{
    // Changing the owner of a file needs root, so the cases with another user run only then.
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        // Makes the key's directory (or what stands in its place) below the case's folder.
        std::function<void(const std::filesystem::path& keyDir)> make;
        const char* reason; // nullptr: accepted
    };
    // Each entry builds one state of the key's folder and names the reason expected in the log.
    // Apart from the point under test the key is kept valid, so no other rule can cause the
    // refusal.
    const std::vector<Case> cases = {
        {"missing directory and key", [](const auto&) {}, nullptr},
        {"FIFO",
         [](const auto& d) {
             std::filesystem::create_directory(d);
             ::mkfifo((d / "crypt.key").c_str(), 0600);
         },
         "it is not a regular file"},
        {"directory as key", [](const auto& d) { std::filesystem::create_directories(d / "crypt.key"); },
         "it is not a regular file"},
        {"linked key",
         [](const auto& d) {
             // The target is a good private key, so the link alone is the reason to refuse.
             writeKey(d.parent_path() / "real.key", 0600);
             std::filesystem::create_directory(d);
             std::filesystem::create_symlink(d.parent_path() / "real.key", d / "crypt.key");
         },
         "it is a symbolic link"},
        {"linked directory",
         [](const auto& d) {
             writeKey(d.parent_path() / "real" / "crypt.key", 0600);
             ::chmod((d.parent_path() / "real").c_str(), 0700);
             std::filesystem::create_directory_symlink(d.parent_path() / "real", d);
         },
         "its directory is a symbolic link"},
        {"file as directory", [](const auto& d) { qvtest::writeFile(d, "x"); }, "its directory is not a directory"},
        {"open modes are closed",
         [](const auto& d) {
             // Modes that are too open are no reason to refuse: the key is taken, and both modes
             // must then be 0700 and 0600.
             writeKey(d / "crypt.key", 0644);
             ::chmod(d.c_str(), 0755);
         },
         nullptr},
        {"key of another user",
         [](const auto& d) {
             writeKey(d / "crypt.key", 0600);
             // The key has the right length and mode, and only its owner is wrong. The id 65534
             // just has to differ from root's.
             EXPECT_EQ(::chown((d / "crypt.key").c_str(), 65534, 65534), 0);
         },
         "it is not owned by the user"},
        {"directory of another user",
         [](const auto& d) {
             writeKey(d / "crypt.key", 0600);
             EXPECT_EQ(::chown(d.c_str(), 65534, 65534), 0);
         },
         "its directory is not owned by the user"},
    };
    for(std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Only root can give files away to another user.
        if(!root && std::string(c.what).find("another user") != std::string::npos)
            continue;
        const std::filesystem::path keyDir = dir / ("case" + std::to_string(i)) / "keys";
        const std::filesystem::path keyFile = keyDir / "crypt.key";
        // Creates only the folder of the case. The keys folder is left to make, since one case
        // needs it missing and others put a link or a file in its place.
        std::filesystem::create_directories(keyDir.parent_path());
        c.make(keyDir);
        // Read only a plain file: reading the FIFO would block here.
        const bool plainKey = std::filesystem::is_regular_file(std::filesystem::symlink_status(keyFile));
        // Stays empty if there is no plain key to read, which also switches off the comparison at
        // the end of the loop.
        const std::string before = plainKey ? qvtest::readFile(keyFile) : "";

        // The first seal runs in a child: should it block on the key, the alarm ends it.
        const std::filesystem::path result = dir / "result.txt";
        // The child has its own copy of the memory, log included, so its outcome comes back
        // through a file.
        const pid_t pid = fork();
        if(pid == 0) {
            // The signal would end the child without a normal exit, which the parent then sees as
            // a failed case instead of waiting forever.
            alarm(30);
            Crypt child;
            child.setKeyFile(keyFile.string());
            const std::string sealed = child.encrypt("x", false);
            std::ofstream(result) << (sealed.empty() ? "refused" : "sealed") << "\n" << lastLogged();
            // Leaves at once, without running the rest of the test or the clean-up that would
            // remove the folder the parent still uses. The result file was already closed in the
            // statement before.
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the seal blocked or failed: " << status;
        const std::string out = qvtest::readFile(result);
        if(c.reason) {
            EXPECT_EQ(out, "refused\nERROR: Unable to use the crypt key file '" + keyFile.string() + "': " + c.reason);
        } else {
            // Only the first seven characters are compared, as the second line is just the last
            // thing logged and may be anything.
            EXPECT_EQ(out.substr(0, 7), "sealed\n") << out;
            EXPECT_EQ(modeOf(keyDir), 0700u);
            EXPECT_EQ(modeOf(keyFile), 0600u);
        }
        // A key that was there stays as it was, taken or refused.
        if(!before.empty()) {
            EXPECT_EQ(qvtest::readFile(keyFile), before);
        }
    }
}

// The sealed text of the machine UUID is kept and returned again, so a caller that stores it sees
// a change only when the UUID itself changes.
TEST_F(CryptTest, MachineUuidTextStaysUntilTheUuidChanges)
{
    const std::string first = crypt.getMachineUUID();
    EXPECT_EQ(crypt.getMachineUUID(), first);
    // Setting the text it already has is accepted and does not replace it.
    EXPECT_TRUE(crypt.setMachineUUID(first));
    EXPECT_EQ(crypt.getMachineUUID(), first);
    // Sealing itself still differs from call to call.
    EXPECT_NE(crypt.encrypt("x", false), crypt.encrypt("x", false));

    Crypt other;
    other.setKeyFile((dir / "keys" / "crypt.key").string());
    const std::string second = other.getMachineUUID();
    // The texts would differ even for equal UUIDs, so the opened values are compared. Both
    // instances use one key file, which lets crypt open the second text.
    ASSERT_NE(crypt.decrypt(second, false), crypt.decrypt(first, false));
    EXPECT_TRUE(crypt.setMachineUUID(second));
    const std::string changed = crypt.getMachineUUID();
    // The new UUID needs a new text. It opens to the same bytes as the one that was set and then
    // stays the same in turn.
    EXPECT_NE(changed, first);
    EXPECT_EQ(crypt.decrypt(changed, false), crypt.decrypt(second, false));
    EXPECT_EQ(crypt.getMachineUUID(), changed);
}

TEST_F(CryptTest, CompactNameBindsTheTextsAndNamesTheKeyFolder)
{
    qvtest::TempDir home;
    const char* savedHome = getenv("HOME");
    // Copied into a string, because the pointer from getenv may no longer hold the old value after
    // setenv.
    const std::string saved = savedHome ? savedHome : "";
    setenv("HOME", home.path.c_str(), 1);
    // Started after HOME points to the temporary folder, so the real home folder of the user stays
    // out of the test.
    g_resources.init(nullptr);

    Crypt other;
    other.setCompactName("otherapp");
    // Without setKeyFile the path follows from the compact name: a hidden folder of that name
    // below the home folder.
    EXPECT_EQ(other.getKeyFile(), (home.path / ".otherapp" / "crypt.key").string());
    const std::string sealed = other.encrypt("password", false);
    const std::string bound = other.encrypt("password", true);
    ASSERT_FALSE(sealed.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(home.path / ".otherapp" / "crypt.key"));
    // Sealing under one name must not create the folder of another.
    EXPECT_FALSE(std::filesystem::exists(home.path / ".qvclient"));

    Crypt again;
    again.setCompactName("otherapp");
    // A new instance with the same name finds the same key file, so the text opens.
    EXPECT_EQ(again.decrypt(sealed, false), "password");

    // Another application of the same user, even handed the very same key, opens nothing.
    Crypt client;
    client.setCompactName("qvclient");
    EXPECT_EQ(client.getKeyFile(), (home.path / ".qvclient" / "crypt.key").string());
    // Both now use the same key, so only the compact name is left to keep the text closed: it
    // takes part in the sealing and does more than choose the folder.
    client.setKeyFile(other.getKeyFile());
    EXPECT_EQ(client.decrypt(sealed, false), "");
    EXPECT_EQ(client.decrypt(bound, true), "");

    g_resources.terminate();
    // HOME belongs to the whole process, so it is put back for the tests that follow.
    setenv("HOME", saved.c_str(), 1);
}

TEST_F(CryptTest, RsaSettersTakeOnlyWholeDecimalNumbers)
{
    struct PublicCase {
        const char* n;
        const char* e;
        bool accepted;
    };
    // A number must be decimal digits from the first character to the last: text behind it, a
    // blank before it, a hex prefix or no digits at all are refused. 3233 is 0x0CA1, which gives
    // the size of 2 bytes.
    const PublicCase publicCases[] = {
        {"3233 junk", "17", false}, {"3233", "17junk", false}, {" 3233", "17", false},
        {"3233", "", false},        {"0x3233", "17", false},   {"3233", "17", true},
    };
    for(const PublicCase& c : publicCases) {
        SCOPED_TRACE(std::string(c.n) + " / " + c.e);
        // A new instance for each case, so a size of 0 shows that the refused pair left no key
        // behind.
        Crypt key;
        EXPECT_EQ(key.rsaSetPublicKey(c.n, c.e), c.accepted);
        EXPECT_EQ(key.rsaGetSize(), c.accepted ? 2 : 0);
    }

    ASSERT_TRUE(crypt.rsaSetPublicKey(kN, kE));
    const std::string p = kP, q = kQ, d = kD;
    // Each row spoils one of the three numbers and leaves the other two valid, so each number is
    // shown to be checked by itself.
    const std::vector<std::array<std::string, 3>> refused = {
        {p + " junk", q, d}, {p, q + "x", d}, {p, q, d + "."}, {p, q, ""}};
    // The block has the full key size, so the failing decryption below cannot be blamed on its
    // length.
    std::string block(128, '\1');
    for(const auto& parts : refused) {
        // Only the ends of the long numbers are shown, since that is where the rows differ. The
        // empty number needs its own start of 0: size() - 2 would wrap around and substr would
        // throw.
        SCOPED_TRACE(parts[0].substr(parts[0].size() - 5) + " " + parts[1].substr(parts[1].size() - 2) + " " +
                     parts[2].substr(parts[2].empty() ? 0 : parts[2].size() - 2));
        EXPECT_FALSE(crypt.rsaSetPrivateKey(parts[0], parts[1], parts[2]));
        // Nothing of a refused key was taken: there is still no private exponent.
        EXPECT_FALSE(crypt.rsaDecrypt(reinterpret_cast<unsigned char*>(block.data()), 128));
    }
    // The earlier refusals do not stand in the way of a good key.
    EXPECT_TRUE(crypt.rsaSetPrivateKey(p, q, d));
    EXPECT_TRUE(crypt.rsaCheckKey());
}
