// Creatures: their attributes and callbacks, name parts and name balls, tint, blink, squares, jumps, type requests.
#include "world/creature.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/eventdispatcher.h"
#include "core/scheduledevent.h"
#include "graphics/bitmapfont.h"
#include "graphics/fontmanager.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "image/image.h"
#include "stdext/math.h"
#include "world/sessionlink.h"
#include "world/spritemanager.h"
#include "world/thingtypemanager.h"

// Written by the script API, which the callbacks below reach.
int pushLuaValue(const Position& position);
int pushLuaValue(const Outfit& outfit);

namespace {

constexpr const char* NameFont = "verdana-11px-rounded";
constexpr int TypeRequestOpcode = 58;

// One queue for all creatures: setType fills it and sendTypeRequests empties it. An empty queue
// also means that no send is pending.
std::vector<uint32_t>& typeRequests()
{
    static std::vector<uint32_t> ids;
    return ids;
}

// Cropped textures by item id, shared by all creatures, so that each item's sprite is scanned and
// cropped once until clearNameBalls.
std::map<int, TexturePtr>& nameBalls()
{
    static std::map<int, TexturePtr> balls;
    return balls;
}

// The limits are tested from the top down, so each one only needs its lower bound: 60 fails 93 and
// 61 and takes the colour for 31 to 60. Anything below 4 gets the last colour.
Color informationColorOf(int percent)
{
    if(percent >= 93)
        return Color(0, 188, 0);
    if(percent >= 61)
        return Color(80, 161, 80);
    if(percent >= 31)
        return Color(161, 161, 0);
    if(percent >= 9)
        return Color(191, 10, 10);
    if(percent >= 4)
        return Color(145, 15, 15);
    return Color(133, 12, 12);
}

} // namespace

Creature::Creature()
{
    const BitmapFontPtr font = g_fonts.getFont(NameFont);
    m_nameText.setFont(font);
    m_firstNamePart.setFont(font);
    m_secondNamePart.setFont(font);
}

// The walk's events hold no reference to the creature: cancelled here, they never run on it.
Creature::~Creature()
{
    if(m_walkUpdateEvent)
        m_walkUpdateEvent->cancel();
    if(m_walkFinishAnimEvent)
        m_walkFinishAnimEvent->cancel();
}

const ThingTypePtr& Creature::getThingType()
{
    const int id = m_outfit.getId();
    // The range is checked before the cast to 16 bits, which would otherwise turn 65536 into the
    // valid-looking id 0.
    if(id < 0 || id > 65535)
        return g_things.getNullThingType();
    return g_things.getThingType(static_cast<uint16_t>(id), ThingCategoryCreature);
}

// The pointer is borrowed from the type manager; callers must not delete it.
ThingType* Creature::rawGetThingType()
{
    const int id = m_outfit.getId();
    if(id < 0 || id > 65535)
        return g_things.getNullThingType().get();
    return g_things.rawGetListedType(static_cast<uint16_t>(id), ThingCategoryCreature);
}

ThingType* Creature::rawGetMountType()
{
    const int id = m_outfit.getMount();
    if(id < 0 || id > 65535)
        return g_things.getNullThingType().get();
    return g_things.rawGetListedType(static_cast<uint16_t>(id), ThingCategoryCreature);
}

ThingType* Creature::rawGetAuxType()
{
    const int id = m_outfit.getAuxId();
    const ThingCategory category = m_outfit.getCategory();
    // The outfit's own category picks the type list here, so it is checked along with the id
    // before the lookup.
    if(id < 0 || id > 65535 || category >= ThingLastCategory)
        return g_things.getNullThingType().get();
    return g_things.rawGetListedType(static_cast<uint16_t>(id), category);
}

Point Creature::getDisplacement()
{
    // Effect and item outfits have fixed displacements, whatever their type says.
    if(m_outfit.getCategory() == ThingCategoryEffect)
        return Point(8, 8);
    if(m_outfit.getCategory() == ThingCategoryItem)
        return Point(0, 0);
    return rawGetThingType()->getDisplacement();
}

int Creature::getDisplacementX()
{
    if(m_outfit.getCategory() == ThingCategoryEffect)
        return 8;
    if(m_outfit.getCategory() == ThingCategoryItem)
        return 0;
    // A mounted creature is shifted by its mount's displacement, not by that of its own look.
    if(m_outfit.getMount() != 0)
        return rawGetMountType()->getDisplacementX();
    return rawGetThingType()->getDisplacementX();
}

int Creature::getDisplacementY()
{
    if(m_outfit.getCategory() == ThingCategoryEffect)
        return 8;
    if(m_outfit.getCategory() == ThingCategoryItem)
        return 0;
    if(m_outfit.getMount() != 0)
        return rawGetMountType()->getDisplacementY();
    return rawGetThingType()->getDisplacementY();
}

// The arguments are ignored: the result is the largest size over the layers of the base look and
// of the addons being worn, in animation phase 0.
int Creature::getExactSize(int, int, int, int, int)
{
    ThingType* type = rawGetThingType();
    // The south pattern and the mounted z, or the type's last where it has fewer.
    const int xPattern = std::min(2, std::max(0, type->getNumPatternX() - 1));
    const int zPattern = m_outfit.getMount() != 0 ? std::min(1, std::max(0, type->getNumPatternZ() - 1)) : 0;
    int size = 0;
    for(int y = 0; y < type->getNumPatternY(); ++y) {
        // Row 0 is the base look and row y the addon of bit y - 1. With addons 2, row 1 is skipped
        // and row 2 is measured.
        if(y > 0 && !(m_outfit.getAddons() & (1 << (y - 1))))
            continue;
        for(int layer = 0; layer < type->getLayers(); ++layer)
            size = std::max(size, type->getExactSize(layer, xPattern, y, zPattern, 0));
    }
    return size;
}

void Creature::onPositionChange(const Position& newPosition, const Position& oldPosition)
{
    callLuaField("onPositionChange", newPosition, oldPosition);
}

void Creature::onDeath()
{
    callLuaField("onDeath");
}

void Creature::setName(const std::string& name)
{
    m_nameText.setText(name);
    m_nameText.update();
    // Stored before updateNameParts, which splits m_name and not the argument.
    m_name = name;
    updateNameParts();
}

void Creature::setHealthPercent(uint8_t healthPercent)
{
    // Colour and percentage are both stored before the callback, so a script that reads them back
    // gets the new values. onDeath follows the health callback, and runs again if 0 is reported
    // again.
    m_informationColor = informationColorOf(healthPercent);
    m_healthPercent = healthPercent;
    callLuaField("onHealthPercentChange", healthPercent);
    if(healthPercent == 0)
        onDeath();
}

void Creature::setOutfit(const Outfit& outfit)
{
    // The callback needs the outfit from before the change, so it is copied first. A refused
    // outfit returns early and leaves the look, the walk phase and the scripts untouched.
    const Outfit oldOutfit = m_outfit;
    if(outfit.getCategory() == ThingCategoryCreature) {
        const int id = outfit.getId();
        // Id 0 is let through without a lookup.
        if(id > 0 && !g_things.isValidDatId(static_cast<uint16_t>(id), ThingCategoryCreature))
            return;
        m_outfit = outfit;
    } else {
        if(!g_things.isValidDatId(static_cast<uint16_t>(outfit.getAuxId()), outfit.getCategory()))
            return;
        // Only the category and the aux id are taken over; the look type, mount and addons of the
        // previous outfit stay stored.
        m_outfit.setCategory(outfit.getCategory());
        m_outfit.setAuxId(outfit.getAuxId());
    }
    // The phase was counted for the old look, so the new one starts from its first.
    m_walkAnimationPhase = 0;
    callLuaField("onOutfitChange", m_outfit, oldOutfit);
}

void Creature::setOutfitColor(const Color& color, int duration)
{
    // A fade still under way is stopped first, or its next update would overwrite the new colour.
    cancelEvent(m_outfitColorUpdateEvent);
    // This also keeps the divisions below from dividing by zero.
    if(duration <= 0) {
        m_outfitColor = color;
        return;
    }
    m_outfitColorTimer.restart();
    const Color start = m_outfitColor;
    const float d = static_cast<float>(duration);
    // The change of each channel per millisecond, which updateOutfitColor multiplies by the
    // elapsed time.
    const Color delta((color.r() - start.r()) / d, (color.g() - start.g()) / d, (color.b() - start.b()) / d,
                      (color.a() - start.a()) / d);
    updateOutfitColor(start, color, delta, duration);
}

// Each update is worked out from the start colour and the elapsed time, not from the previous
// update, so late events don't add up to an error. A 250 ms fade updates at about 0, 100 and 200
// ms and takes the exact final colour at about 300.
void Creature::updateOutfitColor(const Color& start, const Color& final, const Color& delta, int duration)
{
    const int64_t elapsed = m_outfitColorTimer.elapsedMillis();
    if(elapsed >= duration) {
        m_outfitColor = final;
        m_outfitColorUpdateEvent = nullptr;
        return;
    }
    const float t = static_cast<float>(elapsed);
    m_outfitColor = Color(start.r() + delta.r() * t, start.g() + delta.g() * t, start.b() + delta.b() * t,
                          start.a() + delta.a() * t);
    // The event holds a reference, so the creature outlives a fade even if everything else lets go
    // of it. The event is kept in a member so that setOutfitColor can cancel it.
    const CreaturePtr self(this);
    m_outfitColorUpdateEvent = g_dispatcher.scheduleEvent(
        [self, start, final, delta, duration] { self->updateOutfitColor(start, final, delta, duration); }, 100);
}

void Creature::setSpeed(uint16_t speed)
{
    const uint16_t oldSpeed = static_cast<uint16_t>(m_speed);
    m_speed = speed;
    // A step under way takes the new speed at once.
    if(m_walking)
        nextWalkUpdate();
    callLuaField("onSpeedChange", speed, oldSpeed);
}

void Creature::setBaseSpeed(double baseSpeed)
{
    // A repeated base speed is silent, whereas setSpeed calls back even for an unchanged speed.
    if(m_baseSpeed == baseSpeed)
        return;
    const double oldBaseSpeed = m_baseSpeed;
    m_baseSpeed = baseSpeed;
    callLuaField("onBaseSpeedChange", baseSpeed, oldBaseSpeed);
}

void Creature::setSkull(uint8_t skull)
{
    // As in the setters that follow, the value is stored before the callback, so scripts reading
    // it back see the new one.
    m_skull = skull;
    callLuaField("onSkullChange", skull);
}

void Creature::setShield(uint8_t shield)
{
    m_shield = shield;
    callLuaField("onShieldChange", shield);
}

void Creature::setEmblem(uint8_t emblem)
{
    m_emblem = emblem;
    callLuaField("onEmblemChange", emblem);
}

void Creature::setType(uint8_t type)
{
    const uint8_t oldType = m_type;
    m_type = type;
    const bool asks = type == 3 || type == 4;
    const bool asked = oldType == 3 || oldType == 4;
    // A request is queued only on entering types 3 and 4 from another type, and only while neither
    // a name ball nor a gender texture is set. Going from 3 to 4 asks nothing more.
    if(asks && !asked && !m_nameBallTexture && !m_genderTexture) {
        std::vector<uint32_t>& ids = typeRequests();
        // The first id schedules the send, and those added before the dispatcher runs it join the
        // same message. The test must come before the push, or the queue would never look empty
        // and nothing would be scheduled.
        if(ids.empty())
            g_dispatcher.addEvent(&Creature::sendTypeRequests);
        ids.push_back(m_id);
    }
    callLuaField("onTypeChange", type);
}

void Creature::sendTypeRequests()
{
    std::vector<uint32_t>& ids = typeRequests();
    if(ids.empty())
        return;
    std::string text;
    // Ids are joined by commas without spaces: 5 and 9 become "5,9".
    for(const uint32_t id : ids) {
        if(!text.empty())
            text += ',';
        text += std::to_string(id);
    }
    // Emptying the queue is what lets the next setType schedule another send.
    ids.clear();
    SessionLink::sendExtendedOpcode(TypeRequestOpcode, text);
}

void Creature::setIcon(uint8_t icon)
{
    m_icon = icon;
    callLuaField("onIconChange", icon);
}

// Only stores the numbers: unlike setSpeed, it fires no callback and does not update a step under
// way.
void Creature::setSpeedFormula(double a, double b, double c)
{
    m_speedFormula[0] = a;
    m_speedFormula[1] = b;
    m_speedFormula[2] = c;
}

void Creature::setSkullTexture(const std::string& filename)
{
    m_skullTexture = g_textures.getTexture(filename);
}

void Creature::setShieldTexture(const std::string& filename, bool blink)
{
    m_shieldTexture = g_textures.getTexture(filename);
    m_showShieldTexture = true;
    // A shield already marked as blinking starts no second chain of events, which would toggle it
    // twice per period. The test needs the old flag, so the new one is stored last.
    if(blink && !m_shieldBlink) {
        const CreaturePtr self(this);
        g_dispatcher.scheduleEvent([self] { self->updateShield(); }, 500);
    }
    m_shieldBlink = blink;
}

void Creature::updateShield()
{
    m_showShieldTexture = !m_showShieldTexture;
    // The dispatcher's hold on the creature ends with its last blink once nothing else holds it.
    if(m_shield != 0 && m_shieldBlink && getUseCount() > 1) {
        const CreaturePtr self(this);
        g_dispatcher.scheduleEvent([self] { self->updateShield(); }, 500);
    } else if(!m_shieldBlink) {
        // Blinking may be switched off while the shield is hidden, so it is shown again here.
        m_showShieldTexture = true;
    }
}

void Creature::setEmblemTexture(const std::string& filename)
{
    m_emblemTexture = g_textures.getTexture(filename);
}

void Creature::setTypeTexture(const std::string& filename)
{
    m_typeTexture = g_textures.getTexture(filename);
}

void Creature::setIconTexture(const std::string& filename)
{
    m_iconTexture = g_textures.getTexture(filename);
}

void Creature::setGenderTexture(const std::string& filename)
{
    if(filename.empty())
        m_genderTexture = nullptr;
    else
        m_genderTexture = g_textures.getTexture(filename);
    // The parts are kept up only while a gender texture is set, so a name that arrived earlier is
    // split now.
    updateNameParts();
}

void Creature::updateNameParts()
{
    if(!m_genderTexture)
        return;
    // The name splits before " [", and the space goes to the second part: "Wolf [Boss]" gives
    // "Wolf" and " [Boss]". Without a bracket the first part is the whole name and the second is
    // empty.
    size_t split = m_name.find(" [");
    if(m_name.size() < 2 || split == std::string::npos)
        split = m_name.size();
    m_firstNamePart.setText(m_name.substr(0, split));
    m_firstNamePart.update();
    m_secondNamePart.setText(m_name.substr(split));
    m_secondNamePart.update();
}

void Creature::setNameBall(int itemId)
{
    // Cleared first, so that every early return below leaves the creature without a ball.
    m_nameBallTexture = nullptr;
    const uint16_t low = static_cast<uint16_t>(itemId);
    if(itemId <= 0 || !g_things.isValidDatId(low, ThingCategoryItem))
        return;
    std::map<int, TexturePtr>& balls = nameBalls();
    if(const auto it = balls.find(itemId); it != balls.end()) {
        m_nameBallTexture = it->second;
        return;
    }
    const std::vector<int>& sprites = g_things.rawGetListedType(low, ThingCategoryItem)->getSprites();
    if(sprites.empty())
        return;
    const ImagePtr sprite = g_sprites.getSpriteImage(sprites.front());
    // The scan below reads alpha as the fourth byte of each pixel, so other formats are refused.
    if(!sprite || sprite->getBpp() != 4)
        return;
    const int width = sprite->getWidth();
    const int height = sprite->getHeight();
    const uint8_t* pixels = sprite->getPixelData();
    // The box starts inside out, so the first visible pixel sets all four edges. If no pixel is
    // visible, right stays -1 and no texture is made.
    int left = width, top = height, right = -1, bottom = -1;
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            if(pixels[(size_t(y) * width + x) * 4 + 3] == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if(right < 0)
        return;
    // Both edges are inclusive, hence the + 1: visible columns 10 to 21 and rows 12 to 20 give a
    // box of 12 by 9.
    const Size box(right - left + 1, bottom - top + 1);
    const ImagePtr cropped(new Image(box));
    uint8_t* out = cropped->getPixelData();
    // Rows are copied one by one, because the source row is as wide as the sprite and the target
    // row only as wide as the box.
    for(int y = 0; y < box.height(); ++y)
        std::copy_n(pixels + (size_t(top + y) * width + left) * 4, box.width() * 4, out + size_t(y) * box.width() * 4);
    const TexturePtr texture(new Texture(cropped));
    texture->setSmooth(true);
    // Only finished textures are cached; an item that failed above is tried again on the next
    // call.
    balls[itemId] = texture;
    m_nameBallTexture = texture;
}

void Creature::clearNameBalls()
{
    // This drops only the cache's references; a creature still showing a ball keeps its texture
    // alive.
    nameBalls().clear();
}

void Creature::showStaticSquare(const Color& color)
{
    m_showStaticSquare = true;
    m_staticSquareColor = color;
}

void Creature::addTimedSquare(uint8_t colorIndex)
{
    m_showTimedSquare = true;
    m_timedSquareColor = Color::from8bit(colorIndex);
    // The reference keeps the creature alive until the event has cleared the flag.
    const CreaturePtr self(this);
    g_dispatcher.scheduleEvent([self] { self->m_showTimedSquare = false; }, 1000);
}

void Creature::jump(int height, int duration)
{
    // While a jump has the creature off its place, a new one is ignored.
    if(m_jumpOffset.x != 0 || m_jumpOffset.y != 0)
        return;
    // Without a height or a time there is no arc to follow.
    if(height == 0 || duration <= 0)
        return;
    m_jumpTimer.restart();
    m_jumpHeight = static_cast<float>(height);
    m_jumpDuration = static_cast<float>(duration);
    updateJump();
}

void Creature::updateJump()
{
    const int64_t t = m_jumpTimer.elapsedMillis();
    // The height follows a parabola that is 0 at the start and end and reaches m_jumpHeight
    // halfway. For height 20 over 400 ms, a is -0.0005 and b is 0.2, giving 15 at 100 ms and 20 at
    // 200 ms.
    const float a = -4.0f * m_jumpHeight / (m_jumpDuration * m_jumpDuration);
    const float b = 4.0f * m_jumpHeight / m_jumpDuration;
    const double h = double(a) * double(t) * double(t) + double(b) * double(t);
    const int r = stdext::truncate_to_int(stdext::round(h));
    const int half = stdext::truncate_to_int(m_jumpDuration * 0.5);

    // The end sets the offset to exactly zero, which is what lets jump accept another, and
    // schedules no further update.
    if(!(m_jumpDuration > static_cast<float>(t))) {
        m_jumpOffset = PointF(0, 0);
        return;
    }
    // Both axes get the same unrounded height; the rounded r serves only to choose the next update
    // time.
    m_jumpOffset = PointF(static_cast<float>(h), static_cast<float>(h));

    int d = t < half ? 1 : (t > half ? -1 : 0);
    int64_t next = 0;
    int i = 1;
    do {
        const double v = std::max(0, stdext::truncate_to_int(4.0 * a * (double(r) + double(d) * i) + double(b) * b));
        next = stdext::truncate_to_int(stdext::round((std::sqrt(v) * d - b) / (2.0 * a)));
        ++i;
        if(next < half)
            d = 1;
        else if(next > half)
            d = -1;
    } while(next == m_jumpTimer.elapsedMillis() && i < 3);

    const CreaturePtr self(this);
    const int64_t delay = next - m_jumpTimer.elapsedMillis();
    // The chosen time may already have passed, so a negative delay becomes 0.
    g_dispatcher.scheduleEvent([self] { self->updateJump(); },
                               static_cast<int32_t>(std::clamp<int64_t>(delay, 0, INT32_MAX)));
}
