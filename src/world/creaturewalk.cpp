// Creature walking: step times, the update cycle, offset, leg phase, the walking tile, appearing and disappearing.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/eventdispatcher.h"
#include "core/scheduledevent.h"
#include "stdext/math.h"
#include "world/creature.h"
#include "world/direction.h"
#include "world/gamefeatures.h"
#include "world/map.h"
#include "world/sessionlink.h"
#include "world/tile.h"

// Written by the script API, which the callbacks below reach.
int pushLuaValue(const Position& position);

namespace {

bool isDiagonal(Qvc::Direction direction)
{
    return direction == Qvc::NorthEast || direction == Qvc::SouthEast || direction == Qvc::SouthWest ||
           direction == Qvc::NorthWest;
}

} // namespace

void Creature::onAppear()
{
    cancelEvent(m_disappearEvent);

    if(m_removed) {
        stopWalk();
        m_removed = false;
        callLuaField("onAppear");
    } else if(m_oldPosition != m_position) {
        const bool near = std::abs(m_oldPosition.x - m_position.x) <= 1 &&
                          std::abs(m_oldPosition.y - m_position.y) <= 1 && m_oldPosition.z == m_position.z;
        if(near && m_allowAppearWalk) {
            m_allowAppearWalk = false;
            // Copies: the step and the scripts may move the creature again.
            const Position oldPosition = m_oldPosition, position = m_position;
            walk(oldPosition, position);
            callLuaField("onWalk", oldPosition, position);
        } else {
            stopWalk();
            callLuaField("onDisappear");
            callLuaField("onAppear");
        }
    }
}

// Deferred to the next poll, so that an appearance in the same message can make a step of it.
void Creature::onDisappear()
{
    if(m_disappearEvent)
        m_disappearEvent->cancel();
    m_oldPosition = m_position;
    const CreaturePtr self(this);
    m_disappearEvent = g_dispatcher.addEvent([self] {
        self->m_removed = true;
        self->stopWalk();
        self->callLuaField("onDisappear");
        if(!self->isLocalPlayer())
            self->setPosition(Position());
        self->m_oldPosition = Position();
        self->m_disappearEvent = nullptr;
    });
}

void Creature::walk(const Position& oldPos, const Position& newPos)
{
    if(oldPos == newPos)
        return;
    m_lastStepDirection = getDirectionFromPos(oldPos, newPos);
    m_direction = m_lastStepDirection;
    m_lastStepFromPosition = oldPos;
    m_lastStepToPosition = newPos;
    m_walking = true;
    m_walkTimer.restart();
    m_walkedPixels = 0;
    cancelEvent(m_walkFinishAnimEvent);
    m_walkTurnDirection = Qvc::InvalidDirection;
    nextWalkUpdate();
}

void Creature::stopWalk()
{
    if(m_walking)
        terminateWalk();
}

void Creature::turn(Qvc::Direction direction)
{
    if(m_walking)
        m_walkTurnDirection = direction;
    else
        m_direction = direction;
}

int Creature::getStepDuration(bool ignoreDiagonal, Qvc::Direction direction)
{
    int speed = m_speed;
    if(speed < 1)
        return 0;
    const bool doubleSpeed = g_features.getFeature(Qvc::GameDoubleSpeed);
    if(doubleSpeed)
        speed *= 2;

    Position tilePos = direction == Qvc::InvalidDirection ? m_lastStepToPosition : m_position.adjacent(direction);
    if(!tilePos.isValid())
        tilePos = m_position;

    int interval = 1000;
    if(const Tile* tile = stepTile(tilePos)) {
        int groundSpeed = tile->getGroundSpeed();
        if(groundSpeed == 0)
            groundSpeed = 150;
        if(groundSpeed > 0)
            interval = groundSpeed * 1000;
    }

    const double a = m_speedFormula[0], b = m_speedFormula[1], c = m_speedFormula[2];
    if(doubleSpeed && a != -1 && b != -1 && c != -1) {
        int factor = 1;
        // The logarithm's argument itself must be positive; s > -b alone lets ln of a negative through.
        const double argument = speed / 2 + b;
        if(argument > 0)
            factor = std::max(1, stdext::truncate_to_int(std::floor(a * std::log(argument) + c + 0.5)));
        interval = stdext::truncate_to_int(std::floor(static_cast<double>(interval) / factor));
    } else {
        interval /= speed;
    }

    const int beat = SessionLink::serverBeat();
    if(g_features.getClientVersion() >= 900 && beat != 0)
        interval = (interval / beat) * beat;
    interval = std::max(interval, beat);

    return ignoreDiagonal ? interval : withDiagonalFactor(interval);
}

const Tile* Creature::stepTile(const Position& pos)
{
    if(m_stepTileStamp != g_map.getTilesStamp() || m_stepTilePosition != pos) {
        m_stepTile = g_map.getTile(pos).get();
        m_stepTilePosition = pos;
        m_stepTileStamp = g_map.getTilesStamp();
    }
    return m_stepTile;
}

int Creature::withDiagonalFactor(int plainDuration) const
{
    if(!isDiagonal(m_lastStepDirection))
        return plainDuration;
    return stdext::truncate_to_int(plainDuration * (g_features.getClientVersion() > 810 ? 3.0 : 2.0));
}

float Creature::getStepProgress()
{
    const int duration = getStepDuration();
    if(duration <= 0)
        return 1.0f;
    return static_cast<float>(static_cast<double>(m_walkTimer.elapsedMillis()) / duration);
}

float Creature::getStepTicksLeft()
{
    return static_cast<float>(getStepDuration() - m_walkTimer.elapsedMillis());
}

void Creature::nextWalkUpdate()
{
    cancelEvent(m_walkUpdateEvent);
    // The update's own step time serves for the next one's delay, unless a tile came or went meanwhile
    // (the walking tile may be made on the square it is read from); an update of another class leaves none.
    m_updateStepDuration = -1;
    const uint64_t tilesStamp = g_map.getTilesStamp();
    updateWalk();
    if(!m_walking)
        return;
    const int stepDuration = m_updateStepDuration >= 0 && g_map.getTilesStamp() == tilesStamp
                                 ? withDiagonalFactor(m_updateStepDuration)
                                 : getStepDuration();
    // Not held by its own update: the destructor cancels it, and a step is held by its walking tile.
    Creature* self = this;
    m_walkUpdateEvent = g_dispatcher.scheduleEvent(
        [self] {
            const CreaturePtr held(self);
            self->m_walkUpdateEvent = nullptr;
            self->nextWalkUpdate();
        },
        stepDuration / 32);
}

void Creature::updateWalk()
{
    // One tile lookup: the diagonal factor is all that tells the two durations apart.
    const int plainDuration = getStepDuration(true);
    m_updateStepDuration = plainDuration;
    const int divisor = plainDuration / 32;
    const int64_t elapsed = m_walkTimer.elapsedMillis();
    // A step shorter than 32 ms has covered its tile at its first update.
    int pixels = 32;
    if(divisor > 0) {
        const float covered = static_cast<float>(elapsed) / static_cast<float>(divisor);
        pixels = covered >= 32.0f ? 32 : covered <= 0.0f ? 0 : static_cast<int>(covered);
    }
    m_walkedPixels = std::max(m_walkedPixels, pixels);

    updateWalkAnimation(pixels);
    updateWalkOffset(m_walkedPixels);
    updateWalkingTile();

    if(m_walking && elapsed >= withDiagonalFactor(plainDuration))
        terminateWalk();
}

void Creature::updateWalkAnimation(int totalPixelsWalked)
{
    if(m_outfit.getCategory() != ThingCategoryCreature)
        return;
    ThingType* type = m_outfit.getMount() != 0 ? rawGetMountType() : rawGetThingType();
    const int footAnimPhases = type->getAnimationPhases() - 1;
    // Looked up only when the legs may move: undrawn creatures skip it.
    const auto delay = [this] { return getStepDuration(true) / 3; };

    // A type of no phases has no legs to move either.
    if(footAnimPhases <= 0) {
        m_walkAnimationPhase = 0;
    } else if(m_footStepDrawn && m_footTimer.elapsedMillis() >= delay() && totalPixelsWalked < 32) {
        ++m_footStep;
        m_walkAnimationPhase = 1 + static_cast<int>(m_footStep % static_cast<unsigned int>(footAnimPhases));
        m_footStepDrawn = false;
        m_footTimer.restart();
        return;
    } else if(m_walkAnimationPhase == 0 && totalPixelsWalked < 32) {
        m_walkAnimationPhase = 1 + static_cast<int>(m_footStep % static_cast<unsigned int>(footAnimPhases));
        return;
    }

    if(totalPixelsWalked == 32 && !m_walkFinishAnimEvent) {
        Creature* self = this;
        m_walkFinishAnimEvent = g_dispatcher.scheduleEvent(
            [self] {
                const CreaturePtr held(self);
                if(!self->m_walking || self->m_walkTimer.elapsedMillis() >= self->getStepDuration(true))
                    self->m_walkAnimationPhase = 0;
                self->m_walkFinishAnimEvent = nullptr;
            },
            std::min(delay(), 200));
    }
}

// The creature already stands on its new tile: the picture starts one tile back and slides home.
void Creature::updateWalkOffset(int totalPixelsWalked)
{
    m_walkOffset = Point(0, 0);
    if(m_direction == Qvc::North || m_direction == Qvc::NorthEast || m_direction == Qvc::NorthWest)
        m_walkOffset.y = 32 - totalPixelsWalked;
    else if(m_direction == Qvc::South || m_direction == Qvc::SouthEast || m_direction == Qvc::SouthWest)
        m_walkOffset.y = totalPixelsWalked - 32;

    if(m_direction == Qvc::East || m_direction == Qvc::NorthEast || m_direction == Qvc::SouthEast)
        m_walkOffset.x = totalPixelsWalked - 32;
    else if(m_direction == Qvc::West || m_direction == Qvc::NorthWest || m_direction == Qvc::SouthWest)
        m_walkOffset.x = 32 - totalPixelsWalked;
}

// The tile under the picture's bottom-right pixel, in the 3 x 3 tiles around the creature's own.
void Creature::updateWalkingTile()
{
    const int pixelX = m_walkOffset.x - getDisplacementX() + 63;
    const int pixelY = m_walkOffset.y - getDisplacementY() + 63;
    Position walkingPosition;
    bool found = false;
    for(int xi = -1; xi <= 1 && !found; ++xi) {
        for(int yi = -1; yi <= 1 && !found; ++yi) {
            const int left = 32 * (xi + 1), top = 32 * (yi + 1);
            if(pixelX >= left && pixelX <= left + 31 && pixelY >= top && pixelY <= top + 31) {
                walkingPosition = Position(m_position.x + xi, m_position.y + yi, static_cast<int16_t>(m_position.z));
                found = true;
            }
        }
    }
    // Most updates find the tile of the update before: while no tile came or went, it is still the one there.
    if(found && m_walkingTile && m_walkingTileStamp == g_map.getTilesStamp() &&
       m_walkingTile->getPosition() == walkingPosition)
        return;
    // No reference is taken until the tile changes.
    Tile* newWalkingTile = found ? g_map.getOrCreateTile(walkingPosition).get() : nullptr;
    m_walkingTileStamp = g_map.getTilesStamp();

    if(newWalkingTile == m_walkingTile.get())
        return;
    const CreaturePtr self(this);
    if(m_walkingTile)
        m_walkingTile->removeWalkingCreature(self);
    if(newWalkingTile) {
        newWalkingTile->addWalkingCreature(self);
        if(newWalkingTile->isEmpty())
            g_map.notifyTileChanged(newWalkingTile->getPosition());
    }
    setWalkingTile(newWalkingTile);
}

Creature* Creature::s_heldSteps = nullptr;

void Creature::setWalkingTile(Tile* tile)
{
    const bool held = m_walkingTile != nullptr;
    m_walkingTile = TilePtr(tile);
    if(tile && !held) {
        m_nextHeldStep = s_heldSteps;
        if(s_heldSteps)
            s_heldSteps->m_prevHeldStep = this;
        s_heldSteps = this;
    } else if(!tile && held) {
        (m_prevHeldStep ? m_prevHeldStep->m_nextHeldStep : s_heldSteps) = m_nextHeldStep;
        if(m_nextHeldStep)
            m_nextHeldStep->m_prevHeldStep = m_prevHeldStep;
        m_prevHeldStep = m_nextHeldStep = nullptr;
    }
}

void Creature::stopHeldSteps()
{
    // Each end takes the creature off the list; a held tile without a step is let go all the same.
    while(Creature* creature = s_heldSteps) {
        creature->stopWalk();
        if(s_heldSteps == creature)
            creature->Creature::terminateWalk();
    }
}

void Creature::terminateWalk()
{
    // The walking tile may hold the last reference.
    const CreaturePtr self(this);
    cancelEvent(m_walkUpdateEvent);
    if(m_walkTurnDirection != Qvc::InvalidDirection) {
        m_direction = m_walkTurnDirection;
        m_walkTurnDirection = Qvc::InvalidDirection;
    }
    if(m_walkingTile) {
        m_walkingTile->removeWalkingCreature(self);
        setWalkingTile(nullptr);
    }
    m_walking = false;
    m_walkedPixels = 0;
    m_walkOffset = Point(0, 0);
    m_walkAnimationPhase = 0;
}

Point Creature::getPictureOffset()
{
    if(m_walking) {
        const int elevation = m_walkingTile ? m_walkingTile->getDrawElevation() : 0;
        return m_walkOffset - Point(elevation, elevation);
    }
    const TilePtr tile = getTile();
    const int elevation = tile ? tile->getDrawElevation() : 0;
    return Point(-elevation, -elevation);
}
