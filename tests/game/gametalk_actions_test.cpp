// The session's talk, channel, party, VIP, report, text and dialog actions as scripts call them, read back
// from the peer against the request each should make.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/protocolgame.h"
#include "game/recordsfixture.h"
#include "world/outfit.h"

namespace qvtest {
namespace {

// Each row pairs a script action with a direct call of the protocol's sender. The expected bytes
// are thus never written out: the test compares what the two ways send.
struct Row {
    const char* script;
    // The request the script's action should make, sent by the protocol itself; null for none.
    std::function<void(ProtocolGame&)> request;
};

// These are the same values as in the changeOutfit row, which gives them as a Lua table.
Outfit outfit2()
{
    Outfit outfit;
    outfit.setId(2);
    outfit.setHead(1);
    outfit.setBody(2);
    outfit.setLegs(3);
    outfit.setFeet(4);
    return outfit;
}

// The table is walked three times, to count frames, to send and to compare, so all three must see
// the same rows in the same order.
const std::vector<Row>& rows()
{
    using P = ProtocolGame;
    // Rows without a request are calls that must stay silent: empty texts or names, ids missing
    // from the VIP list such as 99, and a VIP edit without feature 52. Note editList, whose first
    // two arguments reach the sender in the opposite order: 6, 3 becomes 3, 6.
    static const std::vector<Row> table = {
        {"g_game.talk('')", nullptr},
        {"g_game.talk('hello')", [](P& p) { p.sendTalk(Qvc::MessageSay, 0, "", "hello"); }},
        {"g_game.talkChannel(7, 3, 'yo')", [](P& p) { p.sendTalk(static_cast<Qvc::MessageMode>(7), 3, "", "yo"); }},
        {"g_game.talkChannel(7, 3, '')", nullptr},
        {"g_game.talkPrivate(5, '', 'psst')", nullptr},
        {"g_game.talkPrivate(5, 'bob', '')", nullptr},
        {"g_game.talkPrivate(5, 'bob', 'psst')",
         [](P& p) { p.sendTalk(static_cast<Qvc::MessageMode>(5), 0, "bob", "psst"); }},
        {"g_game.openPrivateChannel('')", nullptr},
        {"g_game.openPrivateChannel('bob')", [](P& p) { p.sendOpenPrivateChannel("bob"); }},
        {"g_game.requestChannels()", [](P& p) { p.sendRequestChannels(); }},
        {"g_game.joinChannel(5)", [](P& p) { p.sendJoinChannel(5); }},
        {"g_game.leaveChannel(5)", [](P& p) { p.sendLeaveChannel(5); }},
        {"g_game.closeNpcChannel()", [](P& p) { p.sendCloseNpcChannel(); }},
        {"g_game.openOwnChannel()", [](P& p) { p.sendOpenOwnChannel(); }},
        {"g_game.inviteToOwnChannel('')", nullptr},
        {"g_game.inviteToOwnChannel('ann')", [](P& p) { p.sendInviteToOwnChannel("ann"); }},
        {"g_game.excludeFromOwnChannel('')", nullptr},
        {"g_game.excludeFromOwnChannel('ann')", [](P& p) { p.sendExcludeFromOwnChannel("ann"); }},
        {"g_game.partyInvite(70)", [](P& p) { p.sendInviteToParty(70); }},
        {"g_game.partyJoin(71)", [](P& p) { p.sendJoinParty(71); }},
        {"g_game.partyRevokeInvitation(72)", [](P& p) { p.sendRevokeInvitation(72); }},
        {"g_game.partyPassLeadership(73)", [](P& p) { p.sendPassLeadership(73); }},
        {"g_game.partyLeave()", [](P& p) { p.sendLeaveParty(); }},
        {"g_game.partyShareExperience(true)", [](P& p) { p.sendShareExperience(true); }},
        {"g_game.requestOutfit()", [](P& p) { p.sendRequestOutfit(); }},
        {"g_game.changeOutfit({type = 2, auxType = 0, head = 1, body = 2, legs = 3, feet = 4})",
         [](P& p) { p.sendChangeOutfit(outfit2()); }},
        {"g_game.enableFeature(12) g_game.mount(true) g_game.disableFeature(12)",
         [](P& p) {
             // The row's script has already switched the feature off again by the time this runs,
             // and without it the sender logs a line and sends nothing. It is therefore switched
             // on here a second time, and off afterwards so that later rows find the same state.
             g_game.enableFeature(Qvc::GameMounts);
             p.sendMountStatus(true);
             g_game.disableFeature(Qvc::GameMounts);
         }},
        {"g_game.addVip('')", nullptr},
        {"g_game.addVip('ann')", [](P& p) { p.sendAddVip("ann"); }},
        {"g_game.removeVip(99)", nullptr},
        {"g_game.removeVip(11)", [](P& p) { p.sendRemoveVip(11); }},
        {"g_game.editVip(99, 'd', 3, true)", nullptr},
        {"g_game.editVip(12, 'mate', 3, true)", nullptr},
        {"g_game.enableFeature(52) g_game.editVip(12, 'pal', 5, false) g_game.disableFeature(52)",
         [](P& p) { p.sendEditVip(12, "pal", 5, false); }},
        {"g_game.openRuleViolation('ann')", [](P& p) { p.sendOpenRuleViolation("ann"); }},
        {"g_game.closeRuleViolation('ann')", [](P& p) { p.sendCloseRuleViolation("ann"); }},
        {"g_game.cancelRuleViolation()", [](P& p) { p.sendCancelRuleViolation(); }},
        {"g_game.reportBug('a bug')", [](P& p) { p.sendBugReport("a bug"); }},
        {"g_game.reportRuleViolation('bob', 1, 2, 'rude', 'said', 3, true)",
         [](P& p) { p.sendRuleViolation("bob", 1, 2, "rude", "said", 3, true); }},
        {"g_game.editText(5, 'words')", [](P& p) { p.sendEditText(5, "words"); }},
        {"g_game.editList(6, 3, 'ann')", [](P& p) { p.sendEditList(3, 6, "ann"); }},
        {"g_game.requestQuestLog()", [](P& p) { p.sendRequestQuestLog(); }},
        {"g_game.requestQuestLine(4)", [](P& p) { p.sendRequestQuestLine(4); }},
        {"g_game.answerModalDialog(9, 1, 2)", [](P& p) { p.sendAnswerModalDialog(9, 1, 2); }},
    };
    return table;
}

class TalkActionsTest : public RecordsTest {};

TEST_F(TalkActionsTest, EachActionMakesItsRequestOrNone)
{
    // Per row: what the action sent, a marker, what the protocol sent for it, a marker; then the logout.
    std::size_t frames = 1;
    // The count starts at 1 for the logout. A silent row adds its two markers; a row with a
    // request adds four, the markers and one frame from each way of sending.
    for(const Row& row : rows())
        frames += 2 + (row.request ? 2 : 0);
    Peer peer(startedSteps(recvFrames(frames) + R"(, {"eof": true})"));
    ASSERT_TRUE(login(peer, 860));
    ASSERT_TRUE(waitStarted(peer));
    // Ids 11 and 12 must be in the list before the rows run, since removeVip and editVip ignore
    // ids that are not there.
    g_game.processAddVip(11, "Ann", 1, "", 0, false);
    g_game.processAddVip(12, "Bo", 0, "friend", 4, false);
    takeCalls();
    markLog();

    // The game has started and armed the bot rule, so the scripts act as if from a key press.
    inInputEvent = true;
    // Markers between the parts of the rows.
    std::size_t n = 0;
    for(const Row& row : rows()) {
        run(row.script);
        // Row k is enclosed by markers 2k and 2k + 1, counting from 0: the action's frames come
        // before the first, the protocol's between the two.
        sendMarker(*protocol, n++);
        if(row.request)
            row.request(*protocol);
        sendMarker(*protocol, n++);
    }
    inInputEvent = false;

    // The list changes only as the server says: the added name is not in it, the removed id is gone and
    // the edited entry keeps its name and status.
    EXPECT_EQ(text("describe(g_game.getVips()[12])"), R"({"Bo", 0, "pal", 5, false})");
    // The row removeVip(11) took the entry out at once, without waiting for an answer from the
    // server.
    EXPECT_EQ(text("g_game.getVips()[11]"), "nil");
    g_game.forceLogout();

    const std::vector<std::string> lines = peer.finish();
    // The rows begin after the modes that the game start sent.
    std::size_t next = std::find(lines.begin(), lines.end(), frameLine("a0 02 00 01")) - lines.begin() + 1;
    // This collects the frames up to the given marker and steps over the marker itself. The
    // position is kept between calls, so the markers must be asked for in the order they were
    // sent. If one is missing, the rest of the log is taken and the later calls return nothing.
    const auto framesUpTo = [&](std::size_t marker) {
        std::vector<std::string> out;
        while(next < lines.size() && lines[next] != markerLine(marker)) {
            // The peer's log also has lines that are not frames, such as eof, and these are left
            // out.
            if(lines[next].rfind("frame ", 0) == 0)
                out.push_back(lines[next]);
            ++next;
        }
        ++next;
        return out;
    };
    // The numbering starts again from 0, as it did when the rows were sent.
    n = 0;
    for(const Row& row : rows()) {
        SCOPED_TRACE(row.script);
        const std::vector<std::string> sent = framesUpTo(n++);
        const std::vector<std::string> expected = framesUpTo(n++);
        EXPECT_EQ(sent, expected);
        // Two empty lists would also be equal, so the number is checked as well: one frame for a
        // row with a request and none for the others.
        EXPECT_EQ(expected.size(), row.request ? 1u : 0u);
    }
}

TEST_F(TalkActionsTest, MountWithoutItsFeatureLogsTheSendersLine)
{
    // The one frame expected after the start is the logout; a mount request would arrive ahead of
    // it.
    Peer peer(startedSteps(recvFrames(1) + R"(, {"eof": true})"));
    ASSERT_TRUE(login(peer, 860));
    ASSERT_TRUE(waitStarted(peer));
    g_game.disableFeature(Qvc::GameMounts);
    markLog();
    // This is called from native code, which the bot rule lets through, so no key press has to be
    // pretended.
    g_game.mount(true);
    EXPECT_EQ(loggedWith("ProtocolGame::sendMountStatus does not support the current protocol."), 1);
    g_game.forceLogout();
    const std::vector<std::string> lines = peer.finish();
    EXPECT_NE(std::find(lines.begin(), lines.end(), frameLine("14")), lines.end());
}

} // namespace
} // namespace qvtest
