// The game protocol of one login: connecting, the login packet, the first frame's check and the read loop.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/declarations.h"
#include "net/protocol.h"
#include "world/const.h"
#include "world/declarations.h"
#include "world/light.h"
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

    // The client's requests: each lays its values out for the versions and features in force and
    // sends them through send(), past the bot-call rule; the plain ping alone goes around it.
    void sendAcceptTrade();
    void sendAddVip(const std::string& name);
    void sendAnswerModalDialog(uint32_t dialogId, int button, int choice);
    void sendAttack(uint32_t creatureId, uint32_t sequence);
    // A direction outside 0..7 goes out as 0; the caller keeps the path at most 127 steps.
    void sendAutoWalk(const std::vector<Qvc::Direction>& path);
    void sendBrowseField(const Position& position);
    void sendBugReport(const std::string& comment);
    void sendBuyItem(int itemId, int subType, int amount, bool ignoreCapacity, bool buyWithBackpack);
    void sendBuyStoreOffer(uint32_t offerId, int productType, const std::string& name);
    void sendCancelAttackAndFollow();
    void sendCancelRuleViolation();
    void sendChangeFightModes(int fightMode, int chaseMode, bool safeFight, int pvpMode);
    void sendChangeMapAwareRange(int xrange, int yrange);
    void sendChangeOutfit(const Outfit& outfit);
    void sendCloseContainer(int containerId);
    void sendCloseNpcChannel();
    void sendCloseNpcTrade();
    void sendCloseRuleViolation(const std::string& reporter);
    void sendDebugReport(const std::string& a, const std::string& b, const std::string& c, const std::string& d);
    void sendEditList(int doorId, uint32_t listId, const std::string& text);
    void sendEditText(uint32_t textId, const std::string& text);
    void sendEditVip(uint32_t playerId, const std::string& description, uint32_t iconId, bool notifyLogin);
    void sendEnterGame();
    void sendEquipItem(int itemId, int countOrSubType);
    void sendExcludeFromOwnChannel(const std::string& name);
    // Only once the server has enabled extended opcodes; otherwise logged and dropped.
    void sendExtendedOpcode(uint8_t opcode, const std::string& buffer);
    void sendFollow(uint32_t creatureId, uint32_t sequence);
    void sendInspectNpcTrade(int itemId, int count);
    void sendInspectTrade(bool counterOffer, int index);
    void sendInviteToOwnChannel(const std::string& name);
    void sendInviteToParty(uint32_t creatureId);
    void sendJoinChannel(int channelId);
    void sendJoinParty(uint32_t creatureId);
    void sendLeaveChannel(int channelId);
    void sendLeaveParty();
    void sendLogout();
    void sendLook(const Position& position, int thingId, int stackPos);
    void sendLookCreature(uint32_t creatureId);
    void sendMountStatus(bool mounted);
    void sendMove(const Position& fromPosition, int thingId, int stackPos, const Position& toPosition, int count);
    void sendOpenOwnChannel();
    void sendOpenPrivateChannel(const std::string& receiver);
    void sendOpenRuleViolation(const std::string& reporter);
    void sendOpenStore(int serviceType, const std::string& category);
    void sendOpenTransactionHistory(int entriesPerPage);
    void sendPassLeadership(uint32_t creatureId);
    void sendPing();
    void sendPingBack();
    void sendRefreshContainer(int containerId);
    void sendRejectTrade();
    void sendRemoveVip(uint32_t playerId);
    void sendRequestChannels();
    void sendRequestItemInfo(int subType, int itemId, int index);
    void sendRequestOutfit();
    void sendRequestQuestLine(int questId);
    void sendRequestQuestLog();
    void sendRequestStoreOffers(int serviceType, const std::string& category);
    void sendRequestTrade(const Position& position, int thingId, int stackPos, uint32_t creatureId);
    void sendRequestTransactionHistory(uint32_t page, uint32_t entriesPerPage);
    void sendRevokeInvitation(uint32_t creatureId);
    void sendRotateItem(const Position& position, int thingId, int stackPos);
    void sendRuleViolation(const std::string& target, int reason, int action, const std::string& comment,
                           const std::string& statement, int statementId, bool ipBanishment);
    void sendSeekInContainer(int containerId, int index);
    void sendSellItem(int itemId, int subType, int amount, bool ignoreEquipped);
    void sendShareExperience(bool active);
    void sendStop();
    // Nothing for an empty message; 256 bytes or more are logged and dropped.
    void sendTalk(Qvc::MessageMode mode, int channelId, const std::string& receiver, const std::string& message);
    void sendTransferCoins(const std::string& recipient, int amount);
    void sendTurnNorth();
    void sendTurnEast();
    void sendTurnSouth();
    void sendTurnWest();
    void sendUpContainer(int containerId);
    void sendUseItem(const Position& position, int itemId, int stackPos, int index);
    void sendUseItemWith(const Position& fromPosition, int itemId, int fromStackPos, const Position& toPosition,
                         int toThingId, int toStackPos);
    void sendUseOnCreature(const Position& position, int thingId, int stackPos, uint32_t creatureId);
    void sendWalkNorth();
    void sendWalkEast();
    void sendWalkSouth();
    void sendWalkWest();
    void sendWalkNorthEast();
    void sendWalkSouthEast();
    void sendWalkSouthWest();
    void sendWalkNorthWest();

    // u16 x, u16 y, u8 z.
    void addPosition(const OutputMessagePtr& msg, const Position& position);
    // The server's extended opcode 0 turns this on.
    void setExtendedOpcodesEnabled(bool enabled) { m_enableSendExtendedOpcode = enabled; }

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
    // u8 intensity, u8 colour: the world's light and a creature's.
    static Light getLight(const InputMessagePtr& msg);

    void refuseLogin(const char* text, const boost::system::error_code& error);
    void wipeCredentials();
    void parseOpcode(int opcode, const InputMessagePtr& msg);

    // The opcode table: one parser per server opcode, null where there is none. Each topic's file
    // files its rows through its own add...Parsers; the table is built once from them all.
    using Parser = void (ProtocolGame::*)(const InputMessagePtr& msg);
    using OpcodeTable = std::array<Parser, 256>;
    static const OpcodeTable& opcodeTable();
    static void addSessionParsers(OpcodeTable& table);
    static void addMapParsers(OpcodeTable& table);
    static void addCreatureParsers(OpcodeTable& table);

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
    bool m_enableSendExtendedOpcode = false;
    bool m_gameInitialized = false;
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

    // Containers, inventory and trade (protocolgameitems.cpp), and the store (protocolgamestore.cpp).
    static void addItemsParsers(OpcodeTable& table);
    static void addStoreParsers(OpcodeTable& table);
    void parseOpenContainer(const InputMessagePtr& msg);
    void parseCloseContainer(const InputMessagePtr& msg);
    void parseContainerAddItem(const InputMessagePtr& msg);
    void parseContainerUpdateItem(const InputMessagePtr& msg);
    void parseContainerRemoveItem(const InputMessagePtr& msg);
    void parseAddInventoryItem(const InputMessagePtr& msg);
    void parseRemoveInventoryItem(const InputMessagePtr& msg);
    void parseOpenNpcTrade(const InputMessagePtr& msg);
    void parsePlayerGoods(const InputMessagePtr& msg);
    void parseCloseNpcTrade(const InputMessagePtr& msg);
    void parseOwnTrade(const InputMessagePtr& msg);
    void parseCounterTrade(const InputMessagePtr& msg);
    void parseCloseTrade(const InputMessagePtr& msg);
    void parseStoreError(const InputMessagePtr& msg);
    void parseStoreCategories(const InputMessagePtr& msg);
    void parseStoreOffers(const InputMessagePtr& msg);
    void parseStoreTransactionHistory(const InputMessagePtr& msg);
    void parseStorePurchase(const InputMessagePtr& msg);

    // Talk, channels and text messages (protocolgametalk.cpp); dialogs, lists and windows
    // (protocolgamedialogs.cpp).
    static void addTalkParsers(OpcodeTable& table);
    static void addDialogParsers(OpcodeTable& table);
    void parseTalk(const InputMessagePtr& msg);
    void parseChannelList(const InputMessagePtr& msg);
    void parseOpenChannel(const InputMessagePtr& msg);
    void parseOpenPrivateChannel(const InputMessagePtr& msg);
    void parseRuleViolationChannel(const InputMessagePtr& msg);
    void parseRuleViolationRemove(const InputMessagePtr& msg);
    void parseRuleViolationCancel(const InputMessagePtr& msg);
    void parseRuleViolationLock(const InputMessagePtr& msg);
    void parseOpenOwnPrivateChannel(const InputMessagePtr& msg);
    void parseCloseChannel(const InputMessagePtr& msg);
    void parseTextMessage(const InputMessagePtr& msg);
    void parseEditText(const InputMessagePtr& msg);
    void parseEditList(const InputMessagePtr& msg);
    void parseOpenOutfitWindow(const InputMessagePtr& msg);
    void parseVipAdd(const InputMessagePtr& msg);
    void parseVipState(const InputMessagePtr& msg);
    void parseVipLogout(const InputMessagePtr& msg);
    void parseTutorialHint(const InputMessagePtr& msg);
    void parseAutomapFlag(const InputMessagePtr& msg);
    void parseQuestLog(const InputMessagePtr& msg);
    void parseQuestLine(const InputMessagePtr& msg);
    void parseItemInfo(const InputMessagePtr& msg);
    void parseModalDialog(const InputMessagePtr& msg);

    // The local player's messages (protocolgameplayer.cpp).
    static void addPlayerParsers(OpcodeTable& table);
    void parseDeath(const InputMessagePtr& msg);
    void parsePlayerBlessings(const InputMessagePtr& msg);
    void parsePlayerInfo(const InputMessagePtr& msg);
    void parsePlayerStats(const InputMessagePtr& msg);
    void parsePlayerSkills(const InputMessagePtr& msg);
    void parsePlayerState(const InputMessagePtr& msg);
    void parsePlayerCancelAttack(const InputMessagePtr& msg);
    void parseSpellCooldown(const InputMessagePtr& msg);
    void parseSpellGroupCooldown(const InputMessagePtr& msg);
    void parseMultiUseCooldown(const InputMessagePtr& msg);
    void parsePlayerModes(const InputMessagePtr& msg);
    void parseCancelWalk(const InputMessagePtr& msg);
    void parseWalkWait(const InputMessagePtr& msg);
    void parseUnjustifiedStats(const InputMessagePtr& msg);
    void parsePvpSituations(const InputMessagePtr& msg);
};
