// The game protocol of one login: connecting, the login packet, the first frame's check and the read loop.
#pragma once

#include <cstdint>
#include <string>

#include "game/declarations.h"
#include "net/protocol.h"
#include "world/declarations.h"
#include "world/outfit.h"
#include "world/position.h"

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

    // The records that many messages share; a script that claims an opcode reads them too.
    Position getPosition(const InputMessagePtr& msg);
    ThingPtr getThing(const InputMessagePtr& msg);
    StaticTextPtr getStaticText(const InputMessagePtr& msg);
    // An id of 0 is read from the message first.
    ItemPtr getItem(const InputMessagePtr& msg, int id);
    CreaturePtr getCreature(const InputMessagePtr& msg, int type);
    Outfit getOutfit(const InputMessagePtr& msg);
    ThingPtr getMappedThing(const InputMessagePtr& msg);

    // Areas of tiles: the floors of a centre, one floor of an area, one tile.
    void setMapDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height);
    int setFloorDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height, int offset,
                            int skip);
    int setTileDescription(const InputMessagePtr& msg, Position position);

    // The map, its tiles and the world objects on them.
    void parseChangeMapAwareRange(const InputMessagePtr& msg);
    void parseMapDescription(const InputMessagePtr& msg);
    void parseMapMoveNorth(const InputMessagePtr& msg);
    void parseMapMoveEast(const InputMessagePtr& msg);
    void parseMapMoveSouth(const InputMessagePtr& msg);
    void parseMapMoveWest(const InputMessagePtr& msg);
    void parseFloorChangeUp(const InputMessagePtr& msg);
    void parseFloorChangeDown(const InputMessagePtr& msg);
    void parseUpdateTile(const InputMessagePtr& msg);
    void parseTileAddThing(const InputMessagePtr& msg);
    void parseTileTransformThing(const InputMessagePtr& msg);
    void parseTileRemoveThing(const InputMessagePtr& msg);
    void parseCreatureMove(const InputMessagePtr& msg);
    void parseWorldLight(const InputMessagePtr& msg);
    void parseMagicEffect(const InputMessagePtr& msg);
    void parseAnimatedText(const InputMessagePtr& msg);
    void parseDistanceMissile(const InputMessagePtr& msg);

    // Short updates of creatures already on the map.
    void parseCreatureMark(const InputMessagePtr& msg);
    void parseTrappers(const InputMessagePtr& msg);
    void parseCreatureHealth(const InputMessagePtr& msg);
    void parseCreatureLight(const InputMessagePtr& msg);
    void parseCreatureOutfit(const InputMessagePtr& msg);
    void parseCreatureSpeed(const InputMessagePtr& msg);
    void parseCreatureSkulls(const InputMessagePtr& msg);
    void parseCreatureShields(const InputMessagePtr& msg);
    void parseCreatureUnpass(const InputMessagePtr& msg);
    void parseCreaturesMark(const InputMessagePtr& msg);
    void parsePlayerHelpers(const InputMessagePtr& msg);
    void parseCreatureType(const InputMessagePtr& msg);

protected:
    void onConnect() override;
    void onRecv(const InputMessagePtr& inputMessage) override;
    void onError(const boost::system::error_code& error) override;

private:
    // The new centre of a scroll or floor change; one off the map is refused before a tile is read.
    static void checkMapCentre(const Position& centre);
    // The reference position of a scroll or floor change.
    Position getMapMoveReference(const InputMessagePtr& msg);

    void refuseLogin(const char* text, const boost::system::error_code& error);
    void wipeCredentials();
    void parseOpcode(int opcode, const InputMessagePtr& msg);

    // Set by the server's messages as their parsers come.
    [[maybe_unused]] bool m_enableSendExtendedOpcode = false;
    [[maybe_unused]] bool m_gameInitialized = false;
    bool m_mapKnown = false;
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
