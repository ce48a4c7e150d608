// The game protocol of one login: connecting, the login packet, the first frame's check and the read loop.
#pragma once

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
