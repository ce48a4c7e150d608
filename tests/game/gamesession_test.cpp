// The game session's life over the Python peer: refused logins, every way the game ends, the connection check,
// the ping cycle, shutdown while connected, and the bot-call rule once the game has started.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/outputmessage.h"
#include "scriptapi/dispatcherapi.h"
#include "support/gamesession.h"
#include "world/localplayer.h"

namespace {

using qvtest::frameLine;
using qvtest::Peer;

class GameSessionLifeTest : public qvtest::GameSessionTest {
protected:
    // One native frame to the peer, which it waits for before its next step.
    void sendRaw(uint8_t byte)
    {
        // The frame goes straight through the protocol, past the session's own actions.
        OutputMessagePtr message(new OutputMessage);
        message->addU8(byte);
        protocol->send(message);
    }
};

TEST_F(GameSessionLifeTest, RefusedLoginsChangeNothing)
{
    useVersion(860);
    // The version is taken away again after the setup, so the version is what this login is
    // refused for.
    g_game.setProtocolVersion(0);
    takeCalls();
    try {
        g_game.loginWorld("acc", "secret", "World", "127.0.0.1", 7171, "Hero", "", "");
        ADD_FAILURE() << "no exception";
    } catch(const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "Must set a valid game protocol version before logging.");
    }
    // The refusal comes before the session creates or stores anything, so no half-made login is
    // left to clean up.
    EXPECT_EQ(g_game.getLocalPlayer(), nullptr);
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    EXPECT_EQ(g_game.getCharacterName(), "");

    // Ports a connection cannot take are refused, not cut to 16 bits.
    g_game.setProtocolVersion(860);
    takeCalls();
    // Cut to 16 bits these would become 65535, 0 and 7171. The last would look like a perfectly
    // good port, so the range must be checked on the full number.
    for(int port : {-1, 65536, 65536 + 7171}) {
        SCOPED_TRACE(port);
        try {
            g_game.loginWorld("acc", "secret", "World", "127.0.0.1", port, "Hero", "", "");
            ADD_FAILURE() << "no exception";
        } catch(const stdext::exception& e) {
            EXPECT_STREQ(e.what(), "The world port must be between 0 and 65535.");
        }
        EXPECT_EQ(g_game.getProtocolGame(), nullptr);
        EXPECT_EQ(g_game.getCharacterName(), "");
        EXPECT_FALSE(g_game.isLogging());
    }
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});

    Peer peer(steps(loginSteps(860) + R"(, {"eof": true})"));
    ASSERT_TRUE(login(peer, 860));
    // The player is held here so that the checks after the refused login compare the object itself
    // and not just its name.
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    try {
        g_game.loginWorld("other", "secret", "Elsewhere", "127.0.0.1", peer.port, "Villain", "", "");
        ADD_FAILURE() << "no exception";
    } catch(const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to login into a world while already online or logging.");
    }
    EXPECT_EQ(g_game.getLocalPlayer(), player);
    EXPECT_EQ(g_game.getProtocolGame(), protocol);
    // None of the second call's values may be stored, not even for a moment that a callback could
    // see: the names are still those of the first login.
    EXPECT_EQ(g_game.getCharacterName(), "Hero");
    EXPECT_EQ(g_game.getWorldName(), "World");
    EXPECT_EQ(player->getName(), "Hero");
    // The refused call does not disturb the login that was already on its way.
    EXPECT_TRUE(g_game.isLogging());
    g_game.cancelLogin();
    peer.finish();
}

TEST_F(GameSessionLifeTest, ARefusedConnectIsAnErrorAndNoGameEnd)
{
    useVersion(860);
    takeCalls();
    const uint16_t port = qvtest::closedPort();
    // Port 0 would mean that no closed port was found to connect to.
    ASSERT_NE(port, 0);
    g_game.loginWorld("acc", "secret", "World", "127.0.0.1", port, "Hero", "", "");
    EXPECT_TRUE(g_game.isLogging());
    // The call to loginWorld returned while the connect was still pending, so its failure arrives
    // later, through the event loop.
    ASSERT_TRUE(settleUntil([&] { return !g_game.isLogging(); }));
    const std::vector<std::string> calls = takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The system's error text is left open. Checked are the callback's name at the very start and
    // the code 111 after the text, which is "connection refused" on Linux. As this is the sole
    // call, onGameEnd() was not made.
    EXPECT_EQ(calls[0].rfind("onConnectionError(\"", 0), 0u) << calls[0];
    EXPECT_NE(calls[0].find("\", 111)"), std::string::npos) << calls[0];
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
}

TEST_F(GameSessionLifeTest, AServerCloseWhileOnlineEndsTheGameSilently)
{
    Peer peer(startedSteps(R"(, {"close": "fin"})"));
    ASSERT_TRUE(login(peer, 860));
    ASSERT_TRUE(waitStarted(peer));
    ASSERT_TRUE(settleUntil([&] { return !g_game.isOnline(); }));
    // The close is told as an ordinary end of the game, with no onConnectionError() before or
    // after it.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"onGameStart()", "onGameEnd()"}));
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    EXPECT_EQ(g_game.getLocalPlayer(), nullptr);
    EXPECT_EQ(g_game.getCharacterName(), "");
    EXPECT_EQ(g_game.getWorldName(), "");
    peer.finish();
}

TEST_F(GameSessionLifeTest, CancellingALoginSendsTheLogoutAndCloses)
{
    Peer peer(steps(loginSteps(860) + R"(, {"recv_frame": true}, {"eof": true})"));
    ASSERT_TRUE(login(peer, 860));
    // The challenge answered: the login packet has left.
    ASSERT_TRUE(settleUntil([&] { return protocol->getConnection()->getSocketWrites() > 0; }));
    // Not online: a safe logout sends nothing.
    g_game.safeLogout();
    // A login that is cancelled before the game starts still sends the logout, and the session
    // lets go of its protocol at once.
    g_game.cancelLogin();
    EXPECT_FALSE(g_game.isLogging());
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    const std::vector<std::string> lines = peer.finish();
    ASSERT_GE(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[lines.size() - 3], frameLine("14"));
    EXPECT_EQ(lines[lines.size() - 2], "eof");
    // No game had started, so there is no onGameEnd() to tell.
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});
}

TEST_F(GameSessionLifeTest, ASilentConnectionIsFailingUntilDataFlows)
{
    // After the start the peer stays silent until it gets a frame, so the test decides when data
    // flows again.
    Peer peer(startedSteps(R"(, {"recv_frame": true}, {"frame": "a800"}, {"recv_frame": true}, {"eof": true})"));
    ASSERT_TRUE(login(peer, 860));
    ASSERT_TRUE(waitStarted(peer));
    takeCalls();
    advance(4000);
    EXPECT_TRUE(g_game.isConnectionOk());
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});
    // Together with the 4000 ms above this makes 5000 ms without data, where the state turns to
    // failing.
    advance(1000);
    EXPECT_FALSE(g_game.isConnectionOk());
    // The state is worked out when asked, but scripts hear of it from a scheduled check, which
    // needs more clock time to run.
    advance(3000);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onConnectionFailing(true)"});

    // The peer answers the frame with one of its own.
    sendRaw(1);
    // Both conditions are needed: the peer's log shows that our frame arrived, and the session's
    // state shows that the reply came back.
    ASSERT_TRUE(settleUntil([&] { return peer.saw(frameLine("01")) && g_game.isConnectionOk(); }));
    advance(1000);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onConnectionFailing(false)"});

    // Failing again when the game ends: the false comes right after the end.
    advance(5000);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onConnectionFailing(true)"});
    g_game.forceLogout();
    // The session closes the open warning itself, so a script that was told true also hears false,
    // even though no more data will come.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"onGameEnd()", "onConnectionFailing(false)"}));
    peer.finish();
    // The check must not go on running once the game is over.
    advance(5000);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});
}

TEST_F(GameSessionLifeTest, OnePingIsOutAtATime)
{
    // The peer starts the game with a8, answers the first ping twice in one frame (1e1e) and the
    // second one through the extended opcode 2 with an empty text (32020000). Both forms have to
    // count as answers.
    Peer peer(steps(loginSteps(953) + R"(, {"frame": "a800"}, {"recv_frame": true}, {"recv_frame": true},)"
                                      R"( {"frame": "1e1e"}, {"recv_frame": true}, {"frame": "32020000"},)"
                                      R"( {"recv_frame": true}, {"eof": true})"));
    ASSERT_TRUE(login(peer, 953));
    ASSERT_TRUE(waitStarted(peer));
    takeCalls();
    // There is no result before the first answer.
    EXPECT_EQ(g_game.getPing(), -1);
    advance(999);
    // The first ping is due 1000 ms after the start. At 999 ms the peer gets 200 ms to see one and
    // must not.
    ASSERT_FALSE(settleUntil([&] { return peer.saw(frameLine("1d")); }, 200));
    advance(1);
    // Answered 40 ms after it left; the second answer is a stray.
    time.nextFrame(40);
    ASSERT_TRUE(settleUntil([&] { return loggedWith("got an invalid ping from server") == 1; }));
    // The stray answer is logged as invalid but still calls back, repeating the last result of 40.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"onPingBack(40)", "onPingBack(40)"}));
    EXPECT_EQ(g_game.getPing(), 40);
    advance(260);
    // The value grows while no new ping leaves: 40 ms until the answer plus 260 since make 300 ms
    // from when the ping was sent.
    EXPECT_EQ(g_game.getPing(), 300);
    // The next leaves the ping delay after the answer: the stray one did not stop the cycle.
    advance(739);
    // 300 and 739 make 1039, still counted from the first ping. One millisecond later, 1000 ms
    // after the answer, the second ping leaves, the count starts afresh and the last result of 40
    // shows again.
    EXPECT_EQ(g_game.getPing(), 1039);
    advance(1);
    EXPECT_EQ(g_game.getPing(), 40);
    time.nextFrame(25);
    ASSERT_TRUE(settleUntil([&] { return text("#calls") == "1"; }));
    // The time is measured from the second ping, so nothing of the stray answer or of the first
    // ping is left in it.
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onPingBack(25)"});
    g_game.forceLogout();
    const std::vector<std::string> lines = peer.finish();
    ASSERT_GE(lines.size(), 5u);
    // Exactly two pings stand before the logout, one for each time the delay ran out.
    EXPECT_EQ(lines[lines.size() - 5], frameLine("1d"));
    EXPECT_EQ(lines[lines.size() - 4], frameLine("1d"));
    EXPECT_EQ(lines[lines.size() - 3], frameLine("14"));
    EXPECT_EQ(g_game.getPing(), -1);
}

TEST_F(GameSessionLifeTest, AMessageStopsWhereItsHandlingDisconnected)
{
    // The frame holds the login error "bad" three times and then an opcode 00, which has no
    // parser. Reading on after the first error would therefore show in the calls or in the log.
    Peer peer(steps(loginSteps(860) + R"(, {"frame": "14030062616414030062616414030062616400"}, {"recv_frame": true},)"
                                      R"( {"eof": true})"));
    // The callback still records the error and then cancels the login from inside the parser. The
    // garbage collection drops what scripts hold of the protocol, so the parser must itself keep
    // alive whatever it still uses.
    run("local record = g_game.onLoginError"
        " g_game.onLoginError = function(...) record(...) g_game.cancelLogin() collectgarbage() end");
    // Logged in by hand: only the session holds the protocol while the message is parsed.
    useVersion(860);
    ASSERT_TRUE(g_crypt.rsaSetPublicKey(peer.n, peer.e));
    takeCalls();
    g_game.loginWorld("acc", "secret", "World", "127.0.0.1", peer.port, "Hero", "", "SessKey42");
    ASSERT_TRUE(settleUntil([&] { return g_game.getProtocolGame() == nullptr; }));
    const std::vector<std::string> lines = peer.finish();
    ASSERT_GE(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[lines.size() - 3], frameLine("14"));
    // One error out of three: the two behind it and the 00 are left unread, without a parse
    // failure being logged.
    EXPECT_EQ(takeCalls(), std::vector<std::string>{R"(onLoginError("bad"))"});
    EXPECT_EQ(loggedWith("parse message exception"), 0);
}

TEST_F(GameSessionLifeTest, TerminateWhileConnectedClosesWithoutACallback)
{
    Peer peer(startedSteps(R"(, {"eof": true})"));
    ASSERT_TRUE(login(peer, 860));
    ASSERT_TRUE(waitStarted(peer));
    takeCalls();
    // Online, alive, connected, and native code passes the rule.
    EXPECT_TRUE(g_game.canPerformGameAction());
    EXPECT_TRUE(g_game.isConnectionOk());
    g_game.terminate();
    EXPECT_FALSE(g_game.canPerformGameAction());
    // Both questions can be asked when no protocol is left, and the answer is then false.
    EXPECT_FALSE(g_game.isConnectionOk());
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    const std::vector<std::string> lines = peer.finish();
    EXPECT_EQ(lines[lines.size() - 2], "eof");
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});
    // The fixture still holds the protocol, so its state can be checked after the session has
    // dropped it.
    EXPECT_FALSE(protocol->isConnected());
    // Other tests use the same g_game, so it has to be brought up again after terminate().
    g_game.init();
}

class GameBotRuleTest : public GameSessionLifeTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first; the scripts of this class also need g_dispatcher and its
        // event objects.
        GameSessionLifeTest::SetUp();
        registerDispatcherApi();
        registerEventClasses();
    }
    // A script's timer calls the function once the test lets clock time pass.
    void fromTimer(const std::string& call)
    {
        // The call runs when the event fires and not inside run(), so it reaches the session as a
        // timer's call with no key press behind it.
        run("g_dispatcher.scheduleEvent(function() " + call + " end, 10)");
        advance(10);
    }
};

TEST_F(GameBotRuleTest, AfterGameStartAScriptTimerCannotLogOut)
{
    Peer peer(startedSteps(R"(, {"recv_frame": true}, {"eof": true})"));
    ASSERT_TRUE(login(peer, 860));
    ASSERT_TRUE(waitStarted(peer));
    takeCalls();
    const std::string refused = "caught a lua call to a bot protected game function, the call was cancelled";
    fromTimer("g_game.safeLogout()");
    EXPECT_EQ(loggedWith(refused), 1);
    const std::vector<qvtest::LoggedLine> lines = qvtest::logHistory();
    // The log line carries the Lua stack, so the script that made the refused call can be found.
    EXPECT_NE(lines.back().message.find("stack traceback"), std::string::npos) << lines.back().message;
    // Asked directly, the check answers false and logs the refusal again, which brings the count
    // to 2.
    EXPECT_EQ(text("g_game.checkBotProtection()"), "false");
    EXPECT_EQ(loggedWith(refused), 2);
    // From a key press it leaves.
    inInputEvent = true;
    run("g_game.safeLogout()");
    inInputEvent = false;
    ASSERT_TRUE(settleUntil([&] { return peer.saw(frameLine("14")); }));
    EXPECT_EQ(loggedWith(refused), 2);
    // A safe logout merely sends the request. The game goes on until the server closes it or the
    // login is cancelled.
    EXPECT_TRUE(g_game.isOnline());
    g_game.cancelLogin();
    peer.finish();
}

TEST_F(GameBotRuleTest, AForcedLogoutFromATimerEndsTheGameButItsRequestIsRefused)
{
    Peer peer(startedSteps(R"(, {"eof": true})"));
    ASSERT_TRUE(login(peer, 860));
    ASSERT_TRUE(waitStarted(peer));
    takeCalls();
    // The two halves of a forced logout part here: sending 14 is subject to the rule, while ending
    // the game and closing the connection are not.
    fromTimer("g_game.forceLogout()");
    EXPECT_EQ(loggedWith("caught a lua call to a bot protected game function, the call was cancelled"), 1);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"onGameEnd()"});
    EXPECT_FALSE(g_game.isOnline());
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    // The peer sees the close and nothing before it.
    const std::vector<std::string> lines = peer.finish();
    EXPECT_EQ(lines[lines.size() - 2], "eof");
    // The last frame before the close is the modes request from the game start, so no 14 went out.
    EXPECT_EQ(lines[lines.size() - 3], frameLine("a0 02 00 01"));
}

TEST_F(GameBotRuleTest, TheSessionsOwnRequestsPutTheRuleBackAsTheyFoundIt)
{
    // The first two frames the peer receives are the answer to its ping (1e) and the script's ping
    // (1d). It then answers that ping and starts the game in one frame, 1d a8 00, and receives the
    // modes request, another ping and the logout.
    Peer peer(steps(loginSteps(860) + R"(, {"frame": "1e"}, {"recv_frame": true}, {"recv_frame": true},)"
                                      R"( {"frame": "1da800"}, {"recv_frame": true}, {"recv_frame": true},)"
                                      R"( {"recv_frame": true}, {"eof": true})"));
    ASSERT_TRUE(login(peer, 860));
    // Before the game starts: a server ping answered, a script's ping; the rule stays unarmed.
    ASSERT_TRUE(settleUntil([&] { return peer.saw(frameLine("1e")); }));
    // Answering the ping must not arm the rule as a side effect before there is a game to protect.
    EXPECT_FALSE(g_game.isDenyingBotCall());
    fromTimer("g_game.ping()");
    EXPECT_FALSE(g_game.isDenyingBotCall());
    // Once it has started (the answer to that ping, then the first opcode above 0x32), a script timer's
    // ping still leaves and the rule stays armed.
    ASSERT_TRUE(settleUntil([&] { return peer.saw(frameLine("a0 02 00 01")); }));
    EXPECT_TRUE(g_game.isDenyingBotCall());
    fromTimer("g_game.ping()");
    // A ping that switched the rule off for itself and forgot to restore it would open the way for
    // every later timer call.
    EXPECT_TRUE(g_game.isDenyingBotCall());
    // The rule is armed by now, so the logout is made as if from a key press; otherwise its
    // request could be refused and the 14 below would be missing.
    inInputEvent = true;
    run("g_game.cancelLogin()");
    inInputEvent = false;
    const std::vector<std::string> lines = peer.finish();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
              (std::vector<std::string>{frameLine("1e"), frameLine("1d"), frameLine("a0 02 00 01"), frameLine("1d"),
                                        frameLine("14"), "eof", "done"}));
    // Neither ping was refused, before the start or after it.
    EXPECT_EQ(loggedWith("caught a lua call to a bot protected game function"), 0);
}

} // namespace
