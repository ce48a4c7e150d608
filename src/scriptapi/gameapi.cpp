// Script API of the game session: the g_game table.
#include "scriptapi/gameapi.h"

#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/localplayer.h"

// A table of the seven counts under their names.
int pushLuaValue(const UnjustifiedPoints& points)
{
    g_lua.createTable(0, 7);
    const std::pair<const char*, uint8_t> fields[] = {
        {"killsDay", points.killsDay},     {"killsDayRemaining", points.killsDayRemaining},
        {"killsWeek", points.killsWeek},   {"killsWeekRemaining", points.killsWeekRemaining},
        {"killsMonth", points.killsMonth}, {"killsMonthRemaining", points.killsMonthRemaining},
        {"skullTime", points.skullTime},
    };
    for(const auto& [name, value] : fields) {
        g_lua.pushInteger(value);
        g_lua.setField(name);
    }
    return 1;
}

void registerGameApi()
{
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
}
