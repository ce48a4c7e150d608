// Reading and writing one entry of the object-type data file, its markup overrides and its attribute values.
#include "world/thingtype.h"

#include <algorithm>
#include <bit>

#include "markup/qvmlnode.h"
#include "stdext/cellpool.h"
#include "stdext/endian.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "world/gamefeatures.h"
#include "world/thingtypemanager.h"

namespace {

// The file's attribute code to the key, by client version.
int keyOfCode(int code, int version, bool& chargeable)
{
    // Cleared first because only versions 780 to 859 set it, for code 8.
    chargeable = false;
    if(version >= 1000) {
        // From version 1000 on, code 16 is a flag of its own and the codes above it sit one higher
        // than their keys: code 22 is key 21, the light.
        if(code == 16)
            return ThingAttrNoMoveAnimation;
        return code > 16 ? code - 1 : code;
    }
    if(version >= 860)
        return code;
    if(version >= 780) {
        // Here the extra code is 8, so code 9 becomes key 8, writable, while codes 0 to 7 are
        // their own keys.
        if(code == 8) {
            chargeable = true;
            return ThingAttrChargeable;
        }
        return code > 8 ? code - 1 : code;
    }
    if(version >= 755)
        return code == 23 ? ThingAttrFloorChange : code;
    if(version >= 740) {
        if(code >= 1 && code <= 15) {
            // Codes 1 to 15 lie one below their keys, with keys 6 and 7 exchanged: code 5 gives 7,
            // multi-use, and code 6 gives 6, force-use.
            const int key = code + 1;
            return key == 6 ? 7 : key == 7 ? 6 : key;
        }
        switch(code) {
        case 16:
            return ThingAttrLight;
        case 17:
            return ThingAttrFloorChange;
        case 18:
            return ThingAttrFullGround;
        case 19:
            return ThingAttrElevation;
        case 20:
            return ThingAttrDisplacement;
        case 22:
            return ThingAttrMinimapColor;
        case 23:
            return ThingAttrRotateable;
        case 24:
            return ThingAttrLyingCorpse;
        case 25:
            return ThingAttrHangable;
        case 26:
            return ThingAttrHookSouth;
        case 27:
            return ThingAttrHookEast;
        case 28:
            return ThingAttrAnimateAlways;
        default:
            // Codes not listed, such as 0 and 21, are taken as their own key.
            return code;
        }
    }
    return code;
}

// The key back to the file's code; -1 for a key the version has no code for.
int codeOfKey(int key, int version)
{
    if(version >= 1000) {
        if(key == ThingAttrNoMoveAnimation)
            return 16;
        // 254 would become the end code.
        if(key == ThingAttrChargeable)
            return -1;
        // Undoes the shift of keyOfCode(): key 21 goes out as code 22 and key 15 stays 15.
        return key >= 16 ? key + 1 : key;
    }
    if(version >= 860)
        return key;
    if(key == ThingAttrChargeable)
        return 8;
    return key >= 8 ? key + 1 : key;
}

// Ids in one copy out of the memory copy when they are all there; otherwise one by one, so that
// a short file fails as every other read does.
void readSpriteIds(const FileStreamPtr& fin, bool large, int* ids, int count)
{
    // The caller has already held the count to MaxSprites, so this is at most 16384 bytes, the
    // size of the raw buffer below.
    const uint32_t bytes = static_cast<uint32_t>(count) * (large ? 4 : 2);
    if(fin->isCaching() && fin->size() - fin->tell() >= bytes) {
        // Four-byte ids on a little-endian machine already have the layout of the ints, so they go
        // straight to their place. Two-byte ids have to be widened, and other machines have to
        // swap bytes, so those pass through the buffer.
        if(large && std::endian::native == std::endian::little) {
            fin->read(ids, 4, static_cast<uint32_t>(count));
            return;
        }
        uint8_t raw[ThingType::MaxSprites * 4];
        fin->read(raw, bytes, 1);
        for(int i = 0; i < count; ++i)
            ids[i] = large ? static_cast<int>(stdext::readULE32(raw + i * 4)) : stdext::readULE16(raw + i * 2);
        return;
    }
    for(int i = 0; i < count; ++i)
        ids[i] = large ? static_cast<int>(fin->getU32()) : fin->getU16();
}

using TypePool = stdext::cell_pool<sizeof(ThingType), alignof(ThingType)>;

TypePool& typePool()
{
    // The pool is allocated once and never deleted, so a type released while static objects are
    // being destroyed can still give its cell back.
    static TypePool* pool = new TypePool;
    return *pool;
}

// The attributes that carry a u16 value, each in its slot of the type; -1 for the others.
int valueSlot(ThingAttr attr)
{
    // The slots index m_attrValues, so a new case needs a larger array there. Displacement, light,
    // market and elevation are missing on purpose of the layout: they have members of their own
    // and their own cases in the reader and writer.
    switch(attr) {
    case ThingAttrGround:
        return 0;
    case ThingAttrWritable:
        return 1;
    case ThingAttrWritableOnce:
        return 2;
    case ThingAttrMinimapColor:
        return 3;
    case ThingAttrLensHelp:
        return 4;
    case ThingAttrCloth:
        return 5;
    case ThingAttrUsable:
        return 6;
    default:
        return -1;
    }
}

} // namespace

void* ThingType::operator new(std::size_t size)
{
    return typePool().take(size);
}

void ThingType::operator delete(void* p, std::size_t size) noexcept
{
    typePool().give(p, size);
}

void ThingType::unserialize(uint16_t clientId, ThingCategory category, const FileStreamPtr& fin)
{
    m_null = false;
    // Id and category are set before the attributes are read, because the error for corrupt data
    // prints them.
    m_id = clientId;
    m_category = category;

    readAttributes(fin);

    const bool large = g_features.getFeature(Qvc::GameLargeSpriteIds);
    const bool timing = g_features.getFeature(Qvc::GameAnimationTiming);
    const int version = g_features.getClientVersion();
    const bool grouped = category == ThingCategoryCreature && g_features.getFeature(Qvc::GameFrameGroups);
    // Only creatures under the frame-group feature have a count byte here and a type byte before
    // each group. Other entries go straight on with the width.
    const int groupCount = grouped ? fin->getU8() : 1;

    m_frameGroups.clear();
    m_spritesIndex.clear();
    m_animationPhases = 0;
    for(int g = 0; g < groupCount; ++g) {
        FrameGroup group;
        if(grouped)
            group.type = fin->getU8();
        const int width = fin->getU8();
        const int height = fin->getU8();
        group.size = Size(width, height);
        // The real size is in the file only for frames larger than one cell. It is capped by the
        // longer side in pixels: for 2 x 1 cells a value of 40 stays 40, while 100 becomes 64.
        if(width > 1 || height > 1) {
            group.realSize = fin->getU8();
            m_exactSize = std::min(group.realSize, 32 * std::max(width, height));
        } else {
            // With no byte to read, a one-cell group takes over the real size the type has so far,
            // which may come from the group before it.
            group.realSize = m_realSize;
            m_exactSize = 32;
        }
        group.layers = fin->getU8();
        group.patternX = fin->getU8();
        group.patternY = fin->getU8();
        group.patternZ = version >= 755 ? fin->getU8() : 1;
        group.phases = fin->getU8();
        // Phases add up over the groups, so groups of 1 and 8 phases make 9, while size, layers
        // and patterns end up as the last group's.
        m_animationPhases += group.phases;
        if(group.phases > 1 && timing) {
            group.animator = AnimatorPtr(new Animator);
            group.animator->unserialize(group.phases, fin);
            // The type shares the animator of the last group that has one; a later group of a
            // single phase does not clear it.
            m_animator = group.animator;
        }

        // Counted in 64 bits: six byte-sized factors overflow an int.
        const int64_t total = static_cast<int64_t>(m_spritesIndex.size()) + int64_t(width) * height * group.layers *
                                                                                group.patternX * group.patternY *
                                                                                group.patternZ * group.phases;
        // Tested before the resize, so that garbage counts end in an exception and not in a huge
        // allocation. The total includes the earlier groups, so the limit holds for the whole
        // type.
        if(total > MaxSprites)
            throw stdext::exception("a thing type has more than 4096 sprites");
        // All groups share one vector of ids, and each remembers its own stretch of it. A count of
        // 0 in the group gives an empty stretch.
        group.firstSprite = static_cast<int>(m_spritesIndex.size());
        group.spriteCount = static_cast<int>(total) - group.firstSprite;
        m_spritesIndex.resize(static_cast<size_t>(total));
        readSpriteIds(fin, large, m_spritesIndex.data() + group.firstSprite, group.spriteCount);

        m_size = group.size;
        m_realSize = group.realSize;
        m_layers = group.layers;
        m_numPatternX = group.patternX;
        m_numPatternY = group.patternY;
        m_numPatternZ = group.patternZ;
        // A single group is the type's own members; only grouped entries keep their groups.
        if(grouped)
            m_frameGroups.push_back(std::move(group));
    }

    // The per-phase vectors are sized when the first texture is asked for.
    m_phaseTextures.clear();
}

ThingType::FrameGroup ThingType::ownFrameGroup() const
{
    // Type and first sprite keep their default of 0, so the group covers the whole id vector. That
    // is right only while m_frameGroups is empty, when the members describe a single group.
    FrameGroup group;
    group.size = m_size;
    group.realSize = m_realSize;
    group.layers = m_layers;
    group.patternX = m_numPatternX;
    group.patternY = m_numPatternY;
    group.patternZ = m_numPatternZ;
    group.phases = m_animationPhases;
    group.animator = m_animator;
    group.spriteCount = static_cast<int>(m_spritesIndex.size());
    return group;
}

void ThingType::readAttributes(const FileStreamPtr& fin)
{
    const int version = g_features.getClientVersion();
    int count = 0;
    int attr = -1;
    bool done = false;
    // Stops at the end code; 255 codes without one leave done false, which is the error after the
    // loop.
    for(count = 0; count < ThingLastAttr; ++count) {
        const int code = fin->getU8();
        if(code == ThingLastAttr) {
            done = true;
            break;
        }
        bool chargeable = false;
        attr = keyOfCode(code, version, chargeable);
        if(chargeable) {
            m_attrs.set(ThingAttrChargeable);
            continue;
        }
        switch(attr) {
        case ThingAttrDisplacement:
            // Before version 755 the code has no bytes after it and stands for a fixed offset of 8
            // by 8.
            if(version >= 755) {
                m_displacement.x = fin->getU16();
                m_displacement.y = fin->getU16();
            } else
                m_displacement = Point(8, 8);
            m_attrs.set(attr);
            break;
        case ThingAttrLight: {
            Light light;
            // The file has two bytes for each part and only the low one is kept: 263 gives 7.
            light.intensity = static_cast<uint8_t>(fin->getU16());
            light.color = static_cast<uint8_t>(fin->getU16());
            m_light = light;
            m_attrs.set(attr);
            break;
        }
        case ThingAttrMarket: {
            MarketData market;
            market.category = fin->getU16();
            market.tradeAs = fin->getU16();
            market.showAs = fin->getU16();
            market.name = fin->getString();
            market.restrictVocation = fin->getU16();
            market.requiredLevel = fin->getU16();
            // Filled as a local first, so a read that throws midway leaves m_market as it was. It
            // lives on the heap because only types with this attribute need it.
            m_market = std::make_unique<MarketData>(std::move(market));
            m_attrs.set(attr);
            break;
        }
        case ThingAttrElevation:
            m_elevation = fin->getU16();
            m_attrs.set(attr);
            break;
        default:
            // A key with a slot is followed by two bytes, which have to be consumed or the next
            // round would take them for codes. The remaining keys are bare flags.
            if(valueSlot(static_cast<ThingAttr>(attr)) >= 0)
                setValue(static_cast<ThingAttr>(attr), fin->getU16());
            else
                m_attrs.set(attr);
            break;
        }
    }
    if(!done)
        throw stdext::exception(stdext::format("corrupt data (id: %d, category: %d, count: %d, lastAttr: %d)", m_id,
                                               int(m_category), count, attr));
}

void ThingType::serialize(const FileStreamPtr& fin) const
{
    writeAttributes(fin);
    // A grouped entry written without groups writes only the group that acts; an entry read
    // without groups written with them is one group of type 0.
    if(m_category == ThingCategoryCreature && g_features.getFeature(Qvc::GameFrameGroups)) {
        if(m_frameGroups.empty()) {
            fin->addU8(1);
            fin->addU8(0);
            writeFrameGroup(fin, ownFrameGroup());
            return;
        }
        fin->addU8(static_cast<uint8_t>(m_frameGroups.size()));
        for(const FrameGroup& group : m_frameGroups) {
            fin->addU8(group.type);
            writeFrameGroup(fin, group);
        }
        return;
    }
    // Without the feature the file has room for one group, so the last one is written, whose
    // geometry the members hold. Its first sprite and count pick its own ids out of the shared
    // vector.
    writeFrameGroup(fin, m_frameGroups.empty() ? ownFrameGroup() : m_frameGroups.back());
}

void ThingType::writeAttributes(const FileStreamPtr& fin) const
{
    const int version = g_features.getClientVersion();
    for(int key = 0; key < ThingLastAttr; ++key) {
        // Keys go out in ascending order, whatever order they were read in. The skipped key comes
        // from the markup, not from the data file.
        if(!m_attrs.test(key) || key == ThingAttrNotPreWalkable)
            continue;
        const int code = codeOfKey(key, version);
        if(code < 0)
            continue;
        fin->addU8(static_cast<uint8_t>(code));
        switch(key) {
        case ThingAttrChargeable:
        case ThingAttrNoMoveAnimation:
            // Flags whose code carries no value in every version.
            break;
        case ThingAttrDisplacement:
            fin->addU16(static_cast<uint16_t>(m_displacement.x));
            fin->addU16(static_cast<uint16_t>(m_displacement.y));
            break;
        case ThingAttrLight: {
            fin->addU16(m_light.intensity);
            fin->addU16(m_light.color);
            break;
        }
        case ThingAttrMarket: {
            // getMarketData() gives default values when no market data is held, so the fields that
            // the reader expects after this code are written in any case.
            const MarketData market = getMarketData();
            fin->addU16(static_cast<uint16_t>(market.category));
            fin->addU16(market.tradeAs);
            fin->addU16(market.showAs);
            fin->addString(market.name);
            fin->addU16(market.restrictVocation);
            fin->addU16(market.requiredLevel);
            break;
        }
        case ThingAttrElevation:
            fin->addU16(static_cast<uint16_t>(m_elevation));
            break;
        default:
            if(valueSlot(static_cast<ThingAttr>(key)) >= 0)
                fin->addU16(value(static_cast<ThingAttr>(key)));
            break;
        }
    }
    fin->addU8(ThingLastAttr);
}

void ThingType::writeFrameGroup(const FileStreamPtr& fin, const FrameGroup& group) const
{
    // A type that was never read has a size of -1 by -1; it is written as 0 and not as 255.
    const int width = std::max(group.size.width(), 0);
    const int height = std::max(group.size.height(), 0);
    fin->addU8(static_cast<uint8_t>(width));
    fin->addU8(static_cast<uint8_t>(height));
    // The condition has to match the one in unserialize(), since a byte too many or too few would
    // shift everything after it.
    if(width > 1 || height > 1)
        fin->addU8(static_cast<uint8_t>(group.realSize));
    fin->addU8(static_cast<uint8_t>(group.layers));
    fin->addU8(static_cast<uint8_t>(group.patternX));
    fin->addU8(static_cast<uint8_t>(group.patternY));
    fin->addU8(static_cast<uint8_t>(group.patternZ));
    fin->addU8(static_cast<uint8_t>(group.phases));
    if(g_features.getFeature(Qvc::GameAnimationTiming) && group.phases > 1) {
        if(group.animator)
            group.animator->serialize(fin);
        else {
            // The reader expects timing here: a clock-synchronous loop of zero-length phases.
            fin->addU8(1);
            fin->add32(0);
            fin->addU8(0);
            // Two numbers per phase after the six bytes above: three phases take 30 bytes in all.
            for(int i = 0; i < group.phases; ++i) {
                fin->addU32(0);
                fin->addU32(0);
            }
        }
    }
    const bool large = g_features.getFeature(Qvc::GameLargeSpriteIds);
    for(int i = group.firstSprite; i < group.firstSprite + group.spriteCount; ++i) {
        if(large)
            fin->addU32(static_cast<uint32_t>(m_spritesIndex[i]));
        else
            fin->addU16(static_cast<uint16_t>(m_spritesIndex[i]));
    }
}

void ThingType::unserializeQvml(const QVMLNodePtr& node)
{
    for(const QVMLNodePtr& child : node->children()) {
        if(child->tag() == "opacity")
            m_opacity = child->value<float>();
        else if(child->tag() == "notprewalkable") {
            // The key is set even when the value is false. isNotPreWalkable() asks for both, so
            // false in the markup still means no.
            m_notPreWalkable = child->value<bool>();
            m_attrs.set(ThingAttrNotPreWalkable);
        } else if(child->tag() == "image")
            m_customImage = child->value<std::string>();
        else if(child->tag() == "full-ground") {
            // The markup can also take the attribute away from a type that the data file gave it
            // to.
            if(child->value<bool>())
                m_attrs.set(ThingAttrFullGround);
            else
                m_attrs.reset(ThingAttrFullGround);
        }
    }
}

int ThingType::getMaxTextLength() const
{
    // Write-once takes precedence when a type has both attributes; with neither, value() makes the
    // result 0.
    if(hasAttribute(ThingAttrWritableOnce))
        return value(ThingAttrWritableOnce);
    return value(ThingAttrWritable);
}

Light ThingType::getLight() const
{
    return hasLight() ? m_light : Light();
}

MarketData ThingType::getMarketData() const
{
    return isMarketable() && m_market ? *m_market : MarketData();
}

void ThingType::setPathable(bool pathable)
{
    if(pathable)
        m_attrs.reset(ThingAttrNotPathable);
    else
        m_attrs.set(ThingAttrNotPathable);
    // Tiles keep what their items' types answer.
    g_things.renewTypesStamp();
}

uint16_t ThingType::value(ThingAttr attr) const
{
    const int slot = valueSlot(attr);
    // An attribute that is not set reads as 0, as does one that carries no value, so callers need
    // no test of their own.
    return slot >= 0 && hasAttribute(attr) ? m_attrValues[slot] : 0;
}

void ThingType::setValue(ThingAttr attr, uint16_t v)
{
    const int slot = valueSlot(attr);
    if(slot >= 0)
        m_attrValues[slot] = v;
    // The flag is set for a key without a slot too; only its value is dropped.
    m_attrs.set(attr);
}

int ThingType::getSpriteIndex(int w, int h, int l, int x, int y, int z, int a) const
{
    // The phase wraps around, so 10 of 8 phases is 2, and a type without phases uses 0, which
    // avoids dividing by zero. The other arguments are not checked.
    const int phase = m_animationPhases > 0 ? a % m_animationPhases : 0;
    // Width runs fastest, then height, layer, patterns x, y and z, and the phase slowest, as the
    // ids lie in the file. For 2 x 2 cells, one layer and 4 x 1 x 1 patterns, phase 1, x 2, h 0
    // and w 1 give (1 * 4 + 2) * 2 * 2 + 1 = 25.
    return (
        (((((phase * m_numPatternZ + z) * m_numPatternY + y) * m_numPatternX + x) * m_layers + l) * m_size.height() +
         h) *
            m_size.width() +
        w);
}

int ThingType::getTextureIndex(int l, int x, int y, int z) const
{
    // Unlike in the sprite order, the layer runs slowest, and there is no phase because each phase
    // has a picture of its own. With 4 x 1 x 2 patterns, layer 1, z 1, y 0 and x 3 give (1 * 2 +
    // 1) * 4 + 3 = 15.
    return ((l * m_numPatternZ + z) * m_numPatternY + y) * m_numPatternX + x;
}
