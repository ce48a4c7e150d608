// The local player's own walking: steps shown at once and reconciled with the server, walk locks, auto-walks.
#include <cstdlib>

#include "core/clock.h"
#include "core/eventdispatcher.h"
#include "core/scheduledevent.h"
#include "world/direction.h"
#include "world/gamefeatures.h"
#include "world/localplayer.h"
#include "world/map.h"
#include "world/sessionlink.h"

namespace {

// Milliseconds that m_serverWalking outlives a finished step; a server step arriving within them
// cancels the reset, so the flag holds through a run of steps.
constexpr int ServerWalkEndDelay = 100;
constexpr int CancelWalkLock = 250;
// Longer than CancelWalkLock, so the lock set by the same refusal has run out before the path is
// asked for again.
constexpr int AutoWalkRetryDelay = 500;
constexpr int PathComplexity = 50000;
// The most directions one auto-walk message carries.
constexpr std::size_t MaxAutoWalkSteps = 127;

} // namespace

// The direction plays no part: only the lock, the speed and the state of the current step decide.
bool LocalPlayer::canWalk(Qvc::Direction)
{
    if(m_walkLockExpiration != 0 && g_clock.millis() < m_walkLockExpiration)
        return false;
    if(m_speed == 0)
        return false;
    const int64_t elapsed = m_walkTimer.elapsedMillis();
    const int64_t stepDuration = getStepDuration();
    if(elapsed < stepDuration && !isAutoWalking())
        return false;

    // With a step of 400 ms, an unanswered prewalk counts as timed out from 1400 ms after the step
    // began.
    const bool timedOut = m_walking && m_preWalking && elapsed >= stepDuration + PreWalkTimeout;
    if(!m_lastPrewalkDone && m_preWalking && !timedOut)
        return false;
    // Outside an auto-walk, a player still walking may go on only after a timeout, and only once,
    // because the next preWalk sets m_secondPreWalk.
    if(m_walking && !isAutoWalking())
        return timedOut && !m_secondPreWalk;
    return true;
}

void LocalPlayer::preWalk(Qvc::Direction direction)
{
    const Position destination = m_position.adjacent(direction);
    // The open prewalk keeps its picture and destination; a second one is merely noted, since the
    // player's position has not moved yet.
    if(m_preWalking) {
        m_secondPreWalk = true;
        return;
    }
    m_preWalking = true;
    cancelEvent(m_serverWalkEndEvent);
    m_lastPrewalkDestination = destination;
    m_lastPrewalkDone = false;
    // Calls the base directly, because this class's own walk would take the step for the server's
    // answer. m_preWalking is already set, as updateWalkOffset chooses its branch by it.
    Creature::walk(m_position, destination);
}

// Takes back a step shown early, locks walking briefly and, during an auto-walk, plans a fresh
// path. InvalidDirection leaves the facing unchanged.
void LocalPlayer::cancelWalk(Qvc::Direction direction)
{
    if(m_walking && m_preWalking)
        stopWalk();
    m_lastPrewalkDone = true;
    lockWalk(CancelWalkLock);

    if(isAutoWalking()) {
        SessionLink::stop();
        cancelEvent(m_autoWalkContinueEvent);
        const LocalPlayerPtr self(this);
        m_autoWalkContinueEvent = g_dispatcher.scheduleEvent(
            [self] {
                // The member is cleared first, so it refers only to an event still pending. The
                // destination is checked again because the auto-walk may have ended meanwhile.
                self->m_autoWalkContinueEvent = nullptr;
                if(self->isAutoWalking())
                    self->autoWalk(self->m_autoWalkDestination);
            },
            AutoWalkRetryDelay);
    }

    if(direction != Qvc::InvalidDirection)
        setDirection(direction);
    callLuaField("onCancelWalk", direction);
}

void LocalPlayer::lockWalk(int millis)
{
    // A shorter lock never cuts a longer one: with a lock until 3000, asking for 250 ms at 1500
    // leaves 3000.
    m_walkLockExpiration = std::max(m_walkLockExpiration, g_clock.millis() + static_cast<int64_t>(millis));
}

// Uses the left and top reach for both sides, less one square. With 12 and 6 that allows 11
// squares across and 5 up or down, on the same floor.
bool LocalPlayer::hasSight(const Position& position) const
{
    const AwareRange& range = g_map.getAwareRange();
    return position.z == m_position.z && std::abs(static_cast<int64_t>(position.x) - m_position.x) <= range.left - 1 &&
           std::abs(static_cast<int64_t>(position.y) - m_position.y) <= range.top - 1;
}

// The destination may be m_autoWalkDestination itself, passed by reference from the retry and from
// onPositionChange, so it must not be read after stopAutoWalk.
bool LocalPlayer::autoWalk(const Position& destination)
{
    const int64_t dx = std::abs(static_cast<int64_t>(destination.x) - m_position.x);
    const int64_t dy = std::abs(static_cast<int64_t>(destination.y) - m_position.y);
    // Up to this client version a neighbouring square is reached by a plain step, and no auto-walk
    // is recorded.
    if(g_features.getClientVersion() <= 740 && destination.z == m_position.z && dx <= 1 && dy <= 1 &&
       (dx != 0 || dy != 0))
        return SessionLink::walk(getDirectionFromPos(m_position, destination), false);

    const bool newDestination = destination != m_autoWalkDestination;
    if(newDestination)
        m_strictPathKnown = false;
    if(destination == m_position)
        return true;

    std::vector<Qvc::Direction> path;
    // Skipped for a repeated destination that this search has not reached before, which saves a
    // search of up to PathComplexity.
    if(newDestination || m_strictPathKnown) {
        auto [directions, result] = g_map.findPath(m_position, destination, PathComplexity, 0);
        if(result == Qvc::PathFindResultOk) {
            path = std::move(directions);
            if(path.size() > MaxAutoWalkSteps)
                path.resize(MaxAutoWalkSteps);
            m_strictPathKnown = true;
        }
    }

    if(path.empty()) {
        auto [directions, result] =
            g_map.findPath(m_position, destination, PathComplexity, Qvc::PathFindAllowNotSeenTiles);
        if(result != Qvc::PathFindResultOk) {
            callLuaField("onAutoWalkFail", static_cast<int>(result));
            stopAutoWalk();
            return false;
        }
        // A path over unseen tiles is sent only as far as sight goes: straight east from x 100
        // with a left reach of 12, it stops at x 111.
        Position reached = m_position;
        for(const Qvc::Direction direction : directions) {
            reached = reached.adjacent(direction);
            if(!hasSight(reached) || path.size() == MaxAutoWalkSteps)
                break;
            path.push_back(direction);
        }
    }

    // Stored only once a path exists; following the steps then gives the square where the next
    // stretch must be requested.
    m_autoWalkDestination = destination;
    Position last = m_position;
    for(const Qvc::Direction direction : path) {
        const Position next = last.adjacent(direction);
        if(!next.isValid())
            break;
        last = next;
    }
    m_lastAutoWalkPosition = last;
    SessionLink::autoWalk(path);
    return true;
}

void LocalPlayer::stopAutoWalk()
{
    m_autoWalkDestination = Position();
    m_lastAutoWalkPosition = Position();
    m_strictPathKnown = false;
    cancelEvent(m_autoWalkContinueEvent);
}

void LocalPlayer::onPositionChange(const Position& newPosition, const Position& oldPosition)
{
    Creature::onPositionChange(newPosition, oldPosition);
    // Arrival is tested first, since the last stretch also ends on the destination and would
    // otherwise start another autoWalk.
    if(newPosition == m_autoWalkDestination)
        stopAutoWalk();
    else if(isAutoWalking() && newPosition == m_lastAutoWalkPosition)
        autoWalk(m_autoWalkDestination);
}

void LocalPlayer::walk(const Position& oldPos, const Position& newPos)
{
    if(m_preWalking) {
        m_preWalking = false;
        m_lastPrewalkDone = true;
        m_secondPreWalk = false;
        // The confirmed step is already on screen, so it is carried on rather than started anew;
        // any other move is walked from the server's positions.
        if(newPos == m_lastPrewalkDestination) {
            updateWalk();
            return;
        }
        Creature::walk(oldPos, newPos);
        return;
    }
    m_serverWalking = true;
    cancelEvent(m_serverWalkEndEvent);
    Creature::walk(oldPos, newPos);
}

void LocalPlayer::stopWalk()
{
    Creature::stopWalk();
    m_lastPrewalkDone = true;
    m_lastPrewalkDestination = Position();
}

// The position stays until the server moves the player: the picture walks away from it.
void LocalPlayer::updateWalkOffset(int totalPixelsWalked)
{
    // Once the server has moved the player, the base class draws the offset; until then the
    // picture runs from 0 to 32 pixels ahead of the old square.
    if(!m_preWalking) {
        Creature::updateWalkOffset(totalPixelsWalked);
        return;
    }
    m_walkOffset = Point(0, 0);
    if(m_direction == Qvc::North || m_direction == Qvc::NorthEast || m_direction == Qvc::NorthWest)
        m_walkOffset.y = -totalPixelsWalked;
    else if(m_direction == Qvc::South || m_direction == Qvc::SouthEast || m_direction == Qvc::SouthWest)
        m_walkOffset.y = totalPixelsWalked;
    if(m_direction == Qvc::East || m_direction == Qvc::NorthEast || m_direction == Qvc::SouthEast)
        m_walkOffset.x = totalPixelsWalked;
    else if(m_direction == Qvc::West || m_direction == Qvc::NorthWest || m_direction == Qvc::SouthWest)
        m_walkOffset.x = -totalPixelsWalked;
}

void LocalPlayer::updateWalk()
{
    const int stepDuration = getStepDuration(true);
    // A step of no time has covered its tile at its first update.
    int pixels = 32;
    if(stepDuration > 0) {
        // Pixels covered of a 32-pixel tile: 250 ms into a 500 ms step gives 250 / 15.625 = 16.
        const float covered = static_cast<float>(m_walkTimer.elapsedMillis()) / (stepDuration * 0.03125f);
        pixels = covered > 32.0f ? 32 : covered <= 0.0f ? 0 : static_cast<int>(covered);
    }
    updateWalkAnimation(pixels);
    updateWalkOffset(pixels);
    updateWalkingTile();

    // An open prewalk is not ended here: its picture waits at the full 32 pixels until the server
    // answers.
    if(m_walking && !m_preWalking && m_walkTimer.elapsedMillis() >= getStepDuration())
        terminateWalk();
}

void LocalPlayer::terminateWalk()
{
    Creature::terminateWalk();
    m_preWalking = false;
    m_secondPreWalk = false;
    if(m_serverWalking) {
        cancelEvent(m_serverWalkEndEvent);
        // The event holds the player, so it stays alive until the event has run.
        const LocalPlayerPtr self(this);
        m_serverWalkEndEvent = g_dispatcher.scheduleEvent(
            [self] {
                self->m_serverWalking = false;
                self->m_serverWalkEndEvent = nullptr;
            },
            ServerWalkEndDelay);
    }
}
