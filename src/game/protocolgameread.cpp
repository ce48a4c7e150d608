// The game protocol's shared records: positions, things, items, creatures, outfits, lights, static texts, references.
#include "core/logger.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "net/inputmessage.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "world/item.h"
#include "world/localplayer.h"
#include "world/map.h"
#include "world/monster.h"
#include "world/npc.h"
#include "world/positionhash.h"
#include "world/statictext.h"
#include "world/thingtypemanager.h"

namespace {

// Values of the leading 16-bit id that announce a record other than an item. getThing tests for
// them first, so an item can't arrive there under an id from 0x60 to 0x63.
enum ThingRecord : int {
    StaticTextRecord = 0x60,
    UnknownCreatureRecord = 0x61,
    KnownCreatureRecord = 0x62,
    CreatureTurnRecord = 0x63
};

// The values of the kind byte that versions from 910 on send. kindOfId gives the same ones for
// older versions, so getCreature handles both alike.
enum CreatureKind : int {
    PlayerKind = 0,
    MonsterKind = 1,
    NpcKind = 2
};

// Before the kind byte the id ranges tell the kind.
int kindOfId(uint32_t id)
{
    // For example 0x10000001 is a player and 0x40000000 a monster, since the upper bounds are
    // exclusive.
    if(id >= 0x10000000 && id < 0x40000000)
        return PlayerKind;
    if(id >= 0x40000000 && id < 0x80000000)
        return MonsterKind;
    // Everything else lands here, both ids below 0x10000000 and those from 0x80000000 up.
    return NpcKind;
}

} // namespace

Position ProtocolGame::getPosition(const InputMessagePtr& msg)
{
    // Read into locals one by one, because C++ does not fix the order in which constructor
    // arguments are evaluated, and each read advances the message.
    const uint16_t x = msg->getU16();
    const uint16_t y = msg->getU16();
    const uint8_t z = msg->getU8();
    return Position(x, y, z);
}

// The first 16 bits decide the record and are already consumed here, so they are passed on to
// getCreature and getItem. An id of 0 throws, which ends the parsing of the whole message.
ThingPtr ProtocolGame::getThing(const InputMessagePtr& msg)
{
    const int id = msg->getU16();
    if(id == 0)
        throw stdext::exception("invalid thing id");
    if(id == StaticTextRecord)
        return getStaticText(msg);
    if(id >= UnknownCreatureRecord && id <= CreatureTurnRecord)
        return getCreature(msg, id);
    return getItem(msg, id);
}

StaticTextPtr ProtocolGame::getStaticText(const InputMessagePtr& msg)
{
    const int colorIndex = msg->getU8();
    const std::string fontName = msg->getString();
    const std::string text = msg->getString();
    const StaticTextPtr staticText(new StaticText);
    staticText->setText(text);
    staticText->setFont(fontName);
    staticText->setColor(Color::from8bit(colorIndex));
    return staticText;
}

// An id of 0 means that the caller has not read it yet, so it is taken from the message.
ItemPtr ProtocolGame::getItem(const InputMessagePtr& msg, int id)
{
    if(id == 0)
        id = msg->getU16();
    const ItemPtr item = Item::create(id);
    // A script's id beyond 16 bits names no item type either.
    if(item->getId() == 0 || static_cast<int>(item->getId()) != id)
        throw stdext::exception(stdext::format("unable to create item with invalid id %d", id));
    // This byte is not used, but it comes before the count.
    if(g_game.getFeature(Qvc::GameCreatureMarks))
        msg->getU8();
    ThingType* type = item->rawGetThingType();
    // Only these four kinds of item are followed by a count byte. The item type therefore has to
    // match the server's, or the rest of the message is read out of step.
    if(type->isStackable() || type->isFluidContainer() || type->isSplash() || type->isChargeable())
        item->setCount(msg->getU8());
    // The phase byte is present only for types with more than one phase, and it is discarded.
    if(g_game.getFeature(Qvc::GameItemAnimationPhase) && type->getAnimationPhases() > 1)
        msg->getU8();
    return item;
}

// Reads one of three records. A full record for a known or new creature shares its tail, while a
// turn record is short and returns early. The result can be null when the creature can't be found
// or made, yet its bytes are still consumed. A type of 0 means that the id is still to be read.
CreaturePtr ProtocolGame::getCreature(const InputMessagePtr& msg, int type)
{
    if(type == 0)
        type = msg->getU16();
    CreaturePtr creature;
    const bool known = type != UnknownCreatureRecord;

    if(type == KnownCreatureRecord) {
        const uint32_t id = msg->getU32();
        creature = g_map.getCreatureById(id);
        // No return here: the rest of the record must still be read, and null is returned only
        // after that.
        if(!creature)
            QV_TRACE_ERROR("server said that a creature is known, but it's not");
    } else if(type == UnknownCreatureRecord) {
        // The server names a creature to forget along with the new one; it is dropped before the
        // new one is registered.
        const uint32_t removeId = msg->getU32();
        g_map.removeCreatureById(removeId);
        const uint32_t id = msg->getU32();
        const int kind = g_game.getClientVersion() >= 910 ? msg->getU8() : kindOfId(id);
        const std::string name = g_game.formatCreatureName(msg->getString());
        // The local player is recognised by id before the kind is looked at, so the existing
        // object is updated and no second one is made.
        if(m_localPlayer && id == m_localPlayer->getId())
            creature = m_localPlayer;
        else if(kind == PlayerKind) {
            // The server may name the player before it gives its id.
            if(m_localPlayer && m_localPlayer->getId() == 0 && m_localPlayer->getName() == name)
                creature = m_localPlayer;
            else
                creature = PlayerPtr(new Player);
        } else if(kind == MonsterKind)
            creature = MonsterPtr(new Monster);
        else if(kind == NpcKind)
            creature = NpcPtr(new Npc);
        else
            QV_TRACE_ERROR("creature type is invalid");
        if(creature) {
            // The id is set before the creature is registered, because later records refer to it
            // by id alone.
            creature->setId(id);
            creature->setName(name);
            g_map.addCreature(creature);
        }
    } else if(type == CreatureTurnRecord) {
        const uint32_t id = msg->getU32();
        creature = g_map.getCreatureById(id);
        if(!creature)
            QV_TRACE_ERROR("invalid creature");
        const auto direction = static_cast<Qvc::Direction>(msg->getU8());
        if(creature)
            creature->turn(direction);
        // The passable byte was added in 953 and is read even when the creature is missing.
        if(g_game.getClientVersion() >= 953) {
            const bool unpass = msg->getU8() != 0;
            if(creature)
                creature->setPassable(!unpass);
        }
        return creature;
    } else
        throw stdext::exception("invalid creature opcode");

    // From here on known and new creatures share one layout. Everything is read into locals first,
    // as the creature may be null.
    const uint8_t healthPercent = msg->getU8();
    const auto direction = static_cast<Qvc::Direction>(msg->getU8());
    const Outfit outfit = getOutfit(msg);
    const Light light = getLight(msg);
    const uint16_t speed = msg->getU16();
    const uint8_t skull = msg->getU8();
    const uint8_t shield = msg->getU8();
    // 0xFF where a byte is absent: the setter is skipped either way.
    uint8_t emblem = 0xFF, creatureType = 0xFF, icon = 0xFF;
    // Sent only with a creature's first record. A known creature has no such byte, so its emblem
    // stays as it is.
    if(!known && g_game.getFeature(Qvc::GameCreatureEmblems))
        emblem = msg->getU8();
    if(g_game.getFeature(Qvc::GameCreatureMarks))
        creatureType = msg->getU8();
    if(g_game.getFeature(Qvc::GameCreatureIcons))
        icon = msg->getU8();
    // The same feature as the type byte, but the icon byte lies between the two, so the blocks
    // can't be merged. A mark of 0xFF removes the square, while any other value is its colour.
    if(g_game.getFeature(Qvc::GameCreatureMarks)) {
        const uint8_t mark = msg->getU8();
        msg->getU16();
        if(creature) {
            if(mark == 0xFF)
                creature->hideStaticSquare();
            else
                creature->showStaticSquare(Color::from8bit(mark));
        }
    }
    // Versions before 854 send no byte, and the creature then counts as not passable.
    const bool unpass = g_game.getClientVersion() >= 854 ? msg->getU8() != 0 : true;

    if(!creature)
        return creature;
    creature->setHealthPercent(healthPercent);
    creature->setDirection(direction);
    creature->setOutfit(outfit);
    creature->setSpeed(speed);
    creature->setSkull(skull);
    creature->setShield(shield);
    creature->setPassable(!unpass);
    creature->setLight(light);
    if(emblem != 0xFF)
        creature->setEmblem(emblem);
    if(creatureType != 0xFF)
        creature->setType(creatureType);
    if(icon != 0xFF)
        creature->setIcon(icon);
    // The creature is not null at this point, so equality also proves that the local player
    // exists. Its first full record marks it as known.
    if(creature == m_localPlayer && !m_localPlayer->isKnown())
        m_localPlayer->setKnown(true);
    return creature;
}

// A look type other than 0 brings colours and perhaps addons; 0 brings an item id instead. The
// mount comes after either form.
Outfit ProtocolGame::getOutfit(const InputMessagePtr& msg)
{
    Outfit outfit;
    int lookType = g_game.getFeature(Qvc::GameLargeLookTypes) ? msg->getU16() : msg->getU8();
    if(lookType != 0) {
        const int head = msg->getU8();
        const int body = msg->getU8();
        const int legs = msg->getU8();
        const int feet = msg->getU8();
        const int addons = g_game.getFeature(Qvc::GameAddons) ? msg->getU8() : 0;
        // Checked only after the colours are read, so an invalid type changes the id to 0 without
        // upsetting the reading order. The colours are kept.
        if(!g_things.isValidDatId(static_cast<uint16_t>(lookType), ThingCategoryCreature)) {
            QV_TRACE_ERROR(stdext::format("invalid outfit looktype %d", lookType));
            lookType = 0;
        }
        outfit.setId(lookType);
        outfit.setHead(head);
        outfit.setBody(body);
        outfit.setLegs(legs);
        outfit.setFeet(feet);
        outfit.setAddons(addons);
    } else {
        int lookTypeEx = msg->getU16();
        // Look type and item id both 0 selects an effect as the appearance. An invalid item id
        // also becomes 0 further down, but there the category remains item.
        if(lookTypeEx == 0) {
            outfit.setCategory(ThingCategoryEffect);
            outfit.setAuxId(13);
        } else {
            if(!g_things.isValidDatId(static_cast<uint16_t>(lookTypeEx), ThingCategoryItem)) {
                QV_TRACE_ERROR(stdext::format("invalid outfit looktypeex %d", lookTypeEx));
                lookTypeEx = 0;
            }
            outfit.setCategory(ThingCategoryItem);
            outfit.setAuxId(lookTypeEx);
        }
    }
    if(g_game.getFeature(Qvc::GameMounts))
        outfit.setMount(msg->getU16());
    return outfit;
}

Light ProtocolGame::getLight(const InputMessagePtr& msg)
{
    Light light;
    // Intensity comes before colour, both for the world's light and for a creature's.
    light.intensity = msg->getU8();
    light.color = msg->getU8();
    return light;
}

// Finds a thing already on the map in one of two ways: by creature id when the first value is
// 0xFFFF, otherwise by position and slot. Both forms take six bytes. The result may be null, which
// is logged here, and the callers have to check for it.
ThingPtr ProtocolGame::getMappedThing(const InputMessagePtr& msg)
{
    const uint16_t x = msg->getU16();
    if(x == 0xFFFF) {
        const uint32_t id = msg->getU32();
        CreaturePtr creature = g_map.getCreatureById(id);
        if(!creature)
            QV_TRACE_ERROR(stdext::format("no creature with id %u", id));
        return creature;
    }
    const uint16_t y = msg->getU16();
    const uint8_t z = msg->getU8();
    const int stackPos = msg->getU8();
    const Position position(x, y, z);
    ThingPtr thing = g_map.getThing(position, stackPos);
    if(!thing)
        QV_TRACE_ERROR(stdext::format("no thing at pos:%s, stackpos:%d", positionText(position), stackPos));
    return thing;
}
