// The game protocol of one login: connecting, the login packet, the first frame's check and the read loop.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/declarations.h"
#include "net/protocol.h"
#include "world/declarations.h"

class ProtocolGame : public Protocol {
public:
    // What the size prefix of a connection's first frame says of it.
    enum class FirstFrameCheck {
        Ok,
        Eof,
        InvalidSize
    };

    // Reads the u16 prefix and compares it with what is left after it; on Ok the payload follows.
    static FirstFrameCheck checkFirstFrame(InputMessage& message);

    ProtocolGame();
    ~ProtocolGame() override;

    void login(const std::string& accountName, const std::string& accountPassword, const std::string& host,
               uint16_t port, const std::string& characterName, const std::string& authenticatorToken,
               const std::string& sessionKey);
    // Sent only while the bot-call rule lets it pass; a refused message is kept as it is.
    void send(const OutputMessagePtr& outputMessage) override;
    // At most once per connection; the account, password, token and session key are wiped once the packet
    // has left or been refused.
    void sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom);

    void parseMessage(const InputMessagePtr& msg);

protected:
    void onConnect() override;
    void onRecv(const InputMessagePtr& inputMessage) override;
    void onError(const boost::system::error_code& error) override;

private:
    void refuseLogin(const char* text, const boost::system::error_code& error);
    void wipeCredentials();
    void parseOpcode(int opcode, const InputMessagePtr& msg);

    // The opcode table: one parser per server opcode, null where there is none. Each topic's file
    // files its rows through its own add...Parsers; the table is built once from them all.
    using Parser = void (ProtocolGame::*)(const InputMessagePtr& msg);
    using OpcodeTable = std::array<Parser, 256>;
    static const OpcodeTable& opcodeTable();
    static void addSessionParsers(OpcodeTable& table);

    // Login and session messages (protocolgamesession.cpp).
    void parseLoginOrPendingGame(const InputMessagePtr& msg);
    void parseLogin(const InputMessagePtr& msg);
    void parsePendingGame(const InputMessagePtr& msg);
    void parseGMActions(const InputMessagePtr& msg);
    void parseEnterGame(const InputMessagePtr& msg);
    void parseUpdateNeeded(const InputMessagePtr& msg);
    void parseLoginError(const InputMessagePtr& msg);
    void parseLoginAdvice(const InputMessagePtr& msg);
    void parseLoginWait(const InputMessagePtr& msg);
    void parseLoginToken(const InputMessagePtr& msg);
    // 0x1D and 0x1E: which is the server's ping and which its answer depends on feature 24.
    void parsePingOpcode1D(const InputMessagePtr& msg);
    void parsePingOpcode1E(const InputMessagePtr& msg);
    void parsePing(const InputMessagePtr& msg);
    void parsePingBack(const InputMessagePtr& msg);
    void parseChallenge(const InputMessagePtr& msg);
    void parseExtendedOpcode(const InputMessagePtr& msg);
    // Read so that the next opcode is found; nothing is kept.
    void parseIgnored19(const InputMessagePtr& msg);
    void parseIgnored9D(const InputMessagePtr& msg);
    void parseIgnored9E(const InputMessagePtr& msg);
    void parseIgnoredA8(const InputMessagePtr& msg);
    void parseIgnoredDF(const InputMessagePtr& msg);
    void parseIgnoredE1(const InputMessagePtr& msg);
    void parseIgnoredF2(const InputMessagePtr& msg);
    void parseIgnoredF3(const InputMessagePtr& msg);
    void parseIgnoredF5(const InputMessagePtr& msg);

    // Set by the server's messages as their parsers come.
    [[maybe_unused]] bool m_enableSendExtendedOpcode = false;
    [[maybe_unused]] bool m_gameInitialized = false;
    [[maybe_unused]] bool m_mapKnown = false;
    bool m_firstRecv = true;
    bool m_loginSent = false;
    std::string m_accountName;
    std::string m_accountPassword;
    std::string m_authenticatorToken;
    std::string m_sessionKey;
    std::string m_characterName;
    // Taken from g_game at connect; the parsers act on it.
    LocalPlayerPtr m_localPlayer;
};
