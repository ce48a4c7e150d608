// Attack and follow with their sequences, the combat modes, looking, moving, rotating and stopping, read back
// from the peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/playerfixture.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/tile.h"

namespace qvtest {
namespace {

using Calls = std::vector<std::string>;
using Frames = std::vector<std::string>;

// Combat calls are checked from two sides: takeCalls returns and empties the callbacks told to
// scripts, and requests returns the hex frames the peer received. The second argument of peerSteps
// is the number of frames expected before the closing 14, so adding or removing a call that sends
// means changing both that number and the list.
class CombatTest : public PlayerTest {};

// Attacks, follows and their single cancels draw from one shared count, written little-endian
// after the target's id. Attacking the rat, dropping it and following the wolf gives 1, 2 and 3;
// the rat's id 0x40000001 goes out as 01000040.
TEST_F(CombatTest, AttackAndFollowCountTheirSequenceAt860)
{
    Peer peer(peerSteps(860, 13));
    ASSERT_TRUE(online(peer, 860));
    const CreaturePtr rat = g_map.getCreatureById(kRatId);
    const CreaturePtr wolf = g_map.getCreatureById(kWolfId);
    ASSERT_TRUE(rat && wolf);

    g_game.attack(rat);
    EXPECT_EQ(g_game.getAttackingCreature(), rat);
    // Attacking the current target again works as a toggle: it sends id 0 with sequence 2, and the
    // callback gets the new target, nil, before the old one.
    g_game.attack(rat);
    EXPECT_EQ(takeCalls(),
              (Calls{"onAttackingCreatureChange(Monster, nil)", "onAttackingCreatureChange(nil, Monster)"}));
    EXPECT_FALSE(g_game.isAttacking());

    // Attacking while following cancels the follow first.
    g_game.follow(wolf);
    // The switch uses two numbers, 4 for the cancelled follow and 5 for the attack, so 5 is the
    // sequence the server's cancels below are held against.
    g_game.attack(rat);
    EXPECT_EQ(takeCalls(), (Calls{"onFollowingCreatureChange(Monster, nil)", "onFollowingCreatureChange(nil, Monster)",
                                  "onAttackingCreatureChange(Monster, nil)"}));

    // The server's cancel with another sequence keeps the attack; with 0 it cancels.
    parse(0xA3, bytesOf("63000000"));
    EXPECT_TRUE(g_game.isAttacking());
    // Accepting this cancel also answers it: the a1 frame with id 0 and sequence 6 comes from
    // here.
    parse(0xA3, bytesOf("00000000"));
    EXPECT_FALSE(g_game.isAttacking());
    EXPECT_EQ(takeCalls(), Calls{"onAttackingCreatureChange(nil, Monster)"});

    // Cancelling a follow of nothing still tells and sends.
    g_game.cancelFollow();
    EXPECT_EQ(takeCalls(), Calls{"onFollowingCreatureChange(nil, nil)"});

    // The combined cancel keeps the sequence.
    g_game.attack(rat);
    // This sends the lone byte be and takes no number, so the attack before it carries 8 and the
    // next one 9.
    g_game.cancelAttackAndFollow();
    EXPECT_EQ(takeCalls(), (Calls{"onAttackingCreatureChange(Monster, nil)", "onAttackingCreatureChange(nil, Monster)",
                                  "onCancelAttackAndFollow()"}));
    g_game.attack(rat);
    EXPECT_EQ(g_game.getAttackSequence(), 9u);

    // A target taken off the map is no longer attacked, but is still the target.
    ASSERT_TRUE(g_map.removeThing(rat));
    // It is gone once its disappearance has run.
    advance(1);
    EXPECT_FALSE(g_game.isAttacking());
    EXPECT_EQ(g_game.getAttackingCreature(), rat);
    EXPECT_EQ(text("g_game.isAttacking()"), "false");
    EXPECT_EQ(text("g_game.getAttackingCreature():getId()"), std::to_string(kRatId)) << "scripts see it too";
    takeCalls();

    // Following cancels on stop before the stop itself.
    g_game.follow(wolf);
    g_game.stop();
    EXPECT_FALSE(g_game.isFollowing());
    EXPECT_EQ(requests(peer), (Frames{
                                  "a10100004001000000",
                                  "a10000000002000000",
                                  "a20200004003000000",
                                  "a20000000004000000",
                                  "a10100004005000000",
                                  "a10000000006000000",
                                  "a20000000007000000",
                                  "a10100004008000000",
                                  "be",
                                  "a10100004009000000",
                                  "a2020000400a000000",
                                  "a2000000000b000000",
                                  "69",
                                  "14",
                              }));
}

// Nothing is counted here: the number after the target's id is that id again. Attack and follow
// share the stored value, so following the wolf leaves the wolf's id in getAttackSequence.
TEST_F(CombatTest, From963TheSequenceIsTheTargetsIdAndLookAsksForTheCreature)
{
    Peer peer(peerSteps(963, 5));
    ASSERT_TRUE(online(peer, 963, false));
    const CreaturePtr rat = spiedCreature(kRatId, Position(102, 102, 7));
    const CreaturePtr wolf = spiedCreature(kWolfId, Position(98, 98, 7));
    g_game.attack(rat);
    // The cancel names target 0 but still carries the rat's id as its sequence.
    g_game.cancelAttack();
    g_game.follow(wolf);
    EXPECT_EQ(g_game.getAttackSequence(), kWolfId);
    // With the flag true the frame is 8d and the creature's id; with it false it is 8c and the
    // square, 6600 6600 07 for (102, 102, 7).
    g_game.look(rat, true);
    g_game.look(rat, false);
    EXPECT_EQ(requests(peer), (Frames{
                                  "a10100004001000040",
                                  "a10000000001000040",
                                  "a20200004002000040",
                                  "8d01000040",
                                  "8c6600660007010000",
                                  "14",
                              }));
}

// A mode frame is a0 with one byte each for fight, chase and safe fight, so a change to one
// resends the others as stored: a0010001, a0010101, a0010100. Setting a mode to the value it
// already has gives neither a frame nor a callback.
TEST_F(CombatTest, ModesSendAllFourOnAChangeAndLookMoveAndRotateSendTheThing)
{
    Peer peer(peerSteps(860, 10));
    ASSERT_TRUE(online(peer, 860));
    g_game.setFightMode(1);
    g_game.setFightMode(1);
    g_game.setChaseMode(1);
    g_game.setSafeFight(false);
    g_game.setSafeFight(false);
    // PvP only under feature 50, and then it goes out with the other three.
    g_game.setPVPMode(2);
    g_features.enableFeature(Qvc::GamePvpMode);
    g_game.setPVPMode(2);
    g_game.setPVPMode(2);
    EXPECT_EQ(takeCalls(), (Calls{"onFightModeChange(1)", "onChaseModeChange(1)", "onSafeFightChange(false)",
                                  "onPVPModeChange(2)"}));
    EXPECT_EQ(g_game.getPVPMode(), 2);
    g_features.disableFeature(Qvc::GamePvpMode);

    const CreaturePtr rat = g_map.getCreatureById(kRatId);
    const ThingPtr ground = g_map.getTile(Position(101, 100, 7))->getThing(0);
    ASSERT_TRUE(rat && ground);
    // At 960 and below the battle list looks at the square.
    g_game.look(rat, true);
    g_game.look(ground, false);
    // A count of 0 goes out as 1, a creature as 99; onto its own square nothing.
    g_game.move(ground, Position(101, 101, 7), 0);
    g_game.move(rat, Position(101, 102, 7), 1);
    g_game.move(ground, Position(101, 100, 7), 3);
    // This leaves as a move to the item's own x and y with fe in place of the floor, followed by
    // the count 02.
    g_game.moveToParentContainer(ground, 2);
    // Unlike move, which raises a count of 0 to 1, this sends nothing for 0.
    g_game.moveToParentContainer(ground, 0);
    g_game.rotate(ground);
    g_game.look(nullptr, false);
    EXPECT_EQ(requests(peer), (Frames{
                                  "a0010001",
                                  "a0010101",
                                  "a0010100",
                                  "a001010002",
                                  "8c6600660007010001",
                                  "8c6500640007640000",
                                  "786500640007640000650065000701",
                                  "786600660007630001650066000701",
                                  "78650064000764000065006400fe02",
                                  "856500640007640000",
                                  "14",
                              }));
}

// The same calls run once without a session and once online at health 0. Both passes expect no
// callbacks as well as no frames, so the refusal has to come before scripts are told, not just
// before sending.
TEST_F(CombatTest, NothingLeavesOfflineDeadOrAtHealthZero)
{
    const auto tryAll = [&](const CreaturePtr& creature) {
        EXPECT_FALSE(g_game.walk(Qvc::East, false));
        EXPECT_FALSE(g_game.dashWalk(Qvc::East));
        g_game.forceWalk(Qvc::East);
        g_game.turn(Qvc::East);
        g_game.autoWalk({Qvc::East});
        g_game.attack(creature);
        g_game.follow(creature);
        g_game.cancelAttack();
        g_game.cancelFollow();
        g_game.cancelAttackAndFollow();
        g_game.setFightMode(1);
        g_game.setChaseMode(1);
        g_game.setSafeFight(false);
        g_game.look(creature, true);
        g_game.move(creature, Position(1, 1, 7), 1);
        g_game.rotate(creature);
        g_game.stop();
    };
    // There is no rat on a map yet, so a fresh Monster is passed; with a real target the refusal
    // cannot be put down to a null creature.
    tryAll(CreaturePtr(new Monster));
    EXPECT_EQ(takeCalls(), Calls{});

    Peer peer(peerSteps(860, 0));
    const LocalPlayerPtr player = online(peer, 860);
    ASSERT_TRUE(player);
    // The session stays online and the rat is on the map, so this pass depends on the health
    // alone.
    player->setHealthPercent(0);
    tryAll(g_map.getCreatureById(kRatId));
    EXPECT_EQ(takeCalls(), Calls{});
    EXPECT_EQ(requests(peer), Frames{"14"});
}

} // namespace
} // namespace qvtest
