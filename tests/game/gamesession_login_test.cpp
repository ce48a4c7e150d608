// g_game logging in to the Python peer at several versions: the challenge, the login messages, the pending
// game and the enter-game answer, the game start's modes request, and pings in both directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gamesession.h"
#include "world/localplayer.h"
#include "world/sessionlink.h"

namespace {

using qvtest::endLineAfter;
using qvtest::frameLine;
using qvtest::Peer;

// Three doubles as the wire carries them (precision 2): 1.5, 2.25, -0.5.
const char* const kSpeedFormula = "02 95 00 00 80 02 e0 00 00 80 02 cd ff ff 7f";

class GameLoginTest : public qvtest::GameSessionTest {};

TEST_F(GameLoginTest, At740TheLoginLeavesAtConnectAnd0AIsTheLoginMessage)
{
    // After the opcode 0a come the id, low byte first (01 00 00 10 is 0x10000001), the beat (64 00
    // is 100) and the bug report flag 01. The FF behind it both ends the message and starts the
    // game. The two frames the peer then waits for are the modes request and the logout.
    Peer peer(steps(loginSteps(740) + R"(, {"frame": "0a010000106400 01ff"}, {"recv_frame": true},)"
                                      R"( {"recv_frame": true}, {"eof": true})"));
    ASSERT_TRUE(login(peer, 740));
    ASSERT_TRUE(waitStarted(peer));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"onLogin()", "onGameStart()"}));
    EXPECT_EQ(loggedWith(endLineAfter(10)), 1);
    EXPECT_EQ(g_game.getLocalPlayer()->getId(), 0x10000001u);
    EXPECT_EQ(g_game.getServerBeat(), 100);
    EXPECT_TRUE(g_game.canReportBugs());
    // The world sees the same player and beat.
    EXPECT_EQ(SessionLink::localPlayer(), CreaturePtr(g_game.getLocalPlayer()));
    EXPECT_EQ(SessionLink::serverBeat(), 100);
    g_game.forceLogout();
    const std::vector<std::string> lines = peer.finish();
    // The five lines are the login packet, the modes request, the logout, the end of the
    // connection and the peer's closing line.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], frameLine("a0 02 00 01"));
    EXPECT_EQ(lines[2], frameLine("14"));
    EXPECT_EQ(lines[3], "eof");
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onGameEnd()"});
    // The end of the game puts the beat back from 100 to 50 and clears the player, in g_game and
    // in the world's view of it alike.
    EXPECT_EQ(g_game.getServerBeat(), 50);
    EXPECT_EQ(SessionLink::serverBeat(), 50);
    EXPECT_EQ(SessionLink::localPlayer(), nullptr);
    EXPECT_FALSE(g_game.canReportBugs());
}

TEST_F(GameLoginTest, At860TheChallengeIsAnsweredOnce)
{
    // The 1f here is a second challenge. Its five bytes are read, so the FF is met right after
    // opcode 31, but no second login packet goes out. The FF then starts the game.
    Peer peer(steps(loginSteps(860) + R"(, {"frame": "1f4433221155ff"}, {"recv_frame": true}, {"recv_frame": true},)"
                                      R"( {"eof": true})"));
    ASSERT_TRUE(login(peer, 860));
    ASSERT_TRUE(waitStarted(peer));
    EXPECT_EQ(loggedWith("login packet already sent"), 1);
    EXPECT_EQ(loggedWith(endLineAfter(31)), 1);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onGameStart()"});
    // A message that fails to parse leaves the connection open.
    EXPECT_TRUE(protocol->isConnected());
    g_game.cancelLogin();
    const std::vector<std::string> lines = peer.finish();
    ASSERT_GE(lines.size(), 4u);
    // Counting from the end leaves out the login frames, whose number depends on the version.
    EXPECT_EQ(lines[lines.size() - 3], frameLine("14"));
    EXPECT_EQ(lines[lines.size() - 2], "eof");
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onGameEnd()"});
}

TEST_F(GameLoginTest, At1000ThePendingGameIsEnteredOnRequest)
{
    // The beat is 32 00, or 50, and the byte after the speed formula is the bug report flag, here
    // 00. The peer sends 0f0f after it has received the client's 0f. The first of these answers
    // calls onEnterGame() and then starts the game; the second finds it running and calls
    // onEnterGame() alone.
    Peer peer(steps(loginSteps(1000) + R"(, {"frame": "17 01000010 3200 )" + std::string(kSpeedFormula) +
                    R"( 00 ff"}, {"frame": "0a"}, {"recv_frame": true}, {"frame": "0f0f"}, {"recv_frame": true},)"
                    R"( {"recv_frame": true}, {"eof": true})"));
    ASSERT_TRUE(login(peer, 1000));
    // The modes request leaves at the game start and has a fifth byte at this version, where 860
    // sends four.
    ASSERT_TRUE(settleUntil([&] { return peer.saw(frameLine("a0 02 00 01 00")); }));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"onLogin()", "onPendingGame()", "onEnterGame()", "onGameStart()",
                                                     "onEnterGame()"}));
    EXPECT_EQ(loggedWith(endLineAfter(23)), 1);
    EXPECT_FALSE(g_game.canReportBugs());
    EXPECT_TRUE(g_game.isOnline());
    g_game.forceLogout();
    const std::vector<std::string> lines = peer.finish();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[lines.size() - 5], frameLine("0f"));
    EXPECT_EQ(lines[lines.size() - 4], frameLine("a0 02 00 01 00"));
    EXPECT_EQ(lines[lines.size() - 3], frameLine("14"));
}

TEST_F(GameLoginTest, At1098TheLoginMessageCarriesItsLaterFields)
{
    // The id ends in 02 and 28 00 is a beat of 40. After the flag 01 come two single bytes, the
    // text "abc" with its length, and two bytes more. All of them must be consumed for the FF to
    // follow opcode 23.
    Peer peer(steps(loginSteps(1098) + R"(, {"frame": "17 02000010 2800 )" + std::string(kSpeedFormula) +
                    R"( 01 07 08 0300616263 0500 ff"}, {"eof": true})"));
    ASSERT_TRUE(login(peer, 1098));
    // No game starts here, so the log line for the FF is the sign that the login message has been
    // handled to its end.
    ASSERT_TRUE(settleUntil([&] { return loggedWith("unhandled opcode 255") == 1; }));
    EXPECT_EQ(loggedWith(endLineAfter(23)), 1);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onLogin()"});
    EXPECT_EQ(g_game.getLocalPlayer()->getId(), 0x10000002u);
    EXPECT_EQ(g_game.getServerBeat(), 40);
    EXPECT_TRUE(g_game.canReportBugs());
    g_game.cancelLogin();
    peer.finish();
}

TEST_F(GameLoginTest, ExtendedOpcodeZeroEnablesSendingSilently)
{
    Peer peer(steps(loginSteps(1000) +
                    R"(, {"frame": "320002006f6bff"}, {"recv_frame": true}, {"recv_frame": true}, {"eof": true})"));
    ASSERT_TRUE(login(peer, 1000));
    // The peer's 32 00 has not been handled yet at this point, so this send is refused and logged.
    // The same call after the wait below succeeds.
    run("protocol:sendExtendedOpcode(5, 'hi')");
    EXPECT_EQ(loggedWith("Unable to send extended opcode 5, extended opcodes are not enabled"), 1);
    ASSERT_TRUE(settleUntil([&] { return loggedWith("unhandled opcode 255") == 1; }));
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});
    run("protocol:sendExtendedOpcode(5, 'hi')");
    ASSERT_TRUE(settleUntil([&] { return peer.saw(frameLine("32 05 02 00 68 69")); }));
    // The world's requests leave only while the game runs.
    SessionLink::sendExtendedOpcode(58, "9,7");
    // This gives a frame that should not have left 100 ms to reach the peer. Without the pause its
    // absence below would say little.
    settleUntil(nullptr, 100);
    g_game.cancelLogin();
    const std::vector<std::string> lines = peer.finish();
    ASSERT_GE(lines.size(), 4u);
    // The frame for opcode 5 is directly followed by the logout, so the world's request 58 did not
    // go out between them.
    EXPECT_EQ(lines[lines.size() - 4], frameLine("32 05 02 00 68 69"));
    EXPECT_EQ(lines[lines.size() - 3], frameLine("14"));
    // The one line comes from the first refused send; the world's request was dropped without a
    // line of its own.
    EXPECT_EQ(loggedWith("Unable to send extended opcode"), 1);
}

TEST_F(GameLoginTest, PingOpcodesSwapWithFeature24)
{
    struct Case {
        int version;
        const char* serverPing;
        const char* answer;
    };
    // The server's two opcodes change places: at 860 it pings with 1e and answers with 1d, at 953
    // the other way round. The client's answer to a ping is 1e at both.
    for(const Case& c : {Case{860, "1e", "1d"}, Case{953, "1d", "1e"}}) {
        SCOPED_TRACE(c.version);
        markLog();
        Peer peer(steps(loginSteps(c.version) + R"(, {"frame": ")" + c.serverPing + R"("}, {"recv_frame": true},)" +
                        R"( {"frame": ")" + c.answer + R"("}, {"eof": true})"));
        ASSERT_TRUE(login(peer, c.version));
        ASSERT_TRUE(settleUntil([&] { return peer.saw(frameLine("1e")); }));
        ASSERT_TRUE(settleUntil([&] { return loggedWith("got an invalid ping from server") == 1; }));
        // The peer's second frame answers a ping that was never sent, hence the -1 and the log
        // line awaited above.
        EXPECT_EQ(takeCalls(), (std::vector<std::string>{"onPing()", "onPingBack(-1)"}));
        g_game.cancelLogin();
        peer.finish();
    }
}

} // namespace
