// Creatures on screen: the outfit with its mount, addons and masks, the squares, the light, the name and bars.
#include "world/creature.h"

#include <algorithm>

#include "core/clock.h"
#include "graphics/framebuffer.h"
#include "graphics/framebufferpool.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "stdext/math.h"
#include "world/gamefeatures.h"
#include "world/lightview.h"
#include "world/localplayer.h"
#include "world/map.h"

namespace {

// Paints a creature in two separate passes. draw() puts the squares, the outfit and the light on
// the map at a given scale, while drawNameAndBars() lays text, bars and icons around a screen
// point in plain pixels. Both draw() and drawOutfitInRect() end in drawOutfit(), which chooses
// pattern and phase; the second uses it for a still picture facing south. The walk offset and leg
// phase are only read here: the walking code sets them and in turn waits for m_footStepDrawn
// before it moves the legs on. The painter's colour is shared by all of this, so drawOutfit()
// leaves it white.
constexpr int NameBallMaxHeight = 14;

// A pattern index the type holds: its last where it has fewer, 0 where it has none.
int heldPattern(int pattern, int count)
{
    // With a count of 0 the inner min gives -1, which the outer max lifts to 0; pattern 3 of a
    // type holding 2 gives 1.
    return std::max(0, std::min(pattern, count - 1));
}

// Diagonal steps use the sideways view. Other values pass through as their number, so drawOutfit()
// still has to limit the result with heldPattern().
int directionPattern(Qvc::Direction direction)
{
    switch(direction) {
    case Qvc::NorthEast:
    case Qvc::SouthEast:
        return Qvc::East;
    case Qvc::NorthWest:
    case Qvc::SouthWest:
        return Qvc::West;
    default:
        return direction;
    }
}

// Shrinks a tall texture to 14 pixels and keeps its proportions, while a lower one stays as it is:
// 28 x 20 becomes 19 x 14. No texture gives an empty size.
Size nameBallSize(const TexturePtr& texture)
{
    if(!texture)
        return Size(0, 0);
    Size size = texture->getSize();
    if(size.height() > NameBallMaxHeight) {
        // The width has to come first, since it is worked out from the height that the next line
        // overwrites.
        size.setWidth(size.width() * NameBallMaxHeight / size.height());
        size.setHeight(NameBallMaxHeight);
    }
    return size;
}

} // namespace

void Creature::draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView)
{
    // Leaving here also keeps m_footStepDrawn unset, so the walk update counts no further leg
    // steps for a creature that isn't drawn.
    if(isInvisible() && !isPlayer())
        return;
    // Without animation the picture stands at dest even in the middle of a step.
    const Point offset = animate ? m_walkOffset : Point(0, 0);
    const Point displacement = getDisplacement();

    if(m_showTimedSquare && animate) {
        g_painter->setColor(m_timedSquareColor);
        // 28 pixels set in by 2 leave an even margin inside the 32 pixel tile. The line is at
        // least 1 pixel wide, as at scale 0.25 its 2 pixels would truncate to 0.
        const int side = int(28 * scaleFactor);
        g_painter->drawRectOutline(Rect(dest.x + int((offset.x - displacement.x + 2) * scaleFactor),
                                        dest.y + int((offset.y - displacement.y + 2) * scaleFactor), side, side),
                                   std::max(int(2 * scaleFactor), 1));
        g_painter->setColor(Color::white);
    }
    if(m_showStaticSquare && animate) {
        g_painter->setColor(m_staticSquareColor);
        const int side = int(32 * scaleFactor);
        g_painter->drawRectOutline(Rect(dest.x + int((offset.x - displacement.x) * scaleFactor),
                                        dest.y + int((offset.y - displacement.y) * scaleFactor), side, side),
                                   std::max(int(2 * scaleFactor), 1));
        g_painter->setColor(Color::white);
    }

    drawOutfit(Point(dest.x + int(offset.x * scaleFactor), dest.y + int(offset.y * scaleFactor)), scaleFactor, animate,
               animate, m_direction);
    // Allows updateWalkAnimation() its next leg phase; it clears the flag on each advance, so no
    // phase is passed over between two drawn frames.
    m_footStepDrawn = true;

    DrawnLight drawn;
    if(lightView && drawnLight(dest, scaleFactor, animate, drawn))
        lightView->addLight(drawn.point, scaleFactor, drawn.light);
}

// Works out the light without drawing anything. The result in out is written only when true is
// returned.
bool Creature::drawnLight(const Point& dest, float scaleFactor, bool animate, DrawnLight& out)
{
    if(isInvisible() && !isPlayer())
        return false;
    // A copy, so that the minimum given to the local player below never reaches m_light.
    Light light = m_light;
    // The player always sees a little around itself in the dark and below ground.
    if(isLocalPlayer() && (g_map.getLight().intensity < 64 || m_position.z > 7)) {
        // Raises a weak light but keeps a stronger one: 0 becomes 3, 6 stays 6. The local player
        // therefore passes the zero test below whenever this branch is taken.
        light.intensity = std::max<uint8_t>(light.intensity, 3);
        if(light.color == 0 || light.color > 215)
            light.color = 215;
    }
    if(light.intensity == 0)
        return false;
    const Point offset = animate ? m_walkOffset : Point(0, 0);
    out.light = light;
    // Adding 16 aims at the middle of the 32 pixel tile: at scale 2 a standing creature's light
    // lies 32 pixels right of and below dest.
    out.point = Point(dest.x + int((offset.x + 16) * scaleFactor), dest.y + int((offset.y + 16) * scaleFactor));
    return true;
}

// A creature outfit is built up from mount, body, addons and colour masks; other categories are a
// single picture of the aux type. animateWalk selects the leg phase of the current step,
// animateIdle lets pictures driven by the clock run.
void Creature::drawOutfit(const Point& dest, float scaleFactor, bool animateWalk, bool animateIdle,
                          Qvc::Direction direction, LightView* lightView)
{
    g_painter->setColor(m_outfitColor);
    Point d = dest;

    if(m_outfit.getCategory() == ThingCategoryCreature) {
        ThingType* type = rawGetThingType();
        int phase = animateWalk ? m_walkAnimationPhase : 0;
        // Such a type follows the clock instead of the leg phase, whether or not the creature
        // walks.
        if(type->isAnimateAlways() && animateIdle) {
            const int phases = type->getAnimationPhases();
            if(phases < 2) {
                phase = 0;
            } else {
                // One round takes about a second: 8 phases give 125 ms each, so at 1300 ms the
                // phase is 300 / 125 = 2. The minimum of 1 keeps the modulo from dividing by zero
                // with more than 1000 phases.
                const int64_t ticks = std::max(1, 1000 / phases);
                phase = static_cast<int>(g_clock.millis() % (ticks * phases) / ticks);
            }
        }
        const int xPattern = heldPattern(directionPattern(direction), type->getNumPatternX());

        int zPattern = 0;
        // The mount is drawn first so that the rider lies over it. Its pattern is limited again
        // because it may hold fewer directions than the rider's type.
        if(m_outfit.getMount() != 0) {
            ThingType* mount = rawGetMountType();
            mount->draw(Point(d.x - int(mount->getDisplacementX() * scaleFactor),
                              d.y - int(mount->getDisplacementY() * scaleFactor)),
                        scaleFactor, 0, heldPattern(xPattern, mount->getNumPatternX()), 0, 0, phase, lightView);
            const Point displacement = getDisplacement();
            // Shifts only what is drawn from here on; the mount has already used the unshifted
            // point and its own displacement.
            d += Point(int(displacement.x * scaleFactor), int(displacement.y * scaleFactor));
            // Pattern 1 is taken for a mounted rider; a type with only one z pattern falls back to
            // 0.
            zPattern = heldPattern(1, type->getNumPatternZ());
        }

        d -= Point(int(stdext::round(m_jumpOffset.x * scaleFactor)), int(stdext::round(m_jumpOffset.y * scaleFactor)));

        for(int yPattern = 0; yPattern < type->getNumPatternY(); ++yPattern) {
            // Pattern 0 is always drawn, and pattern n needs bit n - 1 of the addons: a value of 2
            // draws patterns 0 and 2 and skips 1.
            if(yPattern > 0 && !(m_outfit.getAddons() & (1 << (yPattern - 1))))
                continue;
            // Only the base pattern gets the light view, so addons don't add the light a second
            // time.
            type->draw(d, scaleFactor, 0, xPattern, yPattern, zPattern, phase, yPattern == 0 ? lightView : nullptr);
            if(type->getLayers() > 1) {
                // Saved because the next addon's base layer must again be drawn in the outfit
                // colour and the normal composition.
                const Color oldColor = g_painter->getColor();
                const Painter::CompositionMode oldComposition = g_painter->getCompositionMode();
                // Multiplying tints the base layer already painted instead of covering it, so the
                // masks have to follow it at the same point, patterns and phase.
                g_painter->setCompositionMode(Painter::CompositionMultiply);
                const struct {
                    int mask;
                    const Color& color;
                } masks[] = {{4, m_outfit.getHeadColor()},
                             {1, m_outfit.getBodyColor()},
                             {2, m_outfit.getLegsColor()},
                             {3, m_outfit.getFeetColor()}};
                for(const auto& mask : masks) {
                    g_painter->setColor(mask.color);
                    type->draw(d, scaleFactor, mask.mask, xPattern, yPattern, zPattern, phase);
                }
                g_painter->setColor(oldColor);
                g_painter->setCompositionMode(oldComposition);
            }
        }
    } else {
        ThingType* type = rawGetAuxType();
        const bool effect = m_outfit.getCategory() == ThingCategoryEffect;
        int phases = type->getAnimationPhases();
        // An effect leaves out its first and last phase: of 8 phases 6 count, the clock gives 0 to
        // 5, and the step of one below turns that into 1 to 6.
        if(effect)
            phases = std::max(1, phases - 2);
        int phase = 0;
        // Each phase lasts 500 ms. Without idle animation the last counted phase is shown.
        if(phases > 1)
            phase = animateIdle ? static_cast<int>(g_clock.millis() % (phases * 500) / 500) : phases - 1;
        if(effect)
            phase = std::min(phase + 1, phases);
        const Point displacement = getDisplacement();
        type->draw(Point(d.x - int(displacement.x * scaleFactor), d.y - int(displacement.y * scaleFactor)), scaleFactor,
                   0, 0, 0, 0, phase, lightView);
    }

    g_painter->setColor(Color::white);
}

// With resize the whole picture is fitted into the rectangle; without it the drawn area is three
// quarters of the exact size but at least 48, so 96 gives 72 and 40 gives 48.
void Creature::drawOutfitInRect(const Rect& destRect, bool resize)
{
    int size =
        m_outfit.getCategory() == ThingCategoryCreature ? getExactSize() : rawGetAuxType()->getExactSize(0, 0, 0, 0, 0);
    // The minimum also rules out a size of 0 here; on the other path the early return does so,
    // ahead of the division by size below.
    if(!resize)
        size = std::max(48, int(size * 0.75));
    else if(size == 0)
        return;

    const Point displacement = getDisplacement();
    if(g_graphics.canUseFramebufferObjects()) {
        const FrameBufferPtr& frameBuffer = g_framebuffers.getTemporaryFrameBuffer();
        frameBuffer->resize(Size(size, size));
        frameBuffer->bind();
        // With alpha written and the buffer cleared to transparent, whatever lies behind destRect
        // shows through around the outfit.
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::alpha);
        // Places the creature's tile in the bottom right corner, as larger pictures reach up and
        // left from it: a size of 64 starts at 32 plus the displacement.
        drawOutfit(Point(displacement.x + size - 32, displacement.y + size - 32), 1.0f, false, true, Qvc::South);
        frameBuffer->release();
        frameBuffer->draw(destRect, Rect(0, 0, size, size));
    } else {
        // Without a buffer the outfit is scaled while drawing, anchored to the same corner: a
        // rectangle 96 wide for a size of 64 gives 1.5.
        const float scaleFactor = destRect.width() / static_cast<float>(size);
        drawOutfit(Point(destRect.right() - int((32 - displacement.x) * scaleFactor),
                         destRect.bottom() - int((32 - displacement.y) * scaleFactor)),
                   scaleFactor, false, true, Qvc::South);
    }
}

void Creature::drawNameAndBars(const Point& point, bool covered, const Rect& clip, int drawFlags)
{
    // At zero health the name and icons are dropped along with the bars.
    if(m_healthPercent == 0)
        return;
    Color fillColor = covered ? Color(96, 96, 96) : m_informationColor;

    Rect frame(int(point.x - 13.5), point.y, 27, 4);
    frame.bind(clip);

    const Size ballSize = nameBallSize(m_nameBallTexture);
    const bool decorated = m_nameBallTexture || m_genderTexture;
    int nameWidth = m_nameText.getTextSize().width();
    const int nameHeight = m_nameText.getTextSize().height();
    if(decorated) {
        // These widths must match the steps in x further down: 3 pixels follow the ball and 2 lie
        // on either side of the gender sign. Ball 14, name parts 30 and 40 and sign 10 make 17 +
        // 84 = 101.
        nameWidth = m_nameBallTexture ? ballSize.width() + 3 : 0;
        if(m_genderTexture)
            nameWidth += m_firstNamePart.getTextSize().width() + m_secondNamePart.getTextSize().width() +
                         m_genderTexture->getWidth() + 4;
        else
            nameWidth += m_nameText.getTextSize().width();
    }
    Rect textRect(int(point.x - nameWidth * 0.5), point.y - 12, nameWidth, nameHeight);
    textRect.bind(clip);

    const int gap = isLocalPlayer() ? 24 : 12;
    // Text lying at the upper edge of the clip pushes the bar down below it, and a bar at the
    // lower edge pushes the text up, so the two don't overlap.
    if(textRect.top() == clip.top())
        frame.moveTop(textRect.top() + gap);
    if(frame.bottom() == clip.bottom())
        textRect.moveTop(frame.top() - gap);

    // Taken from the frame only after its last move. The border of 1 pixel leaves 25 of 27 for the
    // fill, truncated: 50 percent gives 12.
    Rect healthRect = frame;
    healthRect.setLeft(frame.left() + 1);
    healthRect.setTop(frame.top() + 1);
    healthRect.setBottom(frame.bottom() - 1);
    healthRect.setWidth(int(m_healthPercent / 100.0 * 25));

    // Covered creatures keep their grey, and an NPC below full health keeps its information
    // colour.
    if(g_features.hasFeature<Qvc::GameNpcHealthColor>() && isNpc() && m_healthPercent == 100 && !covered)
        fillColor = Color(0.4f, 0.8f, 1.0f);

    if((drawFlags & DrawBars) && !(isNpc() && g_features.hasFeature<Qvc::GameNpcHealthBarsHidden>())) {
        g_painter->setColor(Color::black);
        g_painter->fillRect(frame);
        g_painter->setColor(fillColor);
        g_painter->fillRect(healthRect);

        // This test is also what makes the cast to LocalPlayer below valid. Being nested, the
        // second bar never appears without the first.
        if((drawFlags & DrawManaBar) && isLocalPlayer()) {
            // Read from the drawn player itself: the session's local player whenever it has one.
            const double percent = std::clamp(static_cast<LocalPlayer*>(this)->getLevelPercent(), 0.0, 100.0);
            Rect second = frame;
            second.moveTop(frame.bottom());
            g_painter->setColor(Color::black);
            g_painter->fillRect(second);
            Rect inner = second.expanded(-1);
            // The clamp above keeps the fill within the 25 inner pixels.
            inner.setWidth(int(percent / 100 * 25));
            g_painter->setColor(Color::white);
            g_painter->fillRect(inner);
        }
    }

    if(drawFlags & DrawNames) {
        if(!decorated) {
            if(g_painter->getColor() != fillColor)
                g_painter->setColor(fillColor);
            m_nameText.draw(textRect);
        } else {
            int x = textRect.left();
            if(m_nameBallTexture) {
                // White leaves the texture's own colours unchanged; the text colour is set again
                // afterwards.
                g_painter->setColor(Color::white);
                const int top = textRect.top() + (textRect.height() - ballSize.height()) / 2;
                g_painter->drawTexturedRect(Rect(Point(x, top), ballSize), m_nameBallTexture,
                                            Rect(Point(0, 0), m_nameBallTexture->getSize()));
                x += ballSize.width() + 3;
            }
            g_painter->setColor(fillColor);
            if(!m_genderTexture) {
                m_nameText.draw(Rect(Point(x, textRect.top()), m_nameText.getTextSize()));
            } else {
                const Size& first = m_firstNamePart.getTextSize();
                m_firstNamePart.draw(Rect(Point(x, textRect.top()), first));
                g_painter->setColor(Color::white);
                const Size& gender = m_genderTexture->getSize();
                const int top = textRect.top() + (textRect.height() - gender.height()) / 2;
                g_painter->drawTexturedRect(Rect(Point(x + first.width() + 2, top), gender), m_genderTexture,
                                            Rect(Point(0, 0), gender));
                g_painter->setColor(fillColor);
                m_secondNamePart.draw(Rect(Point(x + first.width() + gender.width() + 4, textRect.top()),
                                           m_secondNamePart.getTextSize()));
            }
        }
    }

    // Measured from the frame after its moves, so the icons follow the bar when it was pushed away
    // from an edge.
    const float centre = frame.left() + 13.5f;
    const auto drawStatus = [](const TexturePtr& texture, float x, int y) {
        g_painter->setColor(Color::white);
        g_painter->drawTexturedRect(Rect(Point(int(x), y), texture->getSize()), texture,
                                    Rect(Point(0, 0), texture->getSize()));
    };
    if(m_skull != 0 && m_skullTexture)
        drawStatus(m_skullTexture, centre + 12, frame.top() + 5);
    if(m_shield != 0 && m_shieldTexture && m_showShieldTexture)
        drawStatus(m_shieldTexture, centre, frame.top() + 5);
    if(m_emblem != 0 && m_emblemTexture)
        drawStatus(m_emblemTexture, centre + 12, frame.top() + 16);
    // Here 255 stands for nothing to show, where the other icons use 0.
    if(m_type != 255 && m_typeTexture)
        drawStatus(m_typeTexture, centre + 12 + 12, frame.top() + 16);
    // Shares its place with the skull and is drawn later, so it lies on top when both are set.
    if(m_icon != 0 && m_iconTexture)
        drawStatus(m_iconTexture, centre + 12, frame.top() + 5);
}
