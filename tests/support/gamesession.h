// The game session under test, headless: g_game logging in to the Python peer or fed server bytes directly,
// its script callbacks recorded with their arguments, time driven by the test.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/crypt.h"
#include "core/eventdispatcher.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/gameapi.h"
#include "scriptapi/globalsapi.h"
#include "scriptapi/localplayerapi.h"
#include "scriptapi/networkapi.h"
#include "scriptapi/protocolgameapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "support/datbuilder.h"
#include "support/logcapture.h"
#include "support/luachunk.h"
#include "support/manualtime.h"
#include "support/peer.h"
#include "support/worldfixture.h"
#include "world/map.h"

namespace qvtest {

// "A8 05 ff" (blanks anywhere) as bytes.
inline std::string bytesOf(const std::string& hexText)
{
    std::string digits;
    for(char c : hexText)
        if(std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    std::string out;
    for(std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

// The peer's lines for a frame's payload: "frame " and lower-case hex without blanks.
inline std::string frameLine(const std::string& hexText)
{
    return "frame " + hex(bytesOf(hexText));
}

// The dispatcher's line for a message it gave up on.
inline std::string parseFailure(int unread, int last, int prev, const std::string& what)
{
    return "ProtocolGame parse message exception (" + std::to_string(unread) + " bytes unread, last opcode is " +
           std::to_string(last) + ", prev opcode is " + std::to_string(prev) + "): " + what;
}

// The dispatcher's line for the final FF of a message read exactly to it, the opcode before it given.
inline std::string endLineAfter(int opcode)
{
    return parseFailure(0, 0xFF, opcode, "unhandled opcode 255");
}

// The g_game callbacks that are recorded; each call becomes one line such as onLoginWait("wait", 5), a
// position shown as pos(x,y,z).
inline const char* const kSessionCallbacks[] = {
    "onGameStart",
    "onGameEnd",
    "onConnectionError",
    "onConnectionFailing",
    "onPing",
    "onPingBack",
    "onClientVersionChange",
    "onProtocolVersionChange",
    "onLogin",
    "onEnterGame",
    "onLoginError",
    "onLoginAdvice",
    "onLoginWait",
    "onLoginToken",
    "onUpdateNeeded",
    "onPendingGame",
    "onGMActions",
    "onDeath",
    "onTalk",
    "onTextMessage",
    "onChannelList",
    "onOpenChannel",
    "onOpenPrivateChannel",
    "onOpenOwnPrivateChannel",
    "onCloseChannel",
    "onRuleViolationChannel",
    "onRuleViolationRemove",
    "onRuleViolationCancel",
    "onRuleViolationLock",
    "onOpenNpcTrade",
    "onPlayerGoods",
    "onCloseNpcTrade",
    "onOwnTrade",
    "onCounterTrade",
    "onCloseTrade",
    "onEditText",
    "onEditList",
    "onQuestLog",
    "onQuestLine",
    "onModalDialog",
    "onTutorialHint",
    "onAddAutomapFlag",
    "onRemoveAutomapFlag",
    "onPlayerHelpersUpdate",
    "onAttackingCreatureChange",
    "onFollowingCreatureChange",
    "onCancelAttackAndFollow",
    "onFightModeChange",
    "onChaseModeChange",
    "onSafeFightChange",
    "onPVPModeChange",
    "onWalk",
    "onForceWalk",
    "onAutoWalk",
    "onAddVip",
    "onVipStateChange",
    "onOpenOutfitWindow",
    "onOpenPvpSituationsChange",
    "onUnjustifiedPointsChange",
    "onMapChangeAwareRange",
    "onItemInfo",
    "onSpellCooldown",
    "onSpellGroupCooldown",
    "onMultiUseCooldown",
    "onMapKnown",
    "onMapDescription",
};

// On the data-files fixture (resources, Lua, g_things at 1098): the data file is the test's to write
// with the builders. The session is started as the client starts it and terminated at the end.
class GameSessionTest : public WorldFilesTest {
protected:
    void SetUp() override
    {
        WorldFilesTest::SetUp();
        registerGlobalsApi();
        registerNetworkClasses();
        registerGameApi();
        registerProtocolGameApi();
        registerContainerAndThingApi();
        registerCreatureApi();
        registerItemClassesApi();
        registerCreatureSubclassesApi();
        registerLocalPlayerApi();
        g_map.init();
        g_game.init();
        g_game.setInputEventCheck([this] { return inInputEvent; });
        std::string names;
        for(const char* name : kSessionCallbacks)
            names += std::string("'") + name + "', ";
        run(R"(
            calls = {}
            function describe(v)
              if type(v) == 'string' then return string.format('%q', v) end
              if type(v) == 'table' and v.x ~= nil then return string.format('pos(%d,%d,%d)', v.x, v.y, v.z) end
              if type(v) == 'table' then
                local parts = {}
                for i = 1, #v do parts[i] = describe(v[i]) end
                return '{' .. table.concat(parts, ', ') .. '}'
              end
              if type(v) == 'userdata' then return v:getClassName() end
              return tostring(v)
            end
            -- One line in calls for a call of the name with these arguments.
            function recordCall(name, ...)
              local parts = {}
              for i = 1, select('#', ...) do parts[i] = describe((select(i, ...))) end
              calls[#calls + 1] = name .. '(' .. table.concat(parts, ', ') .. ')'
            end
            for _, name in ipairs({)" +
            names + R"(}) do
              g_game[name] = function(...) recordCall(name, ...) end
            end
        )");
        m_logMark = m_startMark = logHistory().size();
    }

    void TearDown() override
    {
        // No line of the test's run carried a secret of the login.
        const std::vector<LoggedLine> lines = logHistory();
        for(std::size_t i = m_startMark; i < lines.size(); ++i) {
            const std::string& line = lines[i].message;
            EXPECT_EQ(line.find("secret"), std::string::npos) << line;
            EXPECT_EQ(line.find("SessKey42"), std::string::npos) << line;
        }
        protocol = nullptr;
        g_game.terminate();
        g_game.setInputEventCheck(nullptr);
        g_map.clean();
        Connection::terminate();
        WorldFilesTest::TearDown();
    }

    // Client and protocol version, as a script sets them before logging in.
    static void useVersion(int version)
    {
        g_game.setClientVersion(version);
        g_game.setProtocolVersion(version);
    }

    // A protocol that parses what the test feeds it, with no connection; the game starts from it as from
    // the session's own (its requests go nowhere).
    void bareProtocol(int version)
    {
        useVersion(version);
        protocol = ProtocolGamePtr(new ProtocolGame);
        g_lua.getGlobalEnvironment();
        g_lua.pushObject(protocol);
        g_lua.setField("protocol");
        g_lua.pop();
        takeCalls();
    }

    // g_game logs in to the peer at the version with its key; returns once connected. The account,
    // password and session key are "acc", "secret" and "SessKey42"; the character "Hero" of "World".
    bool login(Peer& peer, int version)
    {
        useVersion(version);
        EXPECT_TRUE(g_crypt.rsaSetPublicKey(peer.n, peer.e));
        g_game.loginWorld("acc", "secret", "World", "127.0.0.1", peer.port, "Hero", "", "SessKey42");
        protocol = g_game.getProtocolGame();
        g_lua.getGlobalEnvironment();
        g_lua.pushObject(protocol);
        g_lua.setField("protocol");
        g_lua.pop();
        takeCalls();
        return pollUntil([&] { return protocol->isConnected(); }, 5000);
    }

    // The peer's steps up to the login packet at the version: the challenge and its answer where the
    // version has them, the framing the server uses from then on. Frames and other steps follow.
    static std::string loginSteps(int version)
    {
        if(version < 840)
            return R"({"recv": 135})";
        return R"({"checksum": true}, {"prefix": true}, {"frame": "1f4433221155"}, {"login": true},)"
               R"( {"xtea": "from-login"})";
    }
    static std::string steps(const std::string& rest) { return R"({"steps": [)" + rest + "]}"; }
    // The peer's steps that read this many frames.
    static std::string recvFrames(std::size_t count)
    {
        std::string out;
        for(std::size_t i = 0; i < count; ++i)
            out += R"(, {"recv_frame": true})";
        return out;
    }
    // At 860 the game starts with the server's first opcode above 0x32 and the modes request answers it; the
    // rest of the steps follow.
    static std::string startedSteps(const std::string& rest)
    {
        return steps(loginSteps(860) + R"(, {"frame": "a800"})" + recvFrames(1) + rest);
    }
    // The game start's modes request has reached the peer.
    bool waitStarted(Peer& peer)
    {
        return settleUntil([&] { return peer.saw(frameLine("a0 02 00 01")); });
    }
    // Logged in at 860 and started by the server's first opcode above 0x32.
    bool loginStarted(Peer& peer) { return login(peer, 860) && waitStarted(peer); }

    // The bytes parsed as one message by the current protocol.
    void feedBytes(const std::string& bytes)
    {
        const InputMessagePtr message(new InputMessage);
        message->setBuffer(bytes);
        protocol->parseMessage(message);
    }
    // The same, the bytes given in hex.
    void feed(const std::string& hexText) { feedBytes(bytesOf(hexText)); }

    // Callbacks recorded since the last take.
    std::vector<std::string> takeCalls()
    {
        run("result = table.concat(calls, '\\n') calls = {}");
        g_lua.getGlobal("result");
        const std::string all = g_lua.popString();
        std::vector<std::string> out;
        std::size_t start = 0;
        while(start < all.size()) {
            const std::size_t end = std::min(all.find('\n', start), all.size());
            out.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

    static void run(const std::string& code) { runChunk(code); }
    // A script expression's value as text.
    static std::string text(const std::string& expression) { return chunkText(expression); }

    // Lines logged since the test began (or since the mark was moved) that contain the fragment.
    int loggedWith(const std::string& fragment) const { return loggedSince(m_logMark, fragment); }
    void markLog() { m_logMark = logHistory().size(); }

    // Clock time passes in steps of at most 100 ms, each a frame that runs the dispatcher's due events.
    void advance(int ms)
    {
        while(ms > 0) {
            const int step = std::min(ms, 100);
            time.nextFrame(step);
            g_dispatcher.poll();
            ms -= step;
        }
    }

    // Network handlers and due events, with no clock time passing, until done holds (false on timeout).
    static bool settleUntil(const std::function<bool()>& done, int ms = 5000) { return pollUntil(done, ms); }

    ManualTime time;
    ProtocolGamePtr protocol;
    // What the application's input-event check answers.
    bool inInputEvent = false;
    std::size_t m_logMark = 0;
    std::size_t m_startMark = 0;
};

} // namespace qvtest
