// The game session's talk, channels, VIP list, parties, reports, texts and dialogs, in both directions.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "world/creature.h"
#include "world/outfit.h"

// The script forms of the world's values, bound with them in the script API.
int pushLuaValue(const Position& position);

// Goes through talkChannel() as MessageSay on channel 0, so the session check and the
// empty-message check there cover plain speech too.
void Game::talk(const std::string& message)
{
    talkChannel(Qvc::MessageSay, 0, message);
}

// The receiver goes out as an empty string, which is how a channel message differs from the
// private one that talkPrivate() sends through the same sendTalk().
void Game::talkChannel(Qvc::MessageMode mode, int channelId, const std::string& message)
{
    if(!canPerformGameAction() || message.empty())
        return;
    m_protocolGame->sendTalk(mode, channelId, std::string(), message);
}

void Game::talkPrivate(Qvc::MessageMode mode, const std::string& receiver, const std::string& message)
{
    // Both texts must be present. A message without a receiver is dropped here and does not fall
    // back to ordinary speech.
    if(!canPerformGameAction() || receiver.empty() || message.empty())
        return;
    // The channel slot is filled with 0, because the receiver's name addresses the message.
    m_protocolGame->sendTalk(mode, 0, receiver, message);
}

void Game::openPrivateChannel(const std::string& receiver)
{
    if(!canPerformGameAction() || receiver.empty())
        return;
    m_protocolGame->sendOpenPrivateChannel(receiver);
}

void Game::requestChannels()
{
    if(canPerformGameAction())
        m_protocolGame->sendRequestChannels();
}

// Only asks the server. Nothing about the channel is recorded here, and scripts hear of an opened
// channel through processOpenChannel().
void Game::joinChannel(int channelId)
{
    if(canPerformGameAction())
        m_protocolGame->sendJoinChannel(channelId);
}

void Game::leaveChannel(int channelId)
{
    if(canPerformGameAction())
        m_protocolGame->sendLeaveChannel(channelId);
}

void Game::closeNpcChannel()
{
    if(canPerformGameAction())
        m_protocolGame->sendCloseNpcChannel();
}

void Game::openOwnChannel()
{
    if(canPerformGameAction())
        m_protocolGame->sendOpenOwnChannel();
}

void Game::inviteToOwnChannel(const std::string& name)
{
    // An empty name is dropped before it costs a packet. Whether the name belongs to a player is
    // not checked here.
    if(!canPerformGameAction() || name.empty())
        return;
    m_protocolGame->sendInviteToOwnChannel(name);
}

void Game::excludeFromOwnChannel(const std::string& name)
{
    if(!canPerformGameAction() || name.empty())
        return;
    m_protocolGame->sendExcludeFromOwnChannel(name);
}

// The id arrives as an int and becomes a uint32_t in the send call, modulo 2^32. An id of
// 4294967295 that a caller holds as -1 therefore goes out unchanged; the other party calls with an
// id convert in the same way.
void Game::partyInvite(int creatureId)
{
    if(canPerformGameAction())
        m_protocolGame->sendInviteToParty(creatureId);
}

void Game::partyJoin(int creatureId)
{
    if(canPerformGameAction())
        m_protocolGame->sendJoinParty(creatureId);
}

void Game::partyRevokeInvitation(int creatureId)
{
    if(canPerformGameAction())
        m_protocolGame->sendRevokeInvitation(creatureId);
}

void Game::partyPassLeadership(int creatureId)
{
    if(canPerformGameAction())
        m_protocolGame->sendPassLeadership(creatureId);
}

void Game::partyLeave()
{
    if(canPerformGameAction())
        m_protocolGame->sendLeaveParty();
}

void Game::partyShareExperience(bool active)
{
    if(canPerformGameAction())
        m_protocolGame->sendShareExperience(active);
}

void Game::requestOutfit()
{
    if(canPerformGameAction())
        m_protocolGame->sendRequestOutfit();
}

// Sends the outfit without applying it to a creature here, so a caller must not expect the local
// look to change on return.
void Game::changeOutfit(const Outfit& outfit)
{
    if(canPerformGameAction())
        m_protocolGame->sendChangeOutfit(outfit);
}

// The parameter hides the method's own name inside the body, so mount there means the flag: true
// to mount, false to dismount.
void Game::mount(bool mount)
{
    if(canPerformGameAction())
        m_protocolGame->sendMountStatus(mount);
}

// Leaves m_vips alone, since only a name is known at this point. The entry with its id is stored
// when processAddVip() runs.
void Game::addVip(const std::string& name)
{
    if(!canPerformGameAction() || name.empty())
        return;
    m_protocolGame->sendAddVip(name);
}

// Works on the local list first: an id that is not in m_vips sends nothing, so a second removal of
// the same id is a quiet no-op.
void Game::removeVip(int playerId)
{
    if(!canPerformGameAction())
        return;
    const auto it = m_vips.find(playerId);
    if(it == m_vips.end())
        return;
    // The entry goes at once, without waiting for an answer, and no script callback is raised
    // here. A caller that shows the list has to refresh it itself.
    m_vips.erase(it);
    m_protocolGame->sendRemoveVip(playerId);
}

// Changes the local entry in every session, but tells the server only with GameVipDetails. Without
// that feature the new description, icon and notify flag exist in m_vips alone.
void Game::editVip(int playerId, const std::string& description, int iconId, bool notifyLogin)
{
    if(!canPerformGameAction())
        return;
    // Uses find() because indexing with [] would insert an empty entry for an unknown id.
    const auto it = m_vips.find(playerId);
    if(it == m_vips.end())
        return;
    // The tuple indices follow the order in which processAddVip() builds a Vip: 0 name, 1 status,
    // 2 description, 3 icon, 4 notify. Name and status are left as they are; reordering the tuple
    // means changing these lines too.
    std::get<2>(it->second) = description;
    std::get<3>(it->second) = iconId;
    std::get<4>(it->second) = notifyLogin;
    if(getFeature(Qvc::GameVipDetails))
        m_protocolGame->sendEditVip(playerId, description, iconId, notifyLogin);
}

// Unlike the channel invitations, the reporter's name is passed on even when it is empty.
void Game::openRuleViolation(const std::string& reporter)
{
    if(canPerformGameAction())
        m_protocolGame->sendOpenRuleViolation(reporter);
}

void Game::closeRuleViolation(const std::string& reporter)
{
    if(canPerformGameAction())
        m_protocolGame->sendCloseRuleViolation(reporter);
}

void Game::cancelRuleViolation()
{
    if(canPerformGameAction())
        m_protocolGame->sendCancelRuleViolation();
}

void Game::reportBug(const std::string& comment)
{
    if(canPerformGameAction())
        m_protocolGame->sendBugReport(comment);
}

void Game::reportRuleViolation(const std::string& target, int reason, int action, const std::string& comment,
                               const std::string& statement, int statementId, bool ipBanishment)
{
    if(canPerformGameAction())
        m_protocolGame->sendRuleViolation(target, reason, action, comment, statement, statementId, ipBanishment);
}

// An empty text is sent as well, so that a text can be cleared. The length is not compared here
// with the maxLength that processEditText() gave the script.
void Game::editText(uint32_t id, const std::string& text)
{
    if(canPerformGameAction())
        m_protocolGame->sendEditText(id, text);
}

void Game::editList(uint32_t id, int doorId, const std::string& text)
{
    // The send call takes the door before the list id, the reverse of this method's own order.
    // Both are integers that convert silently, so a swap would still compile.
    if(canPerformGameAction())
        m_protocolGame->sendEditList(doorId, id, text);
}

void Game::requestQuestLog()
{
    if(canPerformGameAction())
        m_protocolGame->sendRequestQuestLog();
}

void Game::requestQuestLine(int questId)
{
    if(canPerformGameAction())
        m_protocolGame->sendRequestQuestLine(questId);
}

// Button and choice go out as given. They are not checked against the lists that
// processModalDialog() handed to the script, so the caller must pass ids from there.
void Game::answerModalDialog(uint32_t dialogId, int button, int choice)
{
    if(canPerformGameAction())
        m_protocolGame->sendAnswerModalDialog(dialogId, button, choice);
}

// Incoming talk goes straight to the script's g_game.onTalk, with no canPerformGameAction() check,
// unlike the outgoing calls. The mode crosses as a plain number, so scripts compare it with
// integer values.
void Game::processTalk(const std::string& name, int level, Qvc::MessageMode mode, const std::string& text,
                       int channelId, const Position& position)
{
    g_lua.callGlobalField("g_game", "onTalk", name, level, static_cast<int>(mode), text, channelId, position);
}

void Game::processTextMessage(Qvc::MessageMode mode, const std::string& text)
{
    g_lua.callGlobalField("g_game", "onTextMessage", static_cast<int>(mode), text);
}

// The whole list crosses in one call, as pairs of channel id and name. An empty list still raises
// the callback.
void Game::processChannelList(const std::vector<std::tuple<int, std::string>>& channels)
{
    g_lua.callGlobalField("g_game", "onChannelList", channels);
}

void Game::processOpenChannel(int channelId, const std::string& name)
{
    g_lua.callGlobalField("g_game", "onOpenChannel", channelId, name);
}

void Game::processOpenPrivateChannel(const std::string& name)
{
    g_lua.callGlobalField("g_game", "onOpenPrivateChannel", name);
}

void Game::processOpenOwnPrivateChannel(int channelId, const std::string& name)
{
    g_lua.callGlobalField("g_game", "onOpenOwnPrivateChannel", channelId, name);
}

void Game::processCloseChannel(int channelId)
{
    g_lua.callGlobalField("g_game", "onCloseChannel", channelId);
}

void Game::processRuleViolationChannel(int channelId)
{
    g_lua.callGlobalField("g_game", "onRuleViolationChannel", channelId);
}

void Game::processRuleViolationRemove(const std::string& name)
{
    g_lua.callGlobalField("g_game", "onRuleViolationRemove", name);
}

void Game::processRuleViolationCancel(const std::string& name)
{
    g_lua.callGlobalField("g_game", "onRuleViolationCancel", name);
}

void Game::processRuleViolationLock()
{
    g_lua.callGlobalField("g_game", "onRuleViolationLock");
}

// The arguments reach the script by position. Changing their order here breaks each handler of
// onEditText without an error at build time.
void Game::processEditText(uint32_t id, int itemId, int maxLength, const std::string& text, const std::string& writer,
                           const std::string& date)
{
    g_lua.callGlobalField("g_game", "onEditText", id, itemId, maxLength, text, writer, date);
}

void Game::processEditList(uint32_t id, int doorId, const std::string& text)
{
    g_lua.callGlobalField("g_game", "onEditList", id, doorId, text);
}

// Builds up to two stand-alone creatures for the window to draw: the player without a mount, and
// the mount by itself. Neither is placed on the map here.
void Game::processOpenOutfitWindow(const Outfit& currentOutfit,
                                   const std::vector<std::tuple<int, std::string, int>>& outfits,
                                   const std::vector<std::tuple<int, std::string>>& mounts)
{
    const CreaturePtr preview(new Creature);
    preview->setDirection(Qvc::South);
    // Works on a copy, because the mount has to be taken off for the preview while the caller's
    // outfit stays as it was.
    Outfit outfit = currentOutfit;
    outfit.setMount(0);
    preview->setOutfit(outfit);

    // Stays null without GameMounts. It is still passed as the third argument, so the mounts list
    // keeps its place as the fourth.
    CreaturePtr mountPreview;
    if(getFeature(Qvc::GameMounts)) {
        mountPreview = CreaturePtr(new Creature);
        mountPreview->setDirection(Qvc::South);
        Outfit mountOutfit;
        // The mount's id becomes the main id of an outfit of its own. A negative value is raised
        // to 0: -1 gives 0, while 368 stays 368.
        mountOutfit.setId(std::max(currentOutfit.getMount(), 0));
        mountPreview->setOutfit(mountOutfit);
    }
    g_lua.callGlobalField("g_game", "onOpenOutfitWindow", preview, outfits, mountPreview, mounts);
}

void Game::processAddVip(uint32_t id, const std::string& name, uint32_t status, const std::string& description,
                         uint32_t iconId, bool notifyLogin)
{
    // Assigning through [] adds a new entry or replaces the old one for the same id whole. It
    // happens before the callback, so a handler that looks at the list finds the entry already
    // there.
    m_vips[static_cast<int>(id)] = Vip(name, status, description, static_cast<int>(iconId), notifyLogin);
    g_lua.callGlobalField("g_game", "onAddVip", id, name, status, description, iconId, notifyLogin);
}

// A status for an unknown id creates an entry, which removeVip() and editVip() will then find. The
// script gets the id and status alone, without a name.
void Game::processVipStateChange(uint32_t id, uint32_t status)
{
    // A new entry starts with empty texts, icon 0 and notify false.
    std::get<1>(m_vips[static_cast<int>(id)]) = status;
    g_lua.callGlobalField("g_game", "onVipStateChange", id, status);
}

void Game::processTutorialHint(int id)
{
    g_lua.callGlobalField("g_game", "onTutorialHint", id);
}

void Game::processAddAutomapFlag(const Position& position, int icon, const std::string& description)
{
    g_lua.callGlobalField("g_game", "onAddAutomapFlag", position, icon, description);
}

void Game::processRemoveAutomapFlag(const Position& position, int icon, const std::string& description)
{
    g_lua.callGlobalField("g_game", "onRemoveAutomapFlag", position, icon, description);
}

void Game::processQuestLog(const std::vector<std::tuple<int, std::string, bool>>& quests)
{
    g_lua.callGlobalField("g_game", "onQuestLog", quests);
}

void Game::processQuestLine(int questId, const std::vector<std::tuple<std::string, std::string>>& missions)
{
    g_lua.callGlobalField("g_game", "onQuestLine", questId, missions);
}

// Buttons and choices are pairs of id and text. The enter and escape buttons sit between the two
// lists in the callback, and a handler must take them in that order.
void Game::processModalDialog(uint32_t id, const std::string& title, const std::string& message,
                              const std::vector<std::tuple<int, std::string>>& buttons, int enterButton,
                              int escapeButton, const std::vector<std::tuple<int, std::string>>& choices, bool priority)
{
    g_lua.callGlobalField("g_game", "onModalDialog", id, title, message, buttons, enterButton, escapeButton, choices,
                          priority);
}
