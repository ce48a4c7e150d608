// Script API of the game session: the g_game table.
#include "scriptapi/gameapi.h"

#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/container.h"
#include "world/item.h"
#include "world/localplayer.h"

// Opens the game session to Lua in two ways. pushLuaValue turns an UnjustifiedPoints into a table
// with named counters, and registerGameApi fills the g_game table with methods of the Game object.
// The filling runs in three steps: bindSingleton takes the session, walking and fighting rows,
// extendSingleton adds items and trade under the same table name, and registerGameTalkApi adds the
// social rows last. The rows hold member pointers, so a script call goes to the one g_game object
// and no state is kept here.
int pushLuaValue(const UnjustifiedPoints& points)
{
    // The sizes match the rows below: no slots indexed by number and seven named ones. When a
    // counter is added to the array, raise the seven with it.
    g_lua.createTable(0, 7);
    // The keys are the names that scripts read, so renaming one breaks the scripts that use it.
    // Each value passes through uint8_t, which limits it to 0 to 255. A counter that can grow
    // larger needs a wider type here as well as in the struct, because 300 would reach the script
    // as 44.
    const std::pair<const char*, uint8_t> fields[] = {
        {"killsDay", points.killsDay},     {"killsDayRemaining", points.killsDayRemaining},
        {"killsWeek", points.killsWeek},   {"killsWeekRemaining", points.killsWeekRemaining},
        {"killsMonth", points.killsMonth}, {"killsMonthRemaining", points.killsMonthRemaining},
        {"skullTime", points.skullTime},
    };
    // The value is pushed before setField names it, so the new table lies just below the value at
    // that moment. No row is skipped when its counter is zero, so a script reads 0 there and not
    // nil.
    for(const auto& [name, value] : fields) {
        g_lua.pushInteger(value);
        g_lua.setField(name);
    }
    // The count is of values left for Lua, not of fields: the seven counters travel inside a
    // single table.
    return 1;
}

// Talk, channels, VIPs, parties, reports, texts and dialogs.
namespace {

// Kept in the unnamed namespace because it is a part of registerGameApi and not a registrar of its
// own. It uses extendSingleton, so it belongs after the bindSingleton call that sets up g_game,
// and registerGameApi calls it as its last step.
void registerGameTalkApi()
{
    // The table name and the object are both template arguments, so they are fixed at compile time
    // and must be the same pair as in registerGameApi. Each key repeats the name of its method. A
    // key used here must not appear in the other two lists, since all three describe one table.
    extendSingleton<"g_game", g_game>({
        {"talk", &Game::talk},
        {"talkChannel", &Game::talkChannel},
        {"talkPrivate", &Game::talkPrivate},
        {"openPrivateChannel", &Game::openPrivateChannel},
        {"requestChannels", &Game::requestChannels},
        {"joinChannel", &Game::joinChannel},
        {"leaveChannel", &Game::leaveChannel},
        {"closeNpcChannel", &Game::closeNpcChannel},
        {"openOwnChannel", &Game::openOwnChannel},
        {"inviteToOwnChannel", &Game::inviteToOwnChannel},
        {"excludeFromOwnChannel", &Game::excludeFromOwnChannel},
        {"partyInvite", &Game::partyInvite},
        {"partyJoin", &Game::partyJoin},
        {"partyRevokeInvitation", &Game::partyRevokeInvitation},
        {"partyPassLeadership", &Game::partyPassLeadership},
        {"partyLeave", &Game::partyLeave},
        {"partyShareExperience", &Game::partyShareExperience},
        {"requestOutfit", &Game::requestOutfit},
        {"changeOutfit", &Game::changeOutfit},
        {"addVip", &Game::addVip},
        {"removeVip", &Game::removeVip},
        {"editVip", &Game::editVip},
        {"openRuleViolation", &Game::openRuleViolation},
        {"closeRuleViolation", &Game::closeRuleViolation},
        {"cancelRuleViolation", &Game::cancelRuleViolation},
        {"reportBug", &Game::reportBug},
        {"reportRuleViolation", &Game::reportRuleViolation},
        {"editText", &Game::editText},
        {"editList", &Game::editList},
        {"requestQuestLog", &Game::requestQuestLog},
        {"requestQuestLine", &Game::requestQuestLine},
        {"mount", &Game::mount},
        {"getVips", &Game::getVips},
        {"answerModalDialog", &Game::answerModalDialog},
    });
}

} // namespace

// Registers the whole g_game table, in an order that matters: the one bindSingleton call comes
// first and the extending calls follow. A new group of methods should join through extendSingleton
// after the first list, as the item and talk groups do.
void registerGameApi()
{
    // A plain member pointer works only while the method has a single overload. If one of these
    // methods gains a second, its row needs a cast or a lambda that picks one, in the way the
    // logger's level helpers are bound. The argument and return types of a method are part of the
    // script interface too, so changing a signature changes what scripts must pass and what they
    // get back.
    bindSingleton<"g_game", g_game>({
        {"loginWorld", &Game::loginWorld},
        {"cancelLogin", &Game::cancelLogin},
        {"forceLogout", &Game::forceLogout},
        {"safeLogout", &Game::safeLogout},
        {"getChaseMode", &Game::getChaseMode},
        {"getFightMode", &Game::getFightMode},
        {"getPVPMode", &Game::getPVPMode},
        {"getUnjustifiedPoints", &Game::getUnjustifiedPoints},
        {"getOpenPvpSituations", &Game::getOpenPvpSituations},
        {"isSafeFight", &Game::isSafeFight},
        {"debugReport", &Game::debugReport},
        {"ping", &Game::ping},
        {"setPingDelay", &Game::setPingDelay},
        {"changeMapAwareRange", &Game::changeMapAwareRange},
        {"canPerformGameAction", &Game::canPerformGameAction},
        {"canReportBugs", &Game::canReportBugs},
        {"checkBotProtection", &Game::checkBotProtection},
        {"isOnline", &Game::isOnline},
        {"isLogging", &Game::isLogging},
        {"isDead", &Game::isDead},
        {"isConnectionOk", &Game::isConnectionOk},
        {"getPing", &Game::getPing},
        {"getServerBeat", &Game::getServerBeat},
        {"getLocalPlayer", &Game::getLocalPlayer},
        {"getProtocolGame", &Game::getProtocolGame},
        {"getProtocolVersion", &Game::getProtocolVersion},
        {"setProtocolVersion", &Game::setProtocolVersion},
        {"getClientVersion", &Game::getClientVersion},
        {"setClientVersion", &Game::setClientVersion},
        {"setCustomOs", &Game::setCustomOs},
        {"getOs", &Game::getOs},
        {"getCharacterName", &Game::getCharacterName},
        {"getWorldName", &Game::getWorldName},
        {"getGMActions", &Game::getGMActions},
        {"getFeature", &Game::getFeature},
        {"setFeature", &Game::setFeature},
        {"enableFeature", &Game::enableFeature},
        {"disableFeature", &Game::disableFeature},
        {"isGM", &Game::isGM},
        // the local player's steps, targets and modes
        {"walk", &Game::walk},
        {"dashWalk", &Game::dashWalk},
        {"autoWalk", &Game::autoWalk},
        {"forceWalk", &Game::forceWalk},
        {"turn", &Game::turn},
        {"stop", &Game::stop},
        {"look", &Game::look},
        {"move", &Game::move},
        {"moveToParentContainer", &Game::moveToParentContainer},
        {"rotate", &Game::rotate},
        {"attack", &Game::attack},
        {"cancelAttack", &Game::cancelAttack},
        {"follow", &Game::follow},
        {"cancelFollow", &Game::cancelFollow},
        {"cancelAttackAndFollow", &Game::cancelAttackAndFollow},
        {"setChaseMode", &Game::setChaseMode},
        {"setFightMode", &Game::setFightMode},
        {"setPVPMode", &Game::setPVPMode},
        {"setSafeFight", &Game::setSafeFight},
        {"isAttacking", &Game::isAttacking},
        {"isFollowing", &Game::isFollowing},
        {"getAttackingCreature", &Game::getAttackingCreature},
        {"getFollowingCreature", &Game::getFollowingCreature},
        {"getLastWalkDir", &Game::getLastWalkDir},
    });
    // Containers, item use, trade and the store.
    extendSingleton<"g_game", g_game>({
        {"use", &Game::use},
        {"useWith", &Game::useWith},
        {"useInventoryItem", &Game::useInventoryItem},
        {"useInventoryItemWith", &Game::useInventoryItemWith},
        {"findItemInContainers", &Game::findItemInContainers},
        {"open", &Game::open},
        {"openParent", &Game::openParent},
        {"close", &Game::close},
        {"refreshContainer", &Game::refreshContainer},
        {"seekInContainer", &Game::seekInContainer},
        {"browseField", &Game::browseField},
        {"equipItem", &Game::equipItem},
        {"requestItemInfo", &Game::requestItemInfo},
        {"getContainer", &Game::getContainer},
        {"getContainers", &Game::getContainers},
        {"inspectNpcTrade", &Game::inspectNpcTrade},
        {"buyItem", &Game::buyItem},
        {"sellItem", &Game::sellItem},
        {"closeNpcTrade", &Game::closeNpcTrade},
        {"requestTrade", &Game::requestTrade},
        {"inspectTrade", &Game::inspectTrade},
        {"acceptTrade", &Game::acceptTrade},
        {"rejectTrade", &Game::rejectTrade},
        {"buyStoreOffer", &Game::buyStoreOffer},
        {"requestTransactionHistory", &Game::requestTransactionHistory},
        {"requestStoreOffers", &Game::requestStoreOffers},
        {"openStore", &Game::openStore},
        {"transferCoins", &Game::transferCoins},
        {"openTransactionHistory", &Game::openTransactionHistory},
    });
    // Without this call the talk, party, VIP and dialog rows would be missing from g_game, as
    // nothing else reaches the function that adds them.
    registerGameTalkApi();
}
