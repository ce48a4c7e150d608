// Framed messages over a connection: length, optional Adler-32 and XTEA, and the script events.
#pragma once

#include <boost/system/error_code.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lua/luaobject.h"
#include "net/declarations.h"

class Protocol : public LuaObject {
public:
    using XteaKey = std::array<uint32_t, 4>;

    // What the checks of a received frame found; anything but Ok drops the frame.
    enum class FrameCheck {
        Ok,
        Eof,
        InvalidChecksum,
        InvalidEncrypted,
        InvalidDecrypted
    };

    // Room for a frame's body behind its length field: what the input buffer holds after the headers.
    static uint32_t maxBodySize(bool checksum, bool xtea) { return 65528 + (checksum ? 4 : 0) + (xtea ? 2 : 0); }
    // Checks and opens the frame whose body begins at the message's read position: the checksum, then
    // the XTEA block in place. On Ok exactly the payload is left unread.
    static FrameCheck checkFrame(InputMessage& message, bool checksum, bool xtea, const XteaKey& key);
    // Whole 8-byte blocks, in place; a trailing partial block is left as it is.
    static void xteaEncrypt(uint8_t* data, std::size_t size, const XteaKey& key);
    static void xteaDecrypt(uint8_t* data, std::size_t size, const XteaKey& key);

    Protocol();
    ~Protocol() override;
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    void connect(const std::string& host, uint16_t port);
    void disconnect();
    bool isConnected();
    bool isConnecting();
    ConnectionPtr getConnection();
    void setConnection(const ConnectionPtr& connection);

    void generateXteaKey();
    void setXteaKey(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { m_xteaKey = {a, b, c, d}; }
    std::vector<uint32_t> getXteaKey() { return {m_xteaKey.begin(), m_xteaKey.end()}; }
    void enableChecksum() { m_checksumEnabled = true; }
    void enableXteaEncryption() { m_xteaEncryptionEnabled = true; }

    virtual void send(const OutputMessagePtr& outputMessage);
    virtual void recv();

protected:
    // A subclass whose new connection starts unencrypted again.
    void disableXteaEncryption() { m_xteaEncryptionEnabled = false; }

    virtual void onConnect();
    virtual void onRecv(const InputMessagePtr& inputMessage);
    virtual void onError(const boost::system::error_code& error);

private:
    void installErrorCallback();
    void internalRecvHeader(uint8_t* buffer, std::size_t size);
    void internalRecvData(uint8_t* buffer, std::size_t size);
    // A dropped frame ends the connection as an error would, so its owner is told.
    void dropFrame(boost::system::errc::errc_t error);

    XteaKey m_xteaKey{};
    bool m_checksumEnabled = false;
    bool m_xteaEncryptionEnabled = false;
    ConnectionPtr m_connection;
    InputMessagePtr m_inputMessage;
};
