// Every client request as the peer reads it off one logged-in connection (checksum and XTEA on), under the
// versions and features of its row; the bot-call rule on requests; the script-visible sender and writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/crypt.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "net/scriptevents.h"
#include "scriptapi/bindingtable.h"
#include "scriptapi/protocolgameapi.h"
#include "stdext/exception.h"
#include "support/peer.h"
#include "world/outfit.h"
#include "world/position.h"

namespace {

using qvtest::markerLine;
using qvtest::Peer;
using qvtest::pollUntil;

// A position is five bytes: x and y as two bytes each, low byte first, then z. 100, 200, 7 is 6400
// c800 07.
const Position kTile(100, 200, 7);
// No two bytes are alike, so a swapped byte or field shows in the expected 3412 7856 09.
const Position kOther(0x1234, 0x5678, 9);
// The third item of open container 3.
const Position kSlot(65535, 0x40 | 3, 2);

// Each part has a value that can be told apart in the payload. The id 300 is 0x012c and does not
// fit one byte, so it leaves as 2c or as 2c01 depending on the features; the mount 500 leaves as
// f401.
Outfit outfit300()
{
    Outfit outfit;
    outfit.setId(300);
    outfit.setHead(1);
    outfit.setBody(2);
    outfit.setLegs(3);
    outfit.setFeet(4);
    outfit.setAddons(3);
    outfit.setMount(500);
    return outfit;
}

// One byte too long for a talk.
const std::string kLongTalk(256, 'z');
// The longest talk that leaves: 255 bytes of 'y' in mode 1.
const std::string kLongestTalk = "9601ff00" + [] {
    // The prefix is the request byte 96, mode 01 and the length 255 as ff00. A 'y' is 79 in
    // hexadecimal.
    std::string bytes;
    for(int i = 0; i < 255; ++i)
        bytes += "79";
    return bytes;
}();
// Texts of the rows that must never reach the log.
const char* const kPrivateTexts[] = {"Quietpal", "palnote", "brokenthing", "rudeword", "zzzzzzzz"};

// One request with the state it is sent under and all it may cause: a frame at the peer, a log
// line or an exception. The last two members have defaults, so a row that just sends leaves them
// out.
struct Row {
    int clientVersion;
    // Set apart from the client version. The two differ in one row, where protocol 820 has no byte
    // for the Channel mode, so sendTalk writes ff in place of 06.
    int protocolVersion;
    // A feature number switches it on, its negative off; the rest stay as the version has them.
    std::vector<int> features;
    // Applied to the connection before the call. With it off, requests that travel as extended
    // opcodes are refused with a logged line.
    bool extendedOpcodes;
    // The source text of the call, used to name the row in a failure.
    const char* request;
    // Runs on the one connection that all rows share, so a refused request must leave it fit for
    // the next.
    std::function<void(ProtocolGame&)> call;
    // Hexadecimal with blanks for reading, or "nothing".
    const char* payload;
    // The one line the row logs, "" for none.
    const char* line = "";
    // What the sender throws to its caller.
    const char* thrown = "";
};

// Expands to two initialisers, the request text and the call. It is variadic because the commas
// inside Dirs{N, N, E} would otherwise split the argument.
#define SEND(...) #__VA_ARGS__, [](ProtocolGame & p) { p.__VA_ARGS__; }

using Dirs = std::vector<Qvc::Direction>;
// Short names keep the walk rows readable. The client's direction numbers are not the wire's:
// sendAutoWalk turns East, South, West and North into 01, 07, 05 and 03.
constexpr auto N = Qvc::North;
constexpr auto E = Qvc::East;
constexpr auto S = Qvc::South;
constexpr auto W = Qvc::West;
constexpr auto NE = Qvc::NorthEast;
constexpr auto SE = Qvc::SouthEast;
constexpr auto SW = Qvc::SouthWest;
constexpr auto NW = Qvc::NorthWest;
// These are the client's own mode numbers, cast directly. The byte sent depends on the version: at
// 1098 ChannelManagement, 13 here, leaves as 0e, and GamemasterPrivateTo, 15 here, as 10.
constexpr auto Say = Qvc::MessageMode(1);
constexpr auto PrivateTo = Qvc::MessageMode(5);
constexpr auto Channel = Qvc::MessageMode(6);
constexpr auto ChannelManagement = Qvc::MessageMode(13);
constexpr auto GamemasterPrivateTo = Qvc::MessageMode(15);
constexpr auto NpcTo = Qvc::MessageMode(48);

// Numbers leave low byte first, so item 3031, 0x0bd7, is d7 0b; a string is a two-byte length and
// its bytes, so "Bob" is 0300 426f62. Rows that repeat a call pin what a version or feature
// changes: the amount 300 is cut to 2c without feature 39 and is 2c01 with it, and the page in
// sendRequestTransactionHistory takes four bytes at 1097 but two at 1096. An unknown direction
// still fills its place in a walk, as 00, so the count stays right.
const Row kRows[] = {
    {1098, 1098, {}, false, SEND(sendAcceptTrade()), "7f"},
    {1098, 1098, {}, false, SEND(sendAddVip("Quietpal")), "dc 0800 51756965747061 6c"},
    {1098, 1098, {}, false, SEND(sendAnswerModalDialog(0x01020304, 5, 6)), "f9 04030201 05 06"},
    {1098, 1098, {32}, false, SEND(sendAttack(5, 7)), "a1 05000000 07000000"},
    {1098, 1098, {-32}, false, SEND(sendAttack(5, 7)), "a1 05000000"},
    {1098, 1098, {}, false, SEND(sendAutoWalk(Dirs{N, N, E})), "64 03 03 03 01"},
    {1098, 1098, {}, false, SEND(sendAutoWalk(Dirs{N, Qvc::Direction(8)})), "64 02 03 00"},
    {1098,
     1098,
     {},
     false,
     SEND(sendAutoWalk(Dirs{E, S, W, NE, SE, SW, NW, Qvc::Direction(-1)})),
     "64 08 01 07 05 02 08 06 04 00"},
    {1098, 1098, {}, false, SEND(sendAutoWalk(Dirs{})), "64 00"},
    {1098, 1098, {58}, false, SEND(sendBrowseField(kTile)), "cb 6400 c800 07"},
    {1098, 1098, {-58}, false, SEND(sendBrowseField(kTile)), "nothing"},
    {1098, 1098, {}, false, SEND(sendBugReport("brokenthing")), "e6 0b00 62726f6b656e7468696e67"},
    {1098, 1098, {}, false, SEND(sendBugReport(std::string(70000, 'x'))), "nothing", "", "string length > 65536"},
    {1098, 1098, {}, false, SEND(sendBuyItem(3031, 2, 50, true, false)), "7a d70b 02 32 01 00"},
    {1098, 1098, {}, false, SEND(sendBuyStoreOffer(9, 1, "Name")), "fc 09000000 01 0400 4e616d65"},
    {1098, 1098, {}, false, SEND(sendBuyStoreOffer(9, 0, "Name")), "fc 09000000 00"},
    {1098, 1098, {}, false, SEND(sendCancelAttackAndFollow()), "be"},
    {1098, 1098, {}, false, SEND(sendCancelRuleViolation()), "9d"},
    {1098, 1098, {50}, false, SEND(sendChangeFightModes(1, 2, true, 3)), "a0 01 02 01 03"},
    {1098, 1098, {-50}, false, SEND(sendChangeFightModes(3, 1, false, 2)), "a0 03 01 00"},
    {1098, 1098, {30}, false, SEND(sendChangeMapAwareRange(18, 14)), "33 12 0e"},
    {1098, 1098, {-30}, false, SEND(sendChangeMapAwareRange(18, 14)), "nothing"},
    {1098, 1098, {-42, -44, -12}, false, SEND(sendChangeOutfit(outfit300())), "d3 2c 01 02 03 04"},
    {1098, 1098, {42, 44, 12}, false, SEND(sendChangeOutfit(outfit300())), "d3 2c01 01 02 03 04 03 f401"},
    {1098, 1098, {-42, 44, -12}, false, SEND(sendChangeOutfit(outfit300())), "d3 2c 01 02 03 04 03"},
    {1098, 1098, {}, false, SEND(sendCloseContainer(3)), "87 03"},
    {1098, 1098, {}, false, SEND(sendCloseNpcChannel()), "9e"},
    {1098, 1098, {}, false, SEND(sendCloseNpcTrade()), "7c"},
    {1098, 1098, {}, false, SEND(sendCloseRuleViolation("Rep")), "9c 0300 526570"},
    {1098, 1098, {}, false, SEND(sendDebugReport("a", "bc", "", "d")), "e8 0100 61 0200 6263 0000 0100 64"},
    {1098,
     1098,
     {},
     false,
     SEND(sendDebugReport(std::string(20000, 'a'), std::string(20000, 'b'), std::string(20000, 'c'),
                          std::string(20000, 'd'))),
     "nothing",
     "",
     "OutputMessage max buffer size reached"},
    {1098, 1098, {}, false, SEND(sendEditList(2, 0x0a0b0c0d, "list")), "8a 02 0d0c0b0a 0400 6c697374"},
    {1098, 1098, {}, false, SEND(sendEditText(0x01020304, "txt")), "89 04030201 0300 747874"},
    {1098,
     1098,
     {},
     false,
     SEND(sendEditVip(0x11223344, "palnote", 7, true)),
     "de 44332211 0700 70616c6e6f7465 07000000 01"},
    {1098, 1098, {}, false, SEND(sendEnterGame()), "0f"},
    {1098, 1098, {}, false, SEND(sendEquipItem(3031, 5)), "77 d70b 05"},
    {1098, 1098, {}, false, SEND(sendExcludeFromOwnChannel("Bob")), "ac 0300 426f62"},
    {1098, 1098, {}, true, SEND(sendExtendedOpcode(7, "abc")), "32 07 0300 616263"},
    {1098,
     1098,
     {},
     false,
     SEND(sendExtendedOpcode(7, "abc")),
     "nothing",
     "Unable to send extended opcode 7, extended opcodes are not enabled"},
    {1098, 1098, {32}, false, SEND(sendFollow(5, 7)), "a2 05000000 07000000"},
    {1098, 1098, {-32}, false, SEND(sendFollow(5, 7)), "a2 05000000"},
    {1098, 1098, {}, false, SEND(sendInspectNpcTrade(3031, 4)), "79 d70b 04"},
    {1098, 1098, {}, false, SEND(sendInspectTrade(true, 2)), "7e 01 02"},
    {1098, 1098, {}, false, SEND(sendInviteToOwnChannel("Bob")), "ab 0300 426f62"},
    {1098, 1098, {}, false, SEND(sendInviteToParty(0x10000001)), "a3 01000010"},
    {1098, 1098, {}, false, SEND(sendJoinChannel(0x0102)), "98 0201"},
    {1098, 1098, {}, false, SEND(sendJoinParty(0x10000002)), "a4 02000010"},
    {1098, 1098, {}, false, SEND(sendLeaveChannel(7)), "99 0700"},
    {1098, 1098, {}, false, SEND(sendLeaveParty()), "a7"},
    {1098, 1098, {}, false, SEND(sendLogout()), "14"},
    {1098, 1098, {}, false, SEND(sendLook(kTile, 3031, 2)), "8c 6400c80007 d70b 02"},
    {1098, 1098, {}, false, SEND(sendLookCreature(0x10000003)), "8d 03000010"},
    {1098, 1098, {12}, false, SEND(sendMountStatus(true)), "d4 01"},
    {1098,
     1098,
     {-12},
     false,
     SEND(sendMountStatus(true)),
     "nothing",
     "ProtocolGame::sendMountStatus does not support the current protocol."},
    {1098, 1098, {}, false, SEND(sendMove(kTile, 3031, 1, kOther, 25)), "78 6400c80007 d70b 01 3412785609 19"},
    {1098, 1098, {}, false, SEND(sendOpenOwnChannel()), "aa"},
    {1098, 1098, {}, false, SEND(sendOpenPrivateChannel("Bob")), "9a 0300 426f62"},
    {1098, 1098, {}, false, SEND(sendOpenRuleViolation("Rep")), "9b 0300 526570"},
    {1098, 1098, {75}, false, SEND(sendOpenStore(1, "Cat")), "fa 01 0300 436174"},
    {1098, 1098, {-75}, false, SEND(sendOpenStore(1, "Cat")), "fa"},
    {1098, 1098, {}, false, SEND(sendOpenTransactionHistory(20)), "fd 14"},
    {1098, 1098, {}, false, SEND(sendPassLeadership(0x10000004)), "a6 04000010"},
    {1098, 1098, {-25}, false, SEND(sendPing()), "1d"},
    {1098, 1098, {25}, true, SEND(sendPing()), "32 02 0000"},
    {1098,
     1098,
     {25},
     false,
     SEND(sendPing()),
     "nothing",
     "Unable to send extended opcode 2, extended opcodes are not enabled"},
    {1098, 1098, {}, false, SEND(sendPingBack()), "1e"},
    {1098, 1098, {}, false, SEND(sendRefreshContainer(3)), "ca 03"},
    {1098, 1098, {}, false, SEND(sendRejectTrade()), "80"},
    {1098, 1098, {}, false, SEND(sendRemoveVip(0x11223344)), "dd 44332211"},
    {1098, 1098, {}, false, SEND(sendRequestChannels()), "97"},
    {1098, 1098, {}, false, SEND(sendRequestItemInfo(2, 3031, 1)), "f3 02 d70b 01"},
    {1098, 1098, {}, false, SEND(sendRequestOutfit()), "d2"},
    {1098, 1098, {}, false, SEND(sendRequestQuestLine(0x0102)), "f1 0201"},
    {1098, 1098, {}, false, SEND(sendRequestQuestLog()), "f0"},
    {1098, 1098, {75}, false, SEND(sendRequestStoreOffers(2, "Cat")), "fb 02 0300 436174"},
    {1098, 1098, {-75}, false, SEND(sendRequestStoreOffers(2, "Cat")), "fb 0300 436174"},
    {1098, 1098, {}, false, SEND(sendRequestTrade(kTile, 3031, 1, 0x10000005)), "7d 6400c80007 d70b 01 05000010"},
    {1097, 1097, {}, false, SEND(sendRequestTransactionHistory(2, 10)), "fe 02000000 0a"},
    {1096, 1096, {}, false, SEND(sendRequestTransactionHistory(2, 10)), "fe 0200 0a000000"},
    {1098, 1098, {}, false, SEND(sendRevokeInvitation(0x10000006)), "a5 06000010"},
    {1098, 1098, {}, false, SEND(sendRotateItem(kTile, 3031, 1)), "85 6400c80007 d70b 01"},
    {1098,
     1098,
     {},
     false,
     SEND(sendRuleViolation("Bob", 3, 4, "rudeword", "hi", 0x0102, true)),
     "e7 0300 426f62 03 04 0800 72756465776f7264 0200 6869 0201 01"},
    {1098, 1098, {40}, false, SEND(sendSeekInContainer(3, 260)), "cc 03 0401"},
    {1098, 1098, {-40}, false, SEND(sendSeekInContainer(3, 260)), "nothing"},
    {1098, 1098, {-39}, false, SEND(sendSellItem(3031, 0, 300, true)), "7b d70b 00 2c 01"},
    {1098, 1098, {39}, false, SEND(sendSellItem(3031, 0, 300, true)), "7b d70b 00 2c01 01"},
    {900, 900, {}, false, SEND(sendShareExperience(true)), "a8 01 00"},
    {910, 910, {}, false, SEND(sendShareExperience(true)), "a8 01"},
    {1098, 1098, {}, false, SEND(sendStop()), "69"},
    {1098, 1098, {}, false, SEND(sendTalk(Channel, 7, "", "hi")), "96 06 0700 0200 6869"},
    {1098, 1098, {}, false, SEND(sendTalk(Say, 7, "Bob", "hi")), "96 01 0200 6869"},
    {1098, 1098, {}, false, SEND(sendTalk(PrivateTo, 7, "Bob", "hi")), "96 05 0300 426f62 0200 6869"},
    {1098, 820, {}, false, SEND(sendTalk(Channel, 7, "", "hi")), "96 ff 0700 0200 6869"},
    {1098, 1098, {}, false, SEND(sendTalk(ChannelManagement, 7, "", "hi")), "96 0e 0700 0200 6869"},
    {1098, 1098, {}, false, SEND(sendTalk(GamemasterPrivateTo, 7, "Bob", "hi")), "96 10 0300 426f62 0200 6869"},
    // No byte for this mode at this version, yet the receiver follows as the client mode says.
    {1098, 1098, {}, false, SEND(sendTalk(NpcTo, 7, "Bob", "hi")), "96 ff 0300 426f62 0200 6869"},
    {1098, 1098, {}, false, SEND(sendTalk(Say, 0, "", std::string(255, 'y'))), kLongestTalk.c_str()},
    {1098, 1098, {}, false, SEND(sendTalk(Say, 0, "", kLongTalk)), "nothing", "message too large"},
    {1098, 1098, {}, false, SEND(sendTalk(Say, 0, "", "")), "nothing"},
    {1098, 1098, {}, false, SEND(sendTransferCoins("Bob", 250)), "ef 0300 426f62 fa00"},
    {1098, 1098, {}, false, SEND(sendTurnNorth()), "6f"},
    {1098, 1098, {}, false, SEND(sendTurnEast()), "70"},
    {1098, 1098, {}, false, SEND(sendTurnSouth()), "71"},
    {1098, 1098, {}, false, SEND(sendTurnWest()), "72"},
    {1098, 1098, {}, false, SEND(sendUpContainer(3)), "88 03"},
    {1098, 1098, {}, false, SEND(sendUseItem(kTile, 3031, 2, 5)), "82 6400c80007 d70b 02 05"},
    {1098, 1098, {}, false, SEND(sendUseItem(kSlot, 3031, 0, 1)), "82 ffff4300 02 d70b 00 01"},
    {1098,
     1098,
     {},
     false,
     SEND(sendUseItemWith(kTile, 3031, 2, kOther, 1987, 3)),
     "83 6400c80007 d70b 02 3412785609 c307 03"},
    {1098, 1098, {}, false, SEND(sendUseOnCreature(kTile, 3031, 2, 0x10000007)), "84 6400c80007 d70b 02 07000010"},
    {1098, 1098, {}, false, SEND(sendWalkNorth()), "65"},
    {1098, 1098, {}, false, SEND(sendWalkEast()), "66"},
    {1098, 1098, {}, false, SEND(sendWalkSouth()), "67"},
    {1098, 1098, {}, false, SEND(sendWalkWest()), "68"},
    {1098, 1098, {}, false, SEND(sendWalkNorthEast()), "6a"},
    {1098, 1098, {}, false, SEND(sendWalkSouthEast()), "6b"},
    {1098, 1098, {}, false, SEND(sendWalkSouthWest()), "6c"},
    {1098, 1098, {}, false, SEND(sendWalkNorthWest()), "6d"},
};

// Removes the blanks that group the payload's fields, since the peer prints its frames without
// them. "nothing" passes through unchanged.
std::string compact(const char* text)
{
    std::string out(text);
    out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
    return out;
}

// Logs a real ProtocolGame in to a scripted peer and checks what the peer reads. g_game is shared
// by the whole process, so the bot-call rule is reset on both sides of each test, and TearDown
// searches the log for private texts.
class ClientRequestsTest : public ScriptEventsTest {
protected:
    void SetUp() override
    {
        ScriptEventsTest::SetUp();
        registerProtocolGameApi();
        // With the rule off and no input check installed, calls made from scripts are not refused
        // unless a test asks for it.
        g_game.setDenyBotCall(false);
        g_game.setInputEventCheck(nullptr);
    }

    void TearDown() override
    {
        // Runs before the base tear-down and covers the whole log history of the test. Refused
        // requests matter most here: the talk that is too long must be reported without quoting
        // its text.
        for(const qvtest::LoggedLine& line : qvtest::logHistory())
            for(const char* text : kPrivateTexts)
                EXPECT_EQ(line.message.find(text), std::string::npos) << line.message;
        g_game.setDenyBotCall(false);
        g_game.setInputEventCheck(nullptr);
        ScriptEventsTest::TearDown();
    }

    // Both versions are set together, because a request's layout may depend on either.
    static void useVersions(int client, int protocol)
    {
        g_game.setClientVersion(client);
        g_game.setProtocolVersion(protocol);
    }

    // Logged in at 1098 with the peer's key: checksum and XTEA on from here.
    ProtocolGamePtr loggedIn(Peer& peer)
    {
        useVersions(1098, 1098);
        // The login is encrypted with the peer's public key, so the peer can open it and take the
        // XTEA key from inside.
        EXPECT_TRUE(g_crypt.rsaSetPublicKey(peer.n, peer.e));
        ProtocolGamePtr protocol(new ProtocolGame);
        // Watching starts before login, so the event of the connection cannot be missed by the
        // wait below.
        watch("p", protocol);
        protocol->login("acc", "pw", "127.0.0.1", peer.port, "Hero", "", "key");
        // The login packet may be sent once the connection stands, and this event is the sign of
        // it.
        EXPECT_TRUE(waitEvents(1));
        // After this packet both sides encrypt, which is why the peer's steps switch XTEA on right
        // after the login.
        protocol->sendLoginPacket(0x11223344, 0x55);
        return protocol;
    }

    // Builds the peer's script: checksums on, read the login, take the XTEA key from it, read the
    // given number of frames, then expect the end of the connection. The count must match what the
    // test sends, as the step after the last frame is the end and not another frame.
    static std::string peerSteps(std::size_t frames)
    {
        std::string steps = R"({"steps": [{"checksum": true}, {"login": true}, {"xtea": "from-login"})";
        for(std::size_t i = 0; i < frames; ++i)
            steps += R"(, {"recv_frame": true})";
        return steps + R"(, {"eof": true}]})";
    }
};

TEST_F(ClientRequestsTest, EachRequestIsLaidOutAsItsVersionAndFeaturesSay)
{
    // The peer needs the total before it starts. Each row sends its marker, and its own frame too
    // unless the payload is "nothing", so it counts as one or two.
    std::size_t frames = 0;
    for(const Row& row : kRows)
        frames += compact(row.payload) == "nothing" ? 1 : 2;
    Peer peer(peerSteps(frames));
    ProtocolGamePtr protocol = loggedIn(peer);

    for(std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.request);
        // The versions come first, so the features read and switched below are those of this row's
        // version.
        useVersions(row.clientVersion, row.protocolVersion);
        std::vector<std::pair<Qvc::GameFeature, bool>> before;
        for(int number : row.features) {
            const auto feature = static_cast<Qvc::GameFeature>(std::abs(number));
            // The value is saved before it is changed, so the row can be undone.
            before.emplace_back(feature, g_game.getFeature(feature));
            g_game.setFeature(feature, number > 0);
        }
        protocol->setExtendedOpcodesEnabled(row.extendedOpcodes);
        // Marks where the row's own log lines begin; earlier rows may have logged too.
        m_logMark = qvtest::logHistory().size();

        // Stays empty when the call returns normally, which matches the default of row.thrown.
        std::string thrown;
        try {
            row.call(*protocol);
        } catch(const stdext::exception& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, row.thrown);
        std::vector<qvtest::LoggedLine> logged = qvtest::logHistory();
        logged.erase(logged.begin(), logged.begin() + static_cast<std::ptrdiff_t>(m_logMark));
        // The first character of the text is tested, so an empty one stands for no log lines at
        // all.
        EXPECT_EQ(logged.size(), *row.line ? 1u : 0u);
        // The second condition keeps logged[0] from being read when the expected line did not
        // come.
        if(*row.line && !logged.empty()) {
            // An error, with the sender that refused as its location.
            EXPECT_EQ(logged[0].level, Fw::LogError);
            // The newline is part of the prefix, so the first line must match in full and not
            // merely begin alike. The place of the call follows it.
            EXPECT_EQ(logged[0].message.rfind(std::string("ERROR: ") + row.line + "\n", 0), 0u) << logged[0].message;
            EXPECT_NE(logged[0].message.find("[C++]: ProtocolGame::send"), std::string::npos) << logged[0].message;
        }

        // After each row, so the peer's frames split into rows.
        qvtest::sendMarker(*protocol, i);
        // Undone in reverse, so that a feature named twice in a row would still end at its first
        // saved value.
        for(auto it = before.rbegin(); it != before.rend(); ++it)
            g_game.setFeature(it->first, it->second);
    }
    // The shared state returns to that of the login before the connection is closed.
    protocol->setExtendedOpcodesEnabled(false);
    useVersions(1098, 1098);

    // The last marker shows that all earlier frames have arrived, as they travel in order.
    // Disconnecting sooner could cut off frames still on their way.
    EXPECT_TRUE(pollUntil([&] { return peer.saw(markerLine(std::size(kRows) - 1)); }, 10000));
    protocol->disconnect();
    std::vector<std::string> lines = peer.finish();
    ASSERT_GE(lines.size(), 1u);
    // "done" closes the peer's output. It is taken off so that the end of the connection is the
    // last line left.
    EXPECT_EQ(lines.back(), "done");
    lines.pop_back();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("login ", 0), 0u) << lines.front();

    // The frames between two markers are what that row sent.
    std::size_t next = 1;
    for(std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.request);
        std::vector<std::string> sent;
        const std::string marker = markerLine(i);
        // Gathers lines up to this row's marker; the bound stops the loop if the marker never
        // came.
        while(next < lines.size() && lines[next] != marker)
            sent.push_back(lines[next++]);
        // Ends the test here, because without the marker the later frames could not be given to
        // their rows.
        ASSERT_LT(next, lines.size()) << "no marker for this row";
        // Steps over the marker to the next row's first frame.
        ++next;
        const std::string payload = compact(row.payload);
        // Compares the whole list, so a second frame fails a row just as a missing or different
        // one does.
        EXPECT_EQ(sent,
                  payload == "nothing" ? std::vector<std::string>{} : std::vector<std::string>{"frame " + payload});
    }
    // All frames belong to a row when the one line left is the last.
    EXPECT_EQ(next, lines.size() - 1) << "the peer's eof";
}

TEST_F(ClientRequestsTest, ScriptCallsOutsideInputAreRefusedButThePlainPingLeaves)
{
    // Two frames are expected: the ping from the script and the attack made natively. The refused
    // attack must not add a third.
    Peer peer(peerSteps(2));
    ProtocolGamePtr protocol = loggedIn(peer);
    const bool clientPing = g_game.getFeature(Qvc::GameClientPing);
    const bool attackSequence = g_game.getFeature(Qvc::GameAttackSequence);
    // Without this feature the ping is the plain byte 1d; with it, the ping would travel as
    // extended opcode 2.
    g_game.disableFeature(Qvc::GameClientPing);
    // Makes the attack carry its second number, so 6 and 8 both show in the frame awaited below.
    g_game.enableFeature(Qvc::GameAttackSequence);
    // The rule refuses a script's call when the input check says that no input event is being
    // handled, which this check answers throughout.
    g_game.setDenyBotCall(true);
    g_game.setInputEventCheck([] { return false; });
    // Both calls are made from C++ but inside a Lua call, which is what the rule looks at. The
    // refused attack returns quietly, so the ping after it still runs.
    bindGlobals({
        {"requestFromScript",
         [protocol] {
             protocol->sendAttack(5, 7);
             protocol->sendPing();
         }},
    });
    m_logMark = qvtest::logHistory().size();
    run("requestFromScript()");
    // Exactly one refusal is logged: the attack's, and none for the ping.
    EXPECT_EQ(loggedWith("caught a lua call to a bot protected game function, the call was cancelled"), 1);
    // Natively, outside any script call, the rule lets the attack pass.
    protocol->sendAttack(6, 8);
    EXPECT_TRUE(pollUntil([&] { return peer.saw("frame a10600000008000000"); }, 5000));
    protocol->disconnect();
    std::vector<std::string> lines = peer.finish();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("login ", 0), 0u) << lines.front();
    // The login line is checked by its beginning and removed, leaving lines whose full text is
    // known.
    lines.erase(lines.begin());
    // The order shows that the ping left before the native attack and that nothing was sent for
    // sendAttack(5, 7).
    EXPECT_EQ(lines, (std::vector<std::string>{"frame 1d", "frame a10600000008000000", "eof", "done"}));
    // The bound function holds its own copy of protocol, so the global is cleared to let it go.
    run("requestFromScript = nil");
    g_game.setFeature(Qvc::GameClientPing, clientPing);
    g_game.setFeature(Qvc::GameAttackSequence, attackSequence);
}

TEST_F(ClientRequestsTest, ScriptsWritePositionsAndAreToldWhenExtendedOpcodesAreOff)
{
    // written and survived are globals on purpose, as the C++ side reads them by name afterwards.
    // The protocol is never connected: refusing the extended opcode needs no connection, just the
    // switch being off.
    run(R"(
        local p = ProtocolGame.create()
        local m = OutputMessage.create()
        p:addPosition(m, {x = 1, y = 2, z = 3})
        local bytes = {}
        for i = 1, #m:getBuffer() do bytes[i] = string.format('%02x', m:getBuffer():byte(i)) end
        written = table.concat(bytes)
        p:sendExtendedOpcode(9, 'data')
        -- No message: nothing to write into, and no crash.
        p:addPosition(nil, {x = 1, y = 2, z = 3})
        survived = true
    )");
    // Set by the script's last statement, so it proves that the call with nil returned and the
    // script went on.
    EXPECT_EQ(text("survived"), "true");
    // x and y take two bytes each, low byte first, and z takes one: 0100, 0200, 03.
    EXPECT_EQ(text("written"), "0100020003");
    EXPECT_EQ(loggedWith("Unable to send extended opcode 9, extended opcodes are not enabled"), 1);
    // With the script's place and the sender's.
    EXPECT_EQ(loggedWith("test.lua:"), 1);
    // The script's file and the sender are each logged once, so the one refusal can be traced from
    // either side.
    EXPECT_EQ(loggedWith("[C++]: ProtocolGame::sendExtendedOpcode"), 1);
}

} // namespace
