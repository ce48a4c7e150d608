// The game protocol's connection: login, the login packet, the first frame's check and errors to the session.
#include "game/protocolgame.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "core/crypt.h"
#include "core/logger.h"
#include "game/game.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"
#include "world/localplayer.h"
#include "world/thingtypemanager.h"

namespace {

// Carries a login from the stored credentials to the read loop. login() keeps them and connects;
// onConnect() resets the connection's flags and sends the login packet at once, or leaves it to a
// later sendLoginPacket() call when GameLoginChallenge is set. With GameLoginXteaKey the packet
// carries the XTEA key inside an RSA block, so encryption starts only after it is sent. onRecv()
// checks the first frame if the feature asks for it, parses, and requests the next message.
constexpr uint8_t kLoginOpcode = 0x0A;

// The account read as an unsigned decimal number; 0 when it is not one.
uint32_t accountNumber(const std::string& account)
{
    uint32_t number = 0;
    const char* end = account.data() + account.size();
    const auto [last, error] = std::from_chars(account.data(), end, number);
    // The whole text has to be consumed: "123" gives 123, while "123a", "-5" and 4294967296, which
    // overflows, give 0.
    return error == std::errc() && last == end && !account.empty() ? number : 0;
}

// Zeroes what the message reached, whichever way the packet ends.
class MessageWiper {
public:
    explicit MessageWiper(OutputMessage& message) : m_message(message) {}
    // Takes the larger of the two positions, so bytes written earlier are still covered if the
    // write position has since moved back.
    ~MessageWiper() { m_message.wipe(std::max(m_reached, m_message.getWritePos())); }
    MessageWiper(const MessageWiper&) = delete;
    MessageWiper& operator=(const MessageWiper&) = delete;
    void reached(uint32_t position) { m_reached = std::max(m_reached, position); }

private:
    OutputMessage& m_message;
    uint32_t m_reached = 0;
};

} // namespace

ProtocolGame::FirstFrameCheck ProtocolGame::checkFirstFrame(InputMessage& message)
{
    if(message.getUnreadSize() < 2)
        return FirstFrameCheck::Eof;
    const int size = message.getU16();
    // With 10 bytes unread, the prefix takes 2 and must say 8.
    return size == message.getUnreadSize() ? FirstFrameCheck::Ok : FirstFrameCheck::InvalidSize;
}

ProtocolGame::ProtocolGame() = default;

ProtocolGame::~ProtocolGame()
{
    m_localPlayer = nullptr;
    wipeCredentials();
}

void ProtocolGame::login(const std::string& accountName, const std::string& accountPassword, const std::string& host,
                         uint16_t port, const std::string& characterName, const std::string& authenticatorToken,
                         const std::string& sessionKey)
{
    // Cleansed before the assignments, which could free an old buffer or leave the tail of a
    // longer text behind.
    wipeCredentials();
    m_accountName = accountName;
    m_accountPassword = accountPassword;
    m_authenticatorToken = authenticatorToken;
    m_sessionKey = sessionKey;
    m_characterName = characterName;
    // Comes last, because onConnect() may build the login packet from the fields set above.
    connect(host, port);
}

void ProtocolGame::send(const OutputMessagePtr& outputMessage)
{
    if(g_game.checkBotProtection())
        Protocol::send(outputMessage);
}

void ProtocolGame::onConnect()
{
    m_firstRecv = true;
    m_loginSent = false;
    // A login again on this object: its packet leaves unencrypted, under the key it carries.
    disableXteaEncryption();
    Protocol::onConnect();
    m_localPlayer = g_game.getLocalPlayer();
    if(g_game.getFeature(Qvc::GameLoginChecksum))
        enableChecksum();
    // The zeros are only placeholders: sendLoginPacket() writes the challenge values under the
    // same feature, so they do not go out here.
    if(!g_game.getFeature(Qvc::GameLoginChallenge))
        sendLoginPacket(0, 0);
    recv();
}

void ProtocolGame::onRecv(const InputMessagePtr& inputMessage)
{
    if(m_firstRecv) {
        m_firstRecv = false;
        if(g_game.getFeature(Qvc::GameFirstFrameSize)) {
            switch(checkFirstFrame(*inputMessage)) {
            case FirstFrameCheck::Ok:
                break;
            case FirstFrameCheck::Eof:
                QV_TRACE_ERROR("InputMessage eof reached");
                onError(make_error_code(boost::system::errc::bad_message));
                // Returns before parsing and without another recv(), so a bad first frame ends the
                // read loop.
                return;
            case FirstFrameCheck::InvalidSize:
                QV_TRACE_ERROR("invalid message size");
                onError(make_error_code(boost::system::errc::bad_message));
                return;
            }
        }
    }
    parseMessage(inputMessage);
    recv();
}

void ProtocolGame::onError(const boost::system::error_code& error)
{
    // No login can leave on this connection any more.
    wipeCredentials();
    g_game.processConnectionError(ProtocolGamePtr(this), error);
    disconnect();
}

void ProtocolGame::sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom)
{
    // Without a connection nothing can leave, so nothing is spent either.
    const bool connected = getConnection() != nullptr;
    if(connected && m_loginSent) {
        QV_TRACE_ERROR("login packet already sent");
        return;
    }
    const bool rsa = g_game.getFeature(Qvc::GameLoginXteaKey);
    const int rsaSize = g_crypt.rsaGetSize();
    if(rsa && rsaSize <= 0) {
        refuseLogin("login refused: no RSA key is set", {ENOKEY, boost::system::system_category()});
        return;
    }

    OutputMessagePtr msg(new OutputMessage);
    // Declared after msg, so it is destroyed first and still has a message to wipe on each return
    // below.
    MessageWiper wiper(*msg);
    msg->addU8(kLoginOpcode);
    msg->addU16(static_cast<uint16_t>(g_game.getOs()));
    msg->addU16(static_cast<uint16_t>(g_game.getProtocolVersion()));
    if(g_game.getFeature(Qvc::GameLoginClientVersion))
        msg->addU32(static_cast<uint32_t>(g_game.getClientVersion()));
    if(g_game.getFeature(Qvc::GameLoginContentRevision))
        msg->addU16(g_things.getContentRevision());
    if(g_game.getFeature(Qvc::GameLoginZeroByte))
        msg->addU8(0);

    const uint32_t blockStart = msg->getWritePos();
    // The leading zero keeps the block, read as a big-endian number, below an RSA modulus of the
    // same length.
    msg->addU8(0);
    if(rsa) {
        generateXteaKey();
        for(uint32_t word : getXteaKey())
            msg->addU32(word);
        msg->addU8(0);
    }
    if(g_game.getFeature(Qvc::GameSessionKey)) {
        msg->addString(m_sessionKey);
        msg->addString(m_characterName);
    } else {
        if(g_game.getFeature(Qvc::GameAccountNames))
            msg->addString(m_accountName);
        else
            msg->addU32(accountNumber(m_accountName));
        msg->addString(m_characterName);
        msg->addString(m_accountPassword);
        if(g_game.getFeature(Qvc::GameAuthenticator))
            msg->addString(m_authenticatorToken);
    }
    if(g_game.getFeature(Qvc::GameLoginChallenge)) {
        msg->addU32(challengeTimestamp);
        msg->addU8(challengeRandom);
    }
    // Script data is part of the RSA block and counts towards its size; too much of it gets the
    // login refused below.
    const std::string extended = callLuaField<std::string>("getLoginExtendedData");
    if(!extended.empty())
        msg->addString(extended);

    const int blockSize = static_cast<int>(msg->getWritePos() - blockStart);
    // No part of the block may travel unencrypted.
    if(rsa && blockSize > rsaSize) {
        refuseLogin("login packet too large for the RSA block", make_error_code(boost::system::errc::message_size));
        return;
    }
    // Fills the block up to the RSA size: a block of 100 bytes under a 128-byte key gets 28 more.
    msg->addPaddingBytes(rsaSize - blockSize);
    if(rsa)
        msg->encryptRsa();
    if(g_game.getFeature(Qvc::GameLoginChecksum))
        enableChecksum();
    wiper.reached(msg->getWritePos());
    send(msg);
    // Only after send(), since the server learns the XTEA key from this very packet.
    if(rsa)
        enableXteaEncryption();
    // Without a connection the flag and the credentials stay untouched, so a later call can still
    // log in.
    if(connected) {
        m_loginSent = true;
        wipeCredentials();
    }
}

void ProtocolGame::refuseLogin(const char* text, const boost::system::error_code& error)
{
    QV_TRACE_ERROR(text);
    if(getConnection()) {
        // Set before onError(), so that a further sendLoginPacket() on this connection is turned
        // away.
        m_loginSent = true;
        onError(error);
    }
}

void ProtocolGame::wipeCredentials()
{
    for(std::string* text : {&m_accountName, &m_accountPassword, &m_authenticatorToken, &m_sessionKey}) {
        // Cleansed before clear(), which only resets the length and would leave the characters in
        // memory.
        OPENSSL_cleanse(text->data(), text->size());
        text->clear();
    }
}
