// The tile's stack: where a new thing goes, what is taken off, and the answers the game asks of the square.
#include "world/tile.h"

#include "world/compactarray.h"
#include "world/creature.h"
#include "world/effect.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/map.h"
#include "world/thingtypemanager.h"

namespace {

// The kept path answers of a stack of items; a stack with a creature keeps only that it has one.
enum : uint8_t {
    // Single bits, so the two item answers can be kept together: a stack neither walkable nor
    // pathable keeps 1 | 2 = 3. The creature bit stands alone as 4, and all of them fit the three
    // bits of m_pathFlags.
    PathNotWalkable = 1,
    PathNotPathable = 2,
    PathHasCreature = 4
};

// Not ground, ground border, on-bottom or on-top.
bool isPlain(Thing* thing)
{
    // Creatures pass this test too, so a caller that wants only items must rule them out itself.
    return !thing->isGround() && !thing->isGroundBorder() && !thing->isOnBottom() && !thing->isOnTop();
}

} // namespace

Tile::Tile(const Position& position) : m_position(position) {}

Tile::~Tile()
{
    compactarray::clear(m_walkingCreatures, m_walkingCount);
    compactarray::clear(m_effects, m_effectCount);
    compactarray::clear(m_things, m_thingCount);
}

// Empties the stack through removeThing, so each thing gets its onDisappear and the light below is
// worked out again as translucent ones go. Effects, walking creatures and flags stay.
void Tile::clean()
{
    while(m_thingCount > 0)
        removeThing(m_things[0]);
}

// Effects go to their own list and ignore stackPos; everything else goes into the stack. A
// negative position or 255 asks for a place by priority, and -2 also puts the thing behind its
// equals. A position past the end is cut to the end. A null thing, or an effect the list refuses,
// returns before the position is set and onAppear is called.
void Tile::addThing(const ThingPtr& thing, int stackPos)
{
    if(!thing)
        return;
    if(thing->isEffect()) {
        const EffectPtr effect(static_cast<Effect*>(thing.get()));
        const int index = effect->isTopEffect() ? 0 : m_effectCount;
        if(!compactarray::insert(m_effects, m_effectCount, index, effect))
            return;
    } else {
        if(stackPos < 0 || stackPos == 255) {
            const int priority = thing->getStackPriority();
            const bool append =
                stackPos == -2 || priority <= 3 || (priority == 4 && g_features.getClientVersion() >= 854);
            stackPos = 0;
            // With priorities 0, 4, 4, 5 and a new 4, appending stops at the 5 and gives index 3;
            // otherwise the search stops at the first 4 and gives index 1. If nothing stops it,
            // the thing goes to the end.
            for(; stackPos < m_thingCount; ++stackPos) {
                const int other = m_things[stackPos]->getStackPriority();
                if(append ? other > priority : other >= priority)
                    break;
            }
        } else if(stackPos > m_thingCount)
            stackPos = m_thingCount;
        compactarray::insert(m_things, m_thingCount, stackPos, thing);
        // The kept path answers describe the old stack; without this, getPathProperties would go
        // on giving them.
        forgetPathProperties();
        // Ten things may stay. A new one put further forward pushes the last to index 10, and that
        // one leaves through removeThing like any other.
        if(m_thingCount > MaxThings)
            removeThing(m_things[MaxThings]);
    }
    thing->setPosition(m_position);
    thing->onAppear();
    if(thing->isTranslucent())
        checkTranslucentLight();
}

// The argument is a copy because callers here pass slots of m_things: with a reference, erasing
// the slot would change or end the thing before onDisappear is called on it.
bool Tile::removeThing(ThingPtr thing)
{
    if(!thing)
        return false;
    bool removed = false;
    if(thing->isEffect()) {
        const int index = compactarray::find(m_effects, m_effectCount, thing);
        if((removed = index >= 0))
            compactarray::erase(m_effects, m_effectCount, index);
    } else {
        const int index = compactarray::find(m_things, m_thingCount, thing);
        if((removed = index >= 0)) {
            compactarray::erase(m_things, m_thingCount, index);
            forgetPathProperties();
        }
    }
    thing->onDisappear();
    if(thing->isTranslucent())
        checkTranslucentLight();
    return removed;
}

void Tile::addWalkingCreature(const CreaturePtr& creature)
{
    compactarray::insert(m_walkingCreatures, m_walkingCount, m_walkingCount, creature);
}

void Tile::removeWalkingCreature(const CreaturePtr& creature)
{
    const int index = compactarray::find(m_walkingCreatures, m_walkingCount, creature);
    if(index >= 0)
        compactarray::erase(m_walkingCreatures, m_walkingCount, index);
}

// Positions count only the stack: with three things and two effects getThingCount gives 5, yet
// position 3 gives null.
ThingPtr Tile::getThing(int stackPos) const
{
    if(stackPos < 0 || stackPos >= m_thingCount)
        return nullptr;
    return m_things[stackPos];
}

std::vector<ThingPtr> Tile::getThings() const
{
    return std::vector<ThingPtr>(m_things, m_things + m_thingCount);
}

std::vector<EffectPtr> Tile::getEffects() const
{
    return std::vector<EffectPtr>(m_effects, m_effects + m_effectCount);
}

std::vector<CreaturePtr> Tile::getWalkingCreatures() const
{
    return std::vector<CreaturePtr>(m_walkingCreatures, m_walkingCreatures + m_walkingCount);
}

std::vector<ItemPtr> Tile::getItems() const
{
    std::vector<ItemPtr> items;
    for(int i = 0; i < m_thingCount; ++i)
        if(m_things[i]->isItem())
            items.emplace_back(static_cast<Item*>(m_things[i].get()));
    return items;
}

std::vector<CreaturePtr> Tile::getCreatures() const
{
    std::vector<CreaturePtr> creatures;
    for(int i = 0; i < m_thingCount; ++i)
        if(m_things[i]->isCreature())
            creatures.emplace_back(static_cast<Creature*>(m_things[i].get()));
    return creatures;
}

int Tile::getThingStackPos(const ThingPtr& thing) const
{
    return compactarray::find(m_things, m_thingCount, thing);
}

ThingPtr Tile::getTopThing() const
{
    if(m_thingCount == 0)
        return nullptr;
    for(int i = 0; i < m_thingCount; ++i)
        if(isPlain(m_things[i].get()) && !m_things[i]->isCreature())
            return m_things[i];
    return m_things[m_thingCount - 1];
}

ThingPtr Tile::getTopLookThing() const
{
    if(m_thingCount == 0)
        return nullptr;
    // Unlike in getTopThing, creatures count here, and things marked to be ignored are passed
    // over. If nothing fits, the first thing of the stack answers.
    for(int i = 0; i < m_thingCount; ++i)
        if(isPlain(m_things[i].get()) && !m_things[i]->isIgnoreLook())
            return m_things[i];
    return m_things[0];
}

ThingPtr Tile::getTopUseThing() const
{
    if(m_thingCount == 0)
        return nullptr;
    // Whichever comes first in the stack wins: a force-use thing of any kind, or an ordinary item
    // that is not a splash.
    for(int i = 0; i < m_thingCount; ++i) {
        Thing* thing = m_things[i].get();
        if(thing->isForceUse() || (isPlain(thing) && !thing->isCreature() && !thing->isSplash()))
            return m_things[i];
    }
    // Only on-bottom and on-top things can still match here, since the first pass would have
    // returned anything else that passes this test.
    for(int i = 0; i < m_thingCount; ++i) {
        Thing* thing = m_things[i].get();
        if(!thing->isGround() && !thing->isGroundBorder() && !thing->isCreature() && !thing->isSplash())
            return m_things[i];
    }
    return m_things[0];
}

// Tries in turn another creature in the stack, the local player, the last walking creature, and a
// neighbour still leaving this square. The local player is only remembered at first, so that
// anyone sharing the square is chosen before it.
CreaturePtr Tile::getTopCreature() const
{
    CreaturePtr localPlayer;
    for(int i = 0; i < m_thingCount; ++i) {
        Thing* thing = m_things[i].get();
        if(thing->isLocalPlayer())
            localPlayer = static_cast<Creature*>(thing);
        else if(thing->isCreature())
            return static_cast<Creature*>(thing);
    }
    if(localPlayer)
        return localPlayer;
    if(m_walkingCount > 0)
        return m_walkingCreatures[m_walkingCount - 1];
    // A neighbour early in a step away from here is still drawn mostly here.
    CreaturePtr leaving;
    for(int x = -1; x <= 1; ++x)
        for(int y = -1; y <= 1; ++y) {
            if(x == 0 && y == 0)
                continue;
            const TilePtr& tile = g_map.getTile(Position(m_position.x + x, m_position.y + y, m_position.z));
            if(!tile)
                continue;
            for(int i = 0; i < tile->m_thingCount; ++i) {
                if(!tile->m_things[i]->isCreature())
                    continue;
                Creature* creature = static_cast<Creature*>(tile->m_things[i].get());
                // A creature at step progress 0.5 counts and one at 0.75 does not. The search does
                // not stop at a match, so of several the last one visited wins.
                if(creature->isWalking() && creature->getLastStepFromPosition() == m_position &&
                   creature->getStepProgress() < 0.75f)
                    leaving = creature;
            }
        }
    return leaving;
}

ThingPtr Tile::getTopMoveThing() const
{
    if(m_thingCount == 0)
        return nullptr;
    for(int i = 0; i < m_thingCount; ++i) {
        Thing* thing = m_things[i].get();
        if(isPlain(thing) && !thing->isCreature()) {
            // An item that cannot be moved gives way to the thing before it: one at index 2
            // answers with index 1, whatever that is. At index 0 there is nothing before it, so it
            // answers itself.
            if(i > 0 && thing->isNotMoveable())
                return m_things[i - 1];
            return m_things[i];
        }
    }
    for(int i = 0; i < m_thingCount; ++i)
        if(m_things[i]->isCreature())
            return m_things[i];
    return m_things[0];
}

ThingPtr Tile::getTopMultiUseThing() const
{
    if(m_thingCount == 0)
        return nullptr;
    // The answer may be a creature that is not in this stack. Past this line the stack holds no
    // creature, so the isPlain test below needs no check for one.
    if(const CreaturePtr creature = getTopCreature())
        return creature;
    for(int i = 0; i < m_thingCount; ++i)
        if(m_things[i]->isForceUse())
            return m_things[i];
    for(int i = 0; i < m_thingCount; ++i) {
        Thing* thing = m_things[i].get();
        if(isPlain(thing)) {
            if(i > 0 && thing->isSplash())
                return m_things[i - 1];
            return m_things[i];
        }
    }
    for(int i = 0; i < m_thingCount; ++i)
        if(!m_things[i]->isGround() && !m_things[i]->isOnTop())
            return m_things[i];
    return m_things[0];
}

ItemPtr Tile::getGround() const
{
    if(m_thingCount > 0 && m_things[0]->isItem() && m_things[0]->isGround())
        return static_cast<Item*>(m_things[0].get());
    return nullptr;
}

// Asked by every step update: kept with the path answers, which a creature on the stack does not change.
int Tile::getGroundSpeed() const
{
    keepPathAnswers();
    return m_pathSpeed;
}

uint8_t Tile::getMinimapColorByte() const
{
    if(m_minimapColor != 0)
        return m_minimapColor;
    uint8_t color = 255;
    // Looks only at the things before the first ordinary item or creature, and a later colour
    // replaces an earlier one: 24, 0, 86 gives 86, as a type with 0 is skipped. With no colour at
    // all the answer is 255.
    for(int i = 0; i < m_thingCount; ++i) {
        Thing* thing = m_things[i].get();
        if(!thing->isGround() && !thing->isGroundBorder() && !thing->isOnBottom() && !thing->isOnTop())
            break;
        if(const int c = thing->rawGetThingType()->getMinimapColor())
            color = static_cast<uint8_t>(c);
    }
    return color;
}

// Counts the raised things and does not add their heights: two things of elevation 8 and 16 give
// 2. hasElevation compares against that count.
int Tile::getElevation() const
{
    int elevation = 0;
    for(int i = 0; i < m_thingCount; ++i)
        if(m_things[i]->rawGetThingType()->getElevation() > 0)
            ++elevation;
    return elevation;
}

bool Tile::isWalkable(bool ignoreCreatures) const
{
    if(!getGround())
        return false;
    for(int i = 0; i < m_thingCount; ++i) {
        Thing* thing = m_things[i].get();
        if(thing->rawGetThingType()->isNotWalkable())
            return false;
        // A creature blocks only if it can be seen and is not passable. ignoreCreatures drops this
        // test alone: a thing whose type is not walkable has already blocked above.
        if(!ignoreCreatures && thing->isCreature()) {
            Creature* creature = static_cast<Creature*>(thing);
            if(!creature->isPassable() && creature->canBeSeen())
                return false;
        }
    }
    return true;
}

void Tile::keepPathAnswers() const
{
    const uint32_t stamp = g_things.getTypesStamp();
    if(m_pathStamp == stamp)
        return;
    bool hasCreature = false, notWalkable = false, notPathable = false;
    int speed = 100;
    readPathProperties(hasCreature, notWalkable, notPathable, speed);
    // With a creature the two item bits are dropped, because getPathProperties reads them anew on
    // each call. The speed below is kept either way, which is what getGroundSpeed relies on.
    m_pathFlags =
        hasCreature ? PathHasCreature : (notWalkable ? PathNotWalkable : 0) | (notPathable ? PathNotPathable : 0);
    m_pathSpeed = static_cast<uint16_t>(speed);
    m_pathStamp = stamp;
}

void Tile::getPathProperties(bool& hasCreature, bool& notWalkable, bool& notPathable, int& speed) const
{
    keepPathAnswers();
    if(m_pathFlags & PathHasCreature) {
        readPathProperties(hasCreature, notWalkable, notPathable, speed);
        return;
    }
    hasCreature = false;
    notWalkable = m_pathFlags & PathNotWalkable;
    notPathable = m_pathFlags & PathNotPathable;
    speed = m_pathSpeed;
}

void Tile::readPathProperties(bool& hasCreature, bool& notWalkable, bool& notPathable, int& speed) const
{
    hasCreature = notPathable = false;
    speed = 100;
    // An empty square answers not walkable but pathable, with no creature and speed 100.
    notWalkable = true;
    if(m_thingCount == 0)
        return;
    notWalkable = false;
    for(int i = 0; i < m_thingCount; ++i) {
        Thing* thing = m_things[i].get();
        // Items are most of a stack: their type is asked of them directly, not through the table.
        const bool item = thing->isItem();
        ThingType* type = item ? static_cast<Item*>(thing)->Item::rawGetThingType() : thing->rawGetThingType();
        // Ground and speed come only from the first place. Anything there but a ground item makes
        // the square not walkable and leaves the speed at 100, which matches isWalkable refusing a
        // square without getGround.
        if(i == 0) {
            if(item && type->isGround())
                speed = type->getGroundSpeed();
            else
                notWalkable = true;
        }
        if(type->isNotWalkable())
            notWalkable = true;
        if(type->isNotPathable())
            notPathable = true;
        if(!item && thing->isCreature()) {
            hasCreature = true;
            Creature* creature = static_cast<Creature*>(thing);
            if(!creature->isPassable() && creature->canBeSeen())
                notWalkable = true;
        }
    }
}

bool Tile::isFullGround() const
{
    const ItemPtr ground = getGround();
    return ground && ground->isFullGround();
}

bool Tile::isFullyOpaque() const
{
    return m_thingCount > 0 && m_things[0]->isFullGround();
}

bool Tile::isLookPossible() const
{
    for(int i = 0; i < m_thingCount; ++i)
        if(m_things[i]->rawGetThingType()->blockProjectile())
            return false;
    return true;
}

bool Tile::hasCreature() const
{
    for(int i = 0; i < m_thingCount; ++i)
        if(m_things[i]->isCreature())
            return true;
    return false;
}

bool Tile::isClickable() const
{
    for(int i = 0; i < m_thingCount; ++i)
        if(m_things[i]->isGround() || m_things[i]->isOnBottom())
            return true;
    return false;
}

bool Tile::isPathable() const
{
    for(int i = 0; i < m_thingCount; ++i)
        if(m_things[i]->rawGetThingType()->isNotPathable())
            return false;
    return true;
}

bool Tile::isSingleDimension() const
{
    if(m_walkingCount > 0)
        return false;
    for(int i = 0; i < m_thingCount; ++i) {
        ThingType* type = m_things[i]->rawGetThingType();
        if(type->getWidth() != 1 || type->getHeight() != 1)
            return false;
    }
    return true;
}

// Only the first thing decides. In free view an on-bottom thing there is enough; otherwise it must
// also block projectiles. A don't-hide type in that place overrides both.
bool Tile::hidesUpperFloors(bool freeView) const
{
    if(m_thingCount == 0)
        return false;
    Thing* first = m_things[0].get();
    if(first->rawGetThingType()->isDontHide())
        return false;
    if(freeView)
        return first->isGround() || first->isOnBottom();
    return first->isGround() || (first->isOnBottom() && first->rawGetThingType()->blockProjectile());
}

bool Tile::mustHookSouth() const
{
    for(int i = 0; i < m_thingCount; ++i)
        if(m_things[i]->isHookSouth())
            return true;
    return false;
}

bool Tile::mustHookEast() const
{
    for(int i = 0; i < m_thingCount; ++i)
        if(m_things[i]->isHookEast())
            return true;
    return false;
}

// Sets or clears a flag on the square one floor below, which draw reads there to add light; only
// floor 7 does this, for floor 8. It must run after the stack has changed, as it reads the whole
// stack again and keeps the light while another source remains.
void Tile::checkTranslucentLight()
{
    if(m_position.z != 7)
        return;
    const TilePtr& below = g_map.getOrCreateTile(Position(m_position.x, m_position.y, m_position.z + 1));
    if(!below)
        return;
    bool translucent = false;
    for(int i = 0; i < m_thingCount && !translucent; ++i)
        translucent = m_things[i]->isTranslucent() || m_things[i]->rawGetThingType()->hasLensHelp();
    if(translucent)
        below->setFlag(TILESTATE_TRANSLUCENT_LIGHT);
    else
        below->remFlag(TILESTATE_TRANSLUCENT_LIGHT);
}
