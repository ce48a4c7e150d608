// Drawing a tile: the ground part raised as it grows, the items above it, creatures, effects and what lies on top.
#include "world/tile.h"

#include <algorithm>

#include "graphics/painter.h"
#include "world/creature.h"
#include "world/effect.h"
#include "world/lightview.h"
#include "world/map.h"

namespace {

// Measured before scaling, where a square is 32 wide: however much is piled up, things are lifted
// no further than this.
constexpr int MaxDrawElevation = 24;
// The zones in the order their colour wins.
constexpr uint32_t ZoneOrder[] = {TILESTATE_HOUSE,        TILESTATE_PROTECTIONZONE, TILESTATE_OPTIONALZONE,
                                  TILESTATE_HARDCOREZONE, TILESTATE_REFRESH,        TILESTATE_NOLOGOUT,
                                  TILESTATE_LAST};

// Added in int: an 8-bit sum of large elevations would wrap under the cap.
uint8_t raised(uint8_t elevation, Thing* thing)
{
    // Elevations 8 and 8 add up to 16, while 20 and 10 stop at 24, so the cast back to eight bits
    // loses nothing.
    return static_cast<uint8_t>(std::min(elevation + thing->rawGetThingType()->getElevation(), MaxDrawElevation));
}

} // namespace

// The order of the parts matters: drawBottom starts m_drawElevation again at 0, drawItems raises
// it further, and creatures and effects are lifted by the result. A call without the bottom flags
// uses the height left by an earlier draw, as the redraw of neighbours below does. On-top things
// come last and are not lifted.
void Tile::draw(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView)
{
    const bool animate = (drawFlags & Qvc::DrawAnimations) != 0;
    if(drawFlags & (Qvc::DrawGround | Qvc::DrawGroundBorders | Qvc::DrawOnBottom))
        drawBottom(dest, scaleFactor, drawFlags, animate, lightView);

    Size corpseCells(0, 0);
    if(drawFlags & Qvc::DrawItems)
        corpseCells = drawItems(dest, scaleFactor, animate, lightView);

    // A lying corpse wider or taller than its square: the tops of the squares it covers go over it again.
    const int topFlags = Qvc::DrawOnTop | Qvc::DrawCreatures | Qvc::DrawEffects | Qvc::DrawAnimations;
    const int maxW = corpseCells.width(), maxH = corpseCells.height();
    // Width 2 and height 1 give x from -2 to 0 and y from -1 to 0: five neighbours besides this
    // square. topFlags lacks DrawItems, so a neighbour drawn this way reports no corpse and the
    // redraw does not spread. It gets no light view, so it adds no light a second time.
    if((maxW > 0 || maxH > 0) && (drawFlags & topFlags)) {
        for(int x = -maxW; x <= 0; ++x)
            for(int y = -maxH; y <= 0; ++y) {
                if(x == 0 && y == 0)
                    continue;
                // Held: the neighbour's draw must not lose it.
                if(const TilePtr tile = g_map.getTile(Position(m_position.x + x, m_position.y + y, m_position.z)))
                    tile->draw(dest + Point(int(32 * x * scaleFactor), int(32 * y * scaleFactor)), scaleFactor,
                               drawFlags & topFlags, nullptr);
            }
    }

    if(drawFlags & Qvc::DrawCreatures)
        drawCreatures(dest, scaleFactor, animate, lightView);

    if(drawFlags & Qvc::DrawEffects) {
        const Point raisedPoint = dest - Point(int(m_drawElevation * scaleFactor), int(m_drawElevation * scaleFactor));
        const Position& center = g_map.getCentralPosition();
        for(int i = 0; i < m_effectCount; ++i) {
            const EffectPtr effect = m_effects[i];
            effect->drawEffect(raisedPoint, scaleFactor, animate, m_position.x - center.x, m_position.y - center.y,
                               lightView);
        }
    }

    if(drawFlags & Qvc::DrawOnTop)
        for(int i = 0; i < m_thingCount; ++i)
            if(m_things[i]->isOnTop()) {
                const ThingPtr thing = m_things[i];
                thing->draw(dest, scaleFactor, animate, lightView);
            }

    // Light through the floor above: a glimmer where the square under a window or lens lies.
    if(lightView && hasFlag(TILESTATE_TRANSLUCENT_LIGHT))
        lightView->addLight(dest + Point(int(16 * scaleFactor), int(16 * scaleFactor)), scaleFactor, Light{1, 215});
}

// Draws the leading ground, border and on-bottom things and stops at the first of another kind.
// Each one raises the height even when its flag is off, so what is drawn later sits at the same
// height in a pass that leaves some layers out.
void Tile::drawBottom(const Point& dest, float scaleFactor, int drawFlags, bool animate, LightView* lightView)
{
    m_drawElevation = 0;
    const uint32_t shownZones = g_map.getShowZones();
    for(int i = 0; i < m_thingCount; ++i) {
        const ThingPtr thing = m_things[i];
        const bool ground = thing->isGround(), border = thing->isGroundBorder(), bottom = thing->isOnBottom();
        if(!ground && !border && !bottom)
            break;

        bool zoned = false;
        // A zone needs its bit both on the square and among the zones the map shows. The first
        // match ends the search: with house and no-logout both set and shown, the house colour is
        // used.
        if(shownZones != 0 && ground)
            for(uint32_t zone : ZoneOrder)
                if((m_flags & zone) && (shownZones & zone)) {
                    g_painter->setOpacity(g_map.getZoneOpacity());
                    g_painter->setColor(g_map.getZoneColor(zone));
                    zoned = true;
                    break;
                }
        // Set after the zone colour, so the selection colour replaces it, while the zone's opacity
        // stays.
        if(m_selected)
            g_painter->setColor(Color(0.0f, 1.0f, 1.0f, 1.0f));

        if((ground && (drawFlags & Qvc::DrawGround)) || (border && (drawFlags & Qvc::DrawGroundBorders)) ||
           (bottom && (drawFlags & Qvc::DrawOnBottom))) {
            const int lift = int(m_drawElevation * scaleFactor);
            thing->draw(dest - Point(lift, lift), scaleFactor, animate, lightView);
            if(zoned) {
                g_painter->setOpacity(1.0f);
                g_painter->setColor(Color::white);
            }
        }
        if(m_selected)
            g_painter->setColor(Color::white);
        m_drawElevation = raised(m_drawElevation, thing.get());
    }
}

// Goes from the end of the stack towards the front, so of the items drawn the one with the lowest
// index comes last and lies over the others. Returns the largest width and height among the lying
// corpses, or 0 by 0 without one, for draw to redraw the squares they cover.
Size Tile::drawItems(const Point& dest, float scaleFactor, bool animate, LightView* lightView)
{
    int maxW = 0, maxH = 0;
    for(int i = m_thingCount - 1; i >= 0; --i) {
        const ThingPtr thing = m_things[i];
        if(thing->isGround() || thing->isGroundBorder() || thing->isOnBottom() || thing->isOnTop() ||
           thing->isCreature())
            break;
        const int lift = int(m_drawElevation * scaleFactor);
        thing->draw(dest - Point(lift, lift), scaleFactor, animate, lightView);
        ThingType* type = thing->rawGetThingType();
        // Only a size that builds a texture: the redraw reaches at most that many squares.
        if(type->isLyingCorpse() && type->getWidth() <= ThingType::MaxTextureCells &&
           type->getHeight() <= ThingType::MaxTextureCells) {
            maxW = std::max(maxW, type->getWidth());
            maxH = std::max(maxH, type->getHeight());
        }
        // Raised after drawing, so a thing lifts those drawn after it and not itself.
        m_drawElevation = raised(m_drawElevation, thing.get());
    }
    return Size(maxW, maxH);
}

void Tile::drawCreatures(const Point& dest, float scaleFactor, bool animate, LightView* lightView)
{
    if(animate)
        for(int i = 0; i < m_walkingCount; ++i) {
            const CreaturePtr creature = m_walkingCreatures[i];
            const Position& pos = creature->getPosition();
            // A walking creature is placed from its own position, which may be another square: one
            // square east at height 8 gives 32 - 8 = 24 before scaling.
            const int x = (pos.x - m_position.x) * 32 - m_drawElevation;
            const int y = (pos.y - m_position.y) * 32 - m_drawElevation;
            creature->draw(dest + Point(int(x * scaleFactor), int(y * scaleFactor)), scaleFactor, animate, lightView);
        }
    for(int i = m_thingCount - 1; i >= 0; --i) {
        if(!m_things[i]->isCreature())
            continue;
        const CreaturePtr creature(static_cast<Creature*>(m_things[i].get()));
        // While animating, walking creatures are left to the walking lists, or they could show
        // twice. Without animation those lists are skipped, and a walking creature is drawn here
        // on the square whose stack holds it.
        if(animate && creature->isWalking())
            continue;
        const int lift = int(m_drawElevation * scaleFactor);
        creature->draw(dest - Point(lift, lift), scaleFactor, animate, lightView);
    }
}
