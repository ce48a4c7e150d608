// The game session: login and logout, the connection checks, the ping cycle, the bot-call rule, versions and features.
#pragma once

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/declarations.h"
#include "core/timer.h"
#include "game/declarations.h"
#include "game/unjustifiedpoints.h"
#include "world/const.h"
#include "world/declarations.h"
#include "world/position.h"

class Outfit;

// The versions, features and OS live in g_features, which the world's readers ask; the
// session refuses changes while online and tells the scripts of each change.
class Game {
public:
    Game();
    ~Game();

    // Client start-up and shutdown: the world's links to the session are set and cleared here.
    void init();
    void terminate();

    void loginWorld(const std::string& account, const std::string& password, const std::string& worldName,
                    const std::string& worldHost, int worldPort, const std::string& characterName,
                    const std::string& authenticatorToken, const std::string& sessionKey);
    void cancelLogin();
    void forceLogout();
    void safeLogout();
    void debugReport(const std::string& a, const std::string& b, const std::string& c, const std::string& d);

    bool canPerformGameAction();
    // Refuses a call that a script makes outside an input event while the rule is armed.
    bool checkBotProtection();
    bool isConnectionOk();

    void ping();
    void setPingDelay(int delay) { m_pingDelay = delay; }
    void changeMapAwareRange(int xrange, int yrange);
    int getPing();

    // The current version changes nothing, even while online; otherwise "onClientVersionChange".
    void setClientVersion(int version);
    int getClientVersion() const;
    // Also rebuilds the message-mode table; "onProtocolVersionChange".
    void setProtocolVersion(int version);
    int getProtocolVersion() const;

    bool getFeature(Qvc::GameFeature feature) const;
    void setFeature(Qvc::GameFeature feature, bool enabled);
    void enableFeature(Qvc::GameFeature feature);
    void disableFeature(Qvc::GameFeature feature);

    int getOs() const;
    void setCustomOs(int os);

    bool isOnline() const { return m_online; }
    bool isDead() const { return m_dead; }
    bool isLogging() const { return !m_online && m_protocolGame; }
    bool canReportBugs() const { return m_canReportBugs; }
    void setCanReportBugs(bool can) { m_canReportBugs = can; }
    int getServerBeat() const { return m_serverBeat; }
    void setServerBeat(int beat);
    int getFightMode() const { return m_fightMode; }
    int getChaseMode() const { return m_chaseMode; }
    int getPVPMode() const { return m_pvpMode; }
    bool isSafeFight() const { return m_safeFight; }
    const UnjustifiedPoints& getUnjustifiedPoints() const { return m_unjustifiedPoints; }
    int getOpenPvpSituations() const { return m_openPvpSituations; }
    const std::vector<uint8_t>& getGMActions() const { return m_gmActions; }
    bool isGM() const { return !m_gmActions.empty(); }
    const std::string& getCharacterName() const { return m_characterName; }
    const std::string& getWorldName() const { return m_worldName; }

    void setDenyBotCall(bool deny) { m_denyBotCall = deny; }
    bool isDenyingBotCall() const { return m_denyBotCall; }
    // The application says through this whether an input event is being delivered.
    void setInputEventCheck(std::function<bool()> check) { m_inputEventCheck = std::move(check); }

    // Made at each login; null before the first and after the game ends.
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }
    const ProtocolGamePtr& getProtocolGame() const { return m_protocolGame; }

    // Capitalises each word under feature 22.
    std::string formatCreatureName(const std::string& name) const;

    void processPlayerHelpersUpdate(int helpers);

    // Only the current game protocol's errors count.
    void processConnectionError(const ProtocolGamePtr& protocol, const boost::system::error_code& error);
    void processConnectionFailing();
    void processGameStart();
    void processGameEnd();
    void processPing();
    void processPingBack();

    void processLogin();
    void processEnterGame();
    void processLoginError(const std::string& message);
    void processLoginAdvice(const std::string& message);
    void processLoginWait(const std::string& message, int seconds);
    void processLoginToken(bool unknown);
    void processUpdateNeeded(const std::string& signature);
    void processPendingGame();
    void processGMActions(const std::vector<uint8_t>& actions);

    // Containers, inventory, item use, trade and the store (gameitems.cpp).
    // An NPC's offer: item, name, weight, buy price, sell price; the player's goods: item, amount.
    using NpcTradeOffer = std::tuple<ItemPtr, std::string, uint32_t, uint32_t, uint32_t>;
    using PlayerGood = std::tuple<ItemPtr, int>;
    void use(const ThingPtr& thing);
    void useWith(const ItemPtr& item, const ThingPtr& toThing);
    void useInventoryItem(int itemId);
    void useInventoryItemWith(int itemId, const ThingPtr& toThing);
    ItemPtr findItemInContainers(uint32_t itemId, int subType);
    // The id the server is asked to open the item under, -1 when refused.
    int open(const ItemPtr& item, const ContainerPtr& previousContainer);
    void openParent(const ContainerPtr& container);
    void close(const ContainerPtr& container);
    void refreshContainer(const ContainerPtr& container);
    void seekInContainer(int containerId, int index);
    void browseField(const Position& position);
    void equipItem(const ItemPtr& item);
    void requestItemInfo(const ItemPtr& item, int index);
    void inspectNpcTrade(const ItemPtr& item);
    void buyItem(const ItemPtr& item, int amount, bool ignoreCapacity, bool buyWithBackpack);
    void sellItem(const ItemPtr& item, int amount, bool ignoreEquipped);
    void closeNpcTrade();
    void requestTrade(const ItemPtr& item, const CreaturePtr& creature);
    void inspectTrade(bool counterOffer, int index);
    void acceptTrade();
    void rejectTrade();
    void buyStoreOffer(int offerId, int productType, const std::string& name);
    void requestTransactionHistory(int page, int entriesPerPage);
    void requestStoreOffers(const std::string& category, int serviceType);
    void openStore(int serviceType, const std::string& category);
    void transferCoins(const std::string& recipient, int amount);
    void openTransactionHistory(int entriesPerPage);
    // The lowest id with no open container; looking ids up leaves empty entries, which count as free.
    int findEmptyContainerId();
    // Null when none is open under the id.
    ContainerPtr getContainer(int id);
    // The open containers by id, without the empty entries.
    std::map<int, ContainerPtr> getContainers() const;
    void processOpenContainer(int containerId, const ItemPtr& containerItem, const std::string& name, int capacity,
                              bool hasParent, const std::vector<ItemPtr>& items, bool isUnlocked, bool hasPages,
                              int containerSize, int firstIndex);
    void processCloseContainer(int containerId);
    void processContainerAddItem(int containerId, const ItemPtr& item, int slot);
    void processContainerUpdateItem(int containerId, int slot, const ItemPtr& item);
    void processContainerRemoveItem(int containerId, int slot, const ItemPtr& lastItem);
    void processInventoryChange(int slot, const ItemPtr& item);
    void processOpenNpcTrade(const std::vector<NpcTradeOffer>& offers);
    void processPlayerGoods(uint64_t money, const std::vector<PlayerGood>& goods);
    void processCloseNpcTrade();
    void processOwnTrade(const std::string& name, const std::vector<ItemPtr>& items);
    void processCounterTrade(const std::string& name, const std::vector<ItemPtr>& items);
    void processCloseTrade();

    // Talk, channels, VIPs, parties, reports, texts and dialogs (gametalk.cpp).
    // A VIP entry: name, status, description, icon id, notify at login.
    using Vip = std::tuple<std::string, uint32_t, std::string, int, bool>;
    void talk(const std::string& message);
    void talkChannel(Qvc::MessageMode mode, int channelId, const std::string& message);
    void talkPrivate(Qvc::MessageMode mode, const std::string& receiver, const std::string& message);
    void openPrivateChannel(const std::string& receiver);
    void requestChannels();
    void joinChannel(int channelId);
    void leaveChannel(int channelId);
    void closeNpcChannel();
    void openOwnChannel();
    void inviteToOwnChannel(const std::string& name);
    void excludeFromOwnChannel(const std::string& name);
    void partyInvite(int creatureId);
    void partyJoin(int creatureId);
    void partyRevokeInvitation(int creatureId);
    void partyPassLeadership(int creatureId);
    void partyLeave();
    void partyShareExperience(bool active);
    void requestOutfit();
    void changeOutfit(const Outfit& outfit);
    void mount(bool mount);
    // The list changes only when the server answers.
    void addVip(const std::string& name);
    void removeVip(int playerId);
    void editVip(int playerId, const std::string& description, int iconId, bool notifyLogin);
    const std::map<int, Vip>& getVips() const { return m_vips; }
    void openRuleViolation(const std::string& reporter);
    void closeRuleViolation(const std::string& reporter);
    void cancelRuleViolation();
    void reportBug(const std::string& comment);
    void reportRuleViolation(const std::string& target, int reason, int action, const std::string& comment,
                             const std::string& statement, int statementId, bool ipBanishment);
    void editText(uint32_t id, const std::string& text);
    void editList(uint32_t id, int doorId, const std::string& text);
    void requestQuestLog();
    void requestQuestLine(int questId);
    void answerModalDialog(uint32_t dialogId, int button, int choice);

    void processTalk(const std::string& name, int level, Qvc::MessageMode mode, const std::string& text, int channelId,
                     const Position& position);
    void processTextMessage(Qvc::MessageMode mode, const std::string& text);
    void processChannelList(const std::vector<std::tuple<int, std::string>>& channels);
    void processOpenChannel(int channelId, const std::string& name);
    void processOpenPrivateChannel(const std::string& name);
    void processOpenOwnPrivateChannel(int channelId, const std::string& name);
    void processCloseChannel(int channelId);
    void processRuleViolationChannel(int channelId);
    void processRuleViolationRemove(const std::string& name);
    void processRuleViolationCancel(const std::string& name);
    void processRuleViolationLock();
    void processEditText(uint32_t id, int itemId, int maxLength, const std::string& text, const std::string& writer,
                         const std::string& date);
    void processEditList(uint32_t id, int doorId, const std::string& text);
    // Previews off the map: the outfit turned south without its mount, and the mount under feature 12.
    void processOpenOutfitWindow(const Outfit& currentOutfit,
                                 const std::vector<std::tuple<int, std::string, int>>& outfits,
                                 const std::vector<std::tuple<int, std::string>>& mounts);
    void processAddVip(uint32_t id, const std::string& name, uint32_t status, const std::string& description,
                       uint32_t iconId, bool notifyLogin);
    // An unknown id gets an entry of its own.
    void processVipStateChange(uint32_t id, uint32_t status);
    void processTutorialHint(int id);
    void processAddAutomapFlag(const Position& position, int icon, const std::string& description);
    void processRemoveAutomapFlag(const Position& position, int icon, const std::string& description);
    void processQuestLog(const std::vector<std::tuple<int, std::string, bool>>& quests);
    void processQuestLine(int questId, const std::vector<std::tuple<std::string, std::string>>& missions);
    void processModalDialog(uint32_t id, const std::string& title, const std::string& message,
                            const std::vector<std::tuple<int, std::string>>& buttons, int enterButton, int escapeButton,
                            const std::vector<std::tuple<int, std::string>>& choices, bool priority);

    // The local player: walking, attack and follow, combat modes, looking and moving, and the server's
    // answers to them (gameplayer.cpp).
    bool walk(Qvc::Direction direction, bool dash = false);
    bool dashWalk(Qvc::Direction direction) { return walk(direction, true); }
    void forceWalk(Qvc::Direction direction);
    void turn(Qvc::Direction direction);
    void autoWalk(const std::vector<Qvc::Direction>& directions);
    void stop();
    void look(const ThingPtr& thing, bool isBattleList);
    void move(const ThingPtr& thing, const Position& toPos, int count);
    void moveToParentContainer(const ThingPtr& thing, int count);
    void rotate(const ThingPtr& thing);
    void attack(CreaturePtr creature);
    void cancelAttack();
    void follow(CreaturePtr creature);
    void cancelFollow();
    void cancelAttackAndFollow();
    void setFightMode(int fightMode);
    void setChaseMode(int chaseMode);
    void setSafeFight(bool on);
    void setPVPMode(int pvpMode);
    bool isAttacking() const;
    bool isFollowing() const;
    const CreaturePtr& getAttackingCreature() const { return m_attackingCreature; }
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    Qvc::Direction getLastWalkDir() const { return m_lastWalkDir; }
    uint32_t getAttackSequence() const { return m_attackSequence; }
    void processDeath(int deathType, int penalty);
    void processAttackCancel(uint32_t sequence);
    void processPlayerModes(int fightMode, int chaseMode, bool safeFight, int pvpMode);
    void processUnjustifiedPointsChange(const UnjustifiedPoints& points);
    void processOpenPvpSituationsChange(int situations);
    void processWalkCancel(Qvc::Direction direction);

private:
    void resetGameStates();
    // Disconnects and drops the game protocol, if any.
    void dropProtocol();

    LocalPlayerPtr m_localPlayer;
    ProtocolGamePtr m_protocolGame;
    bool m_online = false;
    bool m_denyBotCall = false;
    bool m_dead = false;
    int m_serverBeat = 50;
    int64_t m_ping = -1;
    uint32_t m_pingsSent = 0;
    uint32_t m_pingsAnswered = 0;
    int64_t m_pingSendTime;
    int m_pingDelay = 1000;
    int m_fightMode = 2;
    int m_chaseMode = 0;
    int m_pvpMode = 0;
    UnjustifiedPoints m_unjustifiedPoints;
    int m_openPvpSituations = 0;
    bool m_safeFight = true;
    bool m_canReportBugs = false;
    std::vector<uint8_t> m_gmActions;
    std::string m_characterName;
    std::string m_worldName;
    ScheduledEventPtr m_pingEvent;
    ScheduledEventPtr m_checkConnectionEvent;
    bool m_connectionFailing = false;
    std::function<bool()> m_inputEventCheck;

    // Containers (gameitems.cpp): closes each open one in id order and empties the table.
    void closeContainers();
    std::map<int, ContainerPtr> m_containers;

    // Talk, channels, VIPs and dialogs.
    std::map<int, Vip> m_vips;

    // The local player's targets and steps (gameplayer.cpp).
    void setAttackingCreature(const CreaturePtr& creature);
    void setFollowingCreature(const CreaturePtr& creature);
    // Below protocol 963 every request counts up; from it a target names the sequence.
    void stepAttackSequence(const CreaturePtr& creature);
    void sendChangeFightModes();
    CreaturePtr m_attackingCreature;
    CreaturePtr m_followingCreature;
    uint32_t m_attackSequence = 0;
    ScheduledEventPtr m_walkEvent;
    Timer m_dashTimer;
    Qvc::Direction m_lastWalkDir = Qvc::North;
};

extern Game g_game;
