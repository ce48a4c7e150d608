// The game protocol's short creature updates: each reads its fields, then changes a creature found by id.
#include "core/logger.h"
#include "game/game.h"
#include "game/protocolgame.h"
#include "net/inputmessage.h"
#include "stdext/format.h"
#include "world/creature.h"
#include "world/map.h"

namespace {

// The largest trapper count parseTrappers takes without an error: 8 passes, 9 is reported.
constexpr int kMaxTrappers = 8;

// The creature of a message, or null with the line every parser but health and speed logs.
CreaturePtr creatureOrLog(uint32_t id, const char* location)
{
    CreaturePtr creature = g_map.getCreatureById(id);
    // The location has to come from the caller: __PRETTY_FUNCTION__ used here would name this
    // helper, and the log would not show which parser met the unknown id. The null is still
    // returned, so callers test the result before using it.
    if(!creature)
        g_logger.logWithLocation(Fw::LogError, "could not get creature", location);
    return creature;
}

} // namespace

// Fills one table slot per opcode with a member function pointer. The opcodes here, 0x86 to 0x95,
// do not overlap those of addItemsParsers or addDialogParsers, so the three can run in any order
// on the same table.
void ProtocolGame::addCreatureParsers(OpcodeTable& table)
{
    table[0x86] = &ProtocolGame::parseCreatureMark;
    table[0x87] = &ProtocolGame::parseTrappers;
    table[0x8C] = &ProtocolGame::parseCreatureHealth;
    table[0x8D] = &ProtocolGame::parseCreatureLight;
    table[0x8E] = &ProtocolGame::parseCreatureOutfit;
    table[0x8F] = &ProtocolGame::parseCreatureSpeed;
    table[0x90] = &ProtocolGame::parseCreatureSkulls;
    table[0x91] = &ProtocolGame::parseCreatureShields;
    table[0x92] = &ProtocolGame::parseCreatureUnpass;
    table[0x93] = &ProtocolGame::parseCreaturesMark;
    table[0x94] = &ProtocolGame::parsePlayerHelpers;
    table[0x95] = &ProtocolGame::parseCreatureType;
}

// Takes both fields from the message before looking up the creature. The parsers below keep the
// same order, so an unknown id changes nothing on the map but still leaves the read position after
// the last field.
void ProtocolGame::parseCreatureMark(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t color = msg->getU8();
    if(const CreaturePtr creature = creatureOrLog(id, __PRETTY_FUNCTION__))
        creature->addTimedSquare(color);
}

void ProtocolGame::parseTrappers(const InputMessagePtr& msg)
{
    const int count = msg->getU8();
    if(count > kMaxTrappers)
        QV_TRACE_ERROR("too many trappers");
    // Each id is taken from the message and looked up only so that an unknown one is logged; no
    // creature is changed.
    for(int i = 0; i < count; ++i) {
        const uint32_t id = msg->getU32();
        creatureOrLog(id, __PRETTY_FUNCTION__);
    }
}

void ProtocolGame::parseCreatureHealth(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t healthPercent = msg->getU8();
    if(const CreaturePtr creature = g_map.getCreatureById(id))
        creature->setHealthPercent(healthPercent);
}

void ProtocolGame::parseCreatureLight(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // getLight reads its part of the message itself, so it must run even when the creature turns
    // out to be unknown.
    const Light light = getLight(msg);
    if(const CreaturePtr creature = creatureOrLog(id, __PRETTY_FUNCTION__))
        creature->setLight(light);
}

void ProtocolGame::parseCreatureOutfit(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const Outfit outfit = getOutfit(msg);
    if(const CreaturePtr creature = creatureOrLog(id, __PRETTY_FUNCTION__))
        creature->setOutfit(outfit);
}

// From version 1059 the message carries two 16-bit values, the base speed first and the current
// speed second. Older versions send the current speed alone, and the creature's base speed is then
// left as it was.
void ProtocolGame::parseCreatureSpeed(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool hasBaseSpeed = g_game.getClientVersion() >= 1059;
    const int baseSpeed = hasBaseSpeed ? msg->getU16() : 0;
    const uint16_t speed = msg->getU16();
    const CreaturePtr creature = g_map.getCreatureById(id);
    // The return comes after all the reads, so skipping an unknown creature leaves no field of
    // this message unread.
    if(!creature)
        return;
    creature->setSpeed(speed);
    if(hasBaseSpeed)
        creature->setBaseSpeed(baseSpeed);
}

void ProtocolGame::parseCreatureSkulls(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t skull = msg->getU8();
    if(const CreaturePtr creature = creatureOrLog(id, __PRETTY_FUNCTION__))
        creature->setSkull(skull);
}

void ProtocolGame::parseCreatureShields(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t shield = msg->getU8();
    if(const CreaturePtr creature = creatureOrLog(id, __PRETTY_FUNCTION__))
        creature->setShield(shield);
}

void ProtocolGame::parseCreatureUnpass(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // The flag on the wire says the creature blocks, while the setter takes the opposite: a byte
    // of 1 becomes setPassable(false), and 0 becomes setPassable(true).
    const bool unpass = msg->getU8() != 0;
    if(const CreaturePtr creature = creatureOrLog(id, __PRETTY_FUNCTION__))
        creature->setPassable(!unpass);
}

void ProtocolGame::parseCreaturesMark(const InputMessagePtr& msg)
{
    // From version 1035 the message has no count byte and describes exactly one creature. Reading
    // a count there would swallow the first byte of the id.
    const int count = g_game.getClientVersion() >= 1035 ? 1 : msg->getU8();
    for(int i = 0; i < count; ++i) {
        const uint32_t id = msg->getU32();
        const bool timed = msg->getU8() == 1;
        const uint8_t color = msg->getU8();
        const CreaturePtr creature = creatureOrLog(id, __PRETTY_FUNCTION__);
        // Skips just this entry. Its six bytes are already read, so the next entry starts in the
        // right place.
        if(!creature)
            continue;
        // The timed flag is tested first, so 0xFF removes the static square only in an untimed
        // entry; with the flag at 1 it is passed on as an ordinary colour.
        if(timed)
            creature->addTimedSquare(color);
        else if(color == 0xFF)
            creature->hideStaticSquare();
        else
            creature->showStaticSquare(Color::from8bit(color));
    }
}

// The helper count goes to the session without the id. The creature is looked up only to decide
// whether the update is passed on or reported as an error.
void ProtocolGame::parsePlayerHelpers(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const int helpers = msg->getU16();
    if(g_map.getCreatureById(id))
        g_game.processPlayerHelpersUpdate(helpers);
    else
        QV_TRACE_ERROR(stdext::format("could not get creature with id %d", static_cast<int>(id)));
}

void ProtocolGame::parseCreatureType(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t type = msg->getU8();
    if(const CreaturePtr creature = creatureOrLog(id, __PRETTY_FUNCTION__))
        creature->setType(type);
}
