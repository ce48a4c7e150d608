// The session's actions for the local player: steps, attack and follow, combat modes, looking and moving.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "core/scheduledevent.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "world/creature.h"
#include "world/localplayer.h"
#include "world/map.h"
#include "world/thing.h"
#include "world/tile.h"

namespace {

// A path of exactly 127 steps is accepted and one of 128 is refused. The error text in autoWalk
// spells the number out, so both must change together.
constexpr std::size_t MaxAutoWalkSteps = 127;
// Lower bound in milliseconds for the wait between two dash steps, for when the ping nearly equals
// or exceeds the step duration.
constexpr int DashMinimumInterval = 30;
// A step the client cannot show waits this long before the next one.
constexpr int UnpredictedStepLock = 250;
constexpr int ParentContainerZ = 254;
// Sent by move for any creature in place of its own id.
constexpr int CreatureMoveId = 99;

} // namespace

// Runs through the checks in order: following ends, a running automatic walk is stopped, then
// timing and tiles are tested, and only then is the step shown and sent. False does not mean that
// nothing happened: a walk may have been stopped or a retry scheduled.
bool Game::walk(Qvc::Direction direction, bool dash)
{
    if(!canPerformGameAction())
        return false;
    if(isFollowing())
        cancelFollow();
    // While the player is walking automatically, this call just ends that walk; the step itself
    // needs another call.
    if(m_localPlayer->isAutoWalking() || m_localPlayer->isServerWalking()) {
        m_protocolGame->sendStop();
        if(m_localPlayer->isAutoWalking())
            m_localPlayer->stopAutoWalk();
        return false;
    }

    if(dash) {
        // A dash skips canWalk and is held back only while a step is in progress. With a step
        // duration of 300 and a ping of 120, the next one is accepted 180 ms after the last dash;
        // with a ping of 290 the difference of 10 is raised to 30.
        if(m_localPlayer->isWalking()) {
            const int64_t interval =
                std::max<int64_t>(m_localPlayer->getStepDuration(false, direction) - m_ping, DashMinimumInterval);
            if(m_dashTimer.elapsedMillis() < interval)
                return false;
        }
    } else if(!m_localPlayer->canWalk(direction)) {
        // A change of direction during a step is remembered and tried again when the step should
        // end: with a duration of 300 and 220 elapsed, after 80 ms. Repeating the last direction
        // is simply refused.
        if(direction != m_lastWalkDir) {
            double delay = m_localPlayer->getStepDuration(false) - m_localPlayer->getWalkTicksElapsed();
            if(delay <= 0)
                delay = 1;
            // Dropping the earlier retry leaves just the newest direction waiting.
            cancelEvent(m_walkEvent);
            m_walkEvent =
                g_dispatcher.scheduleEvent([direction] { g_game.walk(direction, false); }, static_cast<int32_t>(delay));
        }
        return false;
    }

    const Position from = m_localPlayer->getPosition();
    const Position to = from.adjacent(direction);
    const TilePtr& toTile = g_map.getTile(to);
    const TilePtr& fromTile = g_map.getTile(from);

    // Old servers refuse a climb of more than one level; tested first, so such a step is not shown either.
    if(getClientVersion() <= 740 && fromTile && toTile && toTile->getElevation() - 1 > fromTile->getElevation())
        return false;

    // A walkable target is shown at once, without waiting for the server; processWalkCancel
    // handles a refusal.
    if(toTile && toTile->isWalkable()) {
        m_localPlayer->preWalk(direction);
    } else {
        // The target is unknown or not walkable, but the step may still lead to another floor over
        // piled-up things, so both neighbouring floors are tried.
        bool send = false;
        // The floor below has the higher z, and 15 is the last: a target at z 7 looks at z 8,
        // while one at z 15 has nothing to look at. A pile of elevation 3 there can be stepped
        // down onto.
        if(to.z + 1 <= 15) {
            const TilePtr& below = g_map.getTile(Position(to.x, to.y, to.z + 1));
            send = below && below->hasElevation(3);
        }
        // Climbing needs elevation 3 under the player and a walkable tile one floor above the
        // target; at z 0 there is no such floor.
        if(!send && fromTile && fromTile->hasElevation(3) && to.z - 1 >= 0 && to.z - 1 <= 15) {
            const TilePtr& above = g_map.getTile(Position(to.x, to.y, to.z - 1));
            send = above && above->isWalkable();
        }
        // Refuses only a target that is known and not empty. Where the client knows no tile or an
        // empty one, the step is sent and the server decides.
        if(!send && toTile && !toTile->isEmpty())
            return false;
        m_localPlayer->lockWalk(UnpredictedStepLock);
    }

    m_localPlayer->stopAutoWalk();
    g_lua.callGlobalField("g_game", "onWalk", static_cast<int>(direction), dash);
    // The "onWalk" script runs first and may have ended the game; forceWalk checks again before it
    // sends.
    forceWalk(direction);
    // Refused dashes return earlier and so do not lengthen the wait.
    if(dash)
        m_dashTimer.restart();
    // Set only when the step got this far, so the retry rule above compares with the last accepted
    // direction, not the last requested one.
    m_lastWalkDir = direction;
    return true;
}

// Sends a single step with no test of timing or tiles; that is up to the caller, as walk and
// autoWalk do. Its event runs scripts, so a caller must not assume afterwards that the game is
// still on.
void Game::forceWalk(Qvc::Direction direction)
{
    if(!canPerformGameAction())
        return;
    switch(direction) {
    case Qvc::North:
        m_protocolGame->sendWalkNorth();
        break;
    case Qvc::East:
        m_protocolGame->sendWalkEast();
        break;
    case Qvc::South:
        m_protocolGame->sendWalkSouth();
        break;
    case Qvc::West:
        m_protocolGame->sendWalkWest();
        break;
    case Qvc::NorthEast:
        m_protocolGame->sendWalkNorthEast();
        break;
    case Qvc::SouthEast:
        m_protocolGame->sendWalkSouthEast();
        break;
    case Qvc::SouthWest:
        m_protocolGame->sendWalkSouthWest();
        break;
    case Qvc::NorthWest:
        m_protocolGame->sendWalkNorthWest();
        break;
    default:
        break;
    }
    g_lua.callGlobalField("g_game", "onForceWalk", static_cast<int>(direction));
}

// Only the four straight directions have a turn message; a diagonal is ignored.
void Game::turn(Qvc::Direction direction)
{
    if(!canPerformGameAction())
        return;
    switch(direction) {
    case Qvc::North:
        m_protocolGame->sendTurnNorth();
        break;
    case Qvc::East:
        m_protocolGame->sendTurnEast();
        break;
    case Qvc::South:
        m_protocolGame->sendTurnSouth();
        break;
    case Qvc::West:
        m_protocolGame->sendTurnWest();
        break;
    default:
        break;
    }
}

void Game::autoWalk(const std::vector<Qvc::Direction>& directions)
{
    if(!canPerformGameAction())
        return;
    // An overlong path is refused whole, not cut to the limit.
    if(directions.size() > MaxAutoWalkSteps) {
        g_logger.error("Auto walk path too great, the maximum number of directions is 127");
        return;
    }
    if(directions.empty())
        return;
    // Comes before the canWalk test, so following ends even if the walk is then refused.
    if(isFollowing())
        cancelFollow();

    const Qvc::Direction first = directions.front();
    if(!m_localPlayer->canWalk(first))
        return;
    // Copied because the first step may be taken out below.
    std::vector<Qvc::Direction> path = directions;
    const TilePtr& tile = g_map.getTile(m_localPlayer->getPosition().adjacent(first));
    // The first step is shown early only if its tile is known to be walkable and no server-driven
    // walk is in progress; otherwise the whole path is just sent.
    if(tile && tile->isWalkable() && !m_localPlayer->isServerWalking()) {
        m_localPlayer->preWalk(first);
        // With this feature the first step goes out as a message of its own and leaves the path:
        // north, north, east becomes a step north followed by the path north, east. Without it all
        // three stay in the path.
        if(getFeature(Qvc::GameImmediateFirstStep)) {
            forceWalk(first);
            path.erase(path.begin());
        }
    }
    // A script may have ended the game from "onForceWalk".
    if(!m_protocolGame)
        return;
    // Scripts receive the directions as plain numbers, without a first step that was already sent.
    std::vector<int> numbers(path.begin(), path.end());
    g_lua.callGlobalField("g_game", "onAutoWalk", numbers);
    // Tested again because "onAutoWalk" also runs scripts, which may end the game.
    if(m_protocolGame)
        m_protocolGame->sendAutoWalk(path);
}

void Game::stop()
{
    if(!canPerformGameAction())
        return;
    if(isFollowing())
        cancelFollow();
    m_protocolGame->sendStop();
}

void Game::look(const ThingPtr& thing, bool isBattleList)
{
    if(!canPerformGameAction() || !thing)
        return;
    // Looking by creature id needs protocol 961 or later; at 960 a battle list entry is looked at
    // by position like anything else.
    if(thing->isCreature() && isBattleList && getProtocolVersion() > 960)
        m_protocolGame->sendLookCreature(thing->getId());
    else
        m_protocolGame->sendLook(thing->getPosition(), thing->getId(), thing->getStackPos());
}

void Game::move(const ThingPtr& thing, const Position& toPos, int count)
{
    if(!canPerformGameAction() || !thing)
        return;
    const Position from = thing->getPosition();
    if(from == toPos)
        return;
    const int id = thing->isCreature() ? CreatureMoveId : static_cast<int>(thing->getId());
    // A count below 1 is raised to 1, so a caller may pass 0 for a thing that is not stacked.
    m_protocolGame->sendMove(from, id, thing->getStackPos(), toPos, count < 1 ? 1 : count);
}

// Keeps x and y of the thing and replaces z: from (65535, 64, 3) the target becomes (65535, 64,
// 254). A count of 0 or less is refused here, whereas move would raise it to 1.
void Game::moveToParentContainer(const ThingPtr& thing, int count)
{
    if(!canPerformGameAction() || !thing || count <= 0)
        return;
    const Position& position = thing->getPosition();
    move(thing, Position(static_cast<uint16_t>(position.x), static_cast<uint16_t>(position.y), ParentContainerZ),
         count);
}

void Game::rotate(const ThingPtr& thing)
{
    if(!canPerformGameAction() || !thing)
        return;
    m_protocolGame->sendRotateItem(thing->getPosition(), thing->getId(), thing->getStackPos());
}

// Must run before the request is sent, since the request carries the number. From protocol 963 a
// null creature leaves the number alone, so a cancel still carries that of the last target.
void Game::stepAttackSequence(const CreaturePtr& creature)
{
    if(getProtocolVersion() < 963)
        ++m_attackSequence;
    else if(creature)
        m_attackSequence = creature->getId();
}

void Game::attack(CreaturePtr creature)
{
    if(!canPerformGameAction() || !creature || creature == m_localPlayer)
        return;
    // Attacking the current target again calls the attack off: the null creature goes out as id 0.
    if(creature == m_attackingCreature)
        creature = nullptr;
    // Attack and follow exclude each other, and ending the follow is a request of its own. Below
    // protocol 963, starting from 5, the cancel carries 6 and the attack 7.
    if(creature && isFollowing())
        cancelFollow();
    setAttackingCreature(creature);
    m_localPlayer->stopAutoWalk();
    stepAttackSequence(creature);
    if(m_protocolGame)
        m_protocolGame->sendAttack(creature ? creature->getId() : 0, m_attackSequence);
}

// Mirrors attack: following the same creature again ends it, and a new one first cancels a running
// attack.
void Game::follow(CreaturePtr creature)
{
    if(!canPerformGameAction() || !creature || creature == m_localPlayer)
        return;
    if(creature == m_followingCreature)
        creature = nullptr;
    if(creature && isAttacking())
        cancelAttack();
    setFollowingCreature(creature);
    m_localPlayer->stopAutoWalk();
    stepAttackSequence(creature);
    if(m_protocolGame)
        m_protocolGame->sendFollow(creature ? creature->getId() : 0, m_attackSequence);
}

// Does not ask whether there is a target, so the request goes out and the sequence steps even
// without one.
void Game::cancelAttack()
{
    if(!canPerformGameAction())
        return;
    setAttackingCreature(nullptr);
    m_localPlayer->stopAutoWalk();
    stepAttackSequence(nullptr);
    if(m_protocolGame)
        m_protocolGame->sendAttack(0, m_attackSequence);
}

void Game::cancelFollow()
{
    if(!canPerformGameAction())
        return;
    setFollowingCreature(nullptr);
    m_localPlayer->stopAutoWalk();
    stepAttackSequence(nullptr);
    if(m_protocolGame)
        m_protocolGame->sendFollow(0, m_attackSequence);
}

void Game::cancelAttackAndFollow()
{
    if(!canPerformGameAction())
        return;
    // Uses the setters rather than cancelFollow and cancelAttack, so one message covers both and
    // the attack sequence is not stepped.
    if(isFollowing())
        setFollowingCreature(nullptr);
    if(isAttacking())
        setAttackingCreature(nullptr);
    m_localPlayer->stopAutoWalk();
    m_protocolGame->sendCancelAttackAndFollow();
    g_lua.callGlobalField("g_game", "onCancelAttackAndFollow");
}

void Game::setAttackingCreature(const CreaturePtr& creature)
{
    if(creature == m_attackingCreature)
        return;
    // Holds the former target, which the event still needs after the member is overwritten.
    const CreaturePtr old = m_attackingCreature;
    m_attackingCreature = creature;
    g_lua.callGlobalField("g_game", "onAttackingCreatureChange", creature, old);
}

// Unlike setAttackingCreature this does not compare first, so the event fires even when the
// creature stays the same.
void Game::setFollowingCreature(const CreaturePtr& creature)
{
    const CreaturePtr old = m_followingCreature;
    m_followingCreature = creature;
    g_lua.callGlobalField("g_game", "onFollowingCreatureChange", creature, old);
}

// A target that has been removed counts as none, although the member still points to it.
// getAttackingCreature can therefore return a creature while this is false.
bool Game::isAttacking() const
{
    return m_attackingCreature && !m_attackingCreature->isRemoved();
}

bool Game::isFollowing() const
{
    return m_followingCreature && !m_followingCreature->isRemoved();
}

// The message carries all four modes at once, so a setter must store its new value before calling
// this.
void Game::sendChangeFightModes()
{
    m_protocolGame->sendChangeFightModes(m_fightMode, m_chaseMode, m_safeFight, m_pvpMode);
}

void Game::setFightMode(int fightMode)
{
    if(!canPerformGameAction() || fightMode == m_fightMode)
        return;
    m_fightMode = fightMode;
    sendChangeFightModes();
    g_lua.callGlobalField("g_game", "onFightModeChange", fightMode);
}

void Game::setChaseMode(int chaseMode)
{
    if(!canPerformGameAction() || chaseMode == m_chaseMode)
        return;
    m_chaseMode = chaseMode;
    sendChangeFightModes();
    g_lua.callGlobalField("g_game", "onChaseModeChange", chaseMode);
}

void Game::setSafeFight(bool on)
{
    if(!canPerformGameAction() || on == m_safeFight)
        return;
    m_safeFight = on;
    sendChangeFightModes();
    g_lua.callGlobalField("g_game", "onSafeFightChange", on);
}

void Game::setPVPMode(int pvpMode)
{
    // Without the feature the mode cannot be changed from here, though processPlayerModes still
    // stores what it receives.
    if(!canPerformGameAction() || !getFeature(Qvc::GamePvpMode) || pvpMode == m_pvpMode)
        return;
    m_pvpMode = pvpMode;
    sendChangeFightModes();
    g_lua.callGlobalField("g_game", "onPVPModeChange", pvpMode);
}

void Game::processDeath(int deathType, int penalty)
{
    // Set before the event, so a script handling "onDeath" already finds isDead true.
    m_dead = true;
    if(m_localPlayer)
        m_localPlayer->stopWalk();
    g_lua.callGlobalField("g_game", "onDeath", deathType, penalty);
}

void Game::processAttackCancel(uint32_t sequence)
{
    // Sequence 0 cancels whatever attack is running; any other number must match the current one.
    // If the player has moved on to attack 8, a late cancel for 7 is ignored.
    if(isAttacking() && (sequence == 0 || sequence == m_attackSequence))
        cancelAttack();
}

void Game::processPlayerModes(int fightMode, int chaseMode, bool safeFight, int pvpMode)
{
    // All four values are stored before the first event, so each handler sees the complete new
    // set. Nothing is sent back, and the events fire even for values that did not change.
    m_fightMode = fightMode;
    m_chaseMode = chaseMode;
    m_safeFight = safeFight;
    m_pvpMode = pvpMode;
    g_lua.callGlobalField("g_game", "onFightModeChange", fightMode);
    g_lua.callGlobalField("g_game", "onChaseModeChange", chaseMode);
    g_lua.callGlobalField("g_game", "onSafeFightChange", safeFight);
    g_lua.callGlobalField("g_game", "onPVPModeChange", pvpMode);
}

void Game::processUnjustifiedPointsChange(const UnjustifiedPoints& points)
{
    // Points equal to the stored ones raise no event, so scripts hear of real changes only.
    if(!canPerformGameAction() || !getFeature(Qvc::GameUnjustifiedPoints) || points == m_unjustifiedPoints)
        return;
    m_unjustifiedPoints = points;
    g_lua.callGlobalField("g_game", "onUnjustifiedPointsChange", points);
}

void Game::processOpenPvpSituationsChange(int situations)
{
    if(!canPerformGameAction() || situations == m_openPvpSituations)
        return;
    m_openPvpSituations = situations;
    g_lua.callGlobalField("g_game", "onOpenPvpSituationsChange", situations);
}

void Game::processWalkCancel(Qvc::Direction direction)
{
    // The player may already be gone when the refusal of a step arrives.
    if(m_localPlayer)
        m_localPlayer->cancelWalk(direction);
}
