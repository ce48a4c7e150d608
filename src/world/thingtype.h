// One entry of the object-type data file: attributes, geometry, patterns, phases, sprite ids and phase textures.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "graphics/texture.h"
#include "image/image.h"
#include "lua/luaobject.h"
#include "markup/declarations.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "stdext/size.h"
#include "world/animator.h"
#include "world/declarations.h"
#include "world/light.h"
#include "world/marketdata.h"
#include "world/thingattr.h"

class ThingType : public LuaObject {
public:
    // Sprites one type may hold, and the largest phase picture side in cells.
    static constexpr int MaxSprites = 4096;
    static constexpr int MaxTextureCells = 32;
    static constexpr int MaxExportSide = 16384;

    // One frame group of an entry as read: creatures under the frame-group feature have several,
    // only the last of which is drawn; theirs are all kept, so that the entry is written back as read.
    struct FrameGroup {
        uint8_t type = 0;
        Size size;
        int realSize = 0;
        int layers = 0;
        int patternX = 0, patternY = 0, patternZ = 0;
        int phases = 0;
        AnimatorPtr animator;
        int firstSprite = 0;
        int spriteCount = 0;
    };

    // The picture of one phase and where its frames lie in it, before it becomes a texture.
    struct PhasePicture {
        ImagePtr image;
        std::vector<Rect> frameRects;
        std::vector<Rect> originRects;
        std::vector<Point> offsets;
    };

    // A data file brings tens of thousands of types and the next file replaces them all: they are
    // carved from blocks that are kept for the types of the next file.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    void unserialize(uint16_t clientId, ThingCategory category, const FileStreamPtr& fin);
    void serialize(const FileStreamPtr& fin) const;
    void unserializeQvml(const QVMLNodePtr& node);

    // Null when the phase is outside the type, or the type cannot be drawn (a count of 0,
    // frames that need more than 32 x 32 cells).
    const TexturePtr& getTexture(int animationPhase);
    // The same picture without GL; its image is null when getTexture would give null.
    PhasePicture composePhase(int animationPhase) const;

    void draw(const Point& dest, float scaleFactor, int layer, int xPattern, int yPattern, int zPattern,
              int animationPhase, LightView* lightView = nullptr);
    void exportImage(const std::string& fileName) const;

    int getSpriteIndex(int w, int h, int l, int x, int y, int z, int a) const;
    int getTextureIndex(int l, int x, int y, int z) const;
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0, int animationPhase = 0);

    uint16_t getId() const { return m_id; }
    ThingCategory getCategory() const { return m_category; }
    bool isNull() const { return m_null; }
    bool hasAttribute(ThingAttr attr) const { return m_attrs.test(attr); }

    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    int getRealSize() const { return m_realSize; }
    int getExactSizeValue() const { return m_exactSize; }
    int getLayers() const { return m_layers; }
    int getNumPatternX() const { return m_numPatternX; }
    int getNumPatternY() const { return m_numPatternY; }
    int getNumPatternZ() const { return m_numPatternZ; }
    int getAnimationPhases() const { return m_animationPhases; }
    const AnimatorPtr& getAnimator() const { return m_animator; }
    const Point& getDisplacement() const { return m_displacement; }
    int getDisplacementX() const { return m_displacement.x; }
    int getDisplacementY() const { return m_displacement.y; }
    int getElevation() const { return m_elevation; }
    float getOpacity() const { return m_opacity; }
    const std::string& getCustomImage() const { return m_customImage; }
    const std::vector<int>& getSprites() const { return m_spritesIndex; }
    // Empty unless the entry was read in frame groups.
    const std::vector<FrameGroup>& getFrameGroups() const { return m_frameGroups; }

    int getGroundSpeed() const { return value(ThingAttrGround); }
    int getMaxTextLength() const;
    Light getLight() const;
    int getMinimapColor() const { return value(ThingAttrMinimapColor); }
    int getLensHelp() const { return value(ThingAttrLensHelp); }
    int getClothSlot() const { return value(ThingAttrCloth); }
    MarketData getMarketData() const;

    bool isGround() const { return hasAttribute(ThingAttrGround); }
    bool isGroundBorder() const { return hasAttribute(ThingAttrGroundBorder); }
    bool isOnBottom() const { return hasAttribute(ThingAttrOnBottom); }
    bool isOnTop() const { return hasAttribute(ThingAttrOnTop); }
    bool isContainer() const { return hasAttribute(ThingAttrContainer); }
    bool isStackable() const { return hasAttribute(ThingAttrStackable); }
    bool isForceUse() const { return hasAttribute(ThingAttrForceUse); }
    bool isMultiUse() const { return hasAttribute(ThingAttrMultiUse); }
    bool isWritable() const { return hasAttribute(ThingAttrWritable); }
    bool isChargeable() const { return hasAttribute(ThingAttrChargeable); }
    bool isWritableOnce() const { return hasAttribute(ThingAttrWritableOnce); }
    bool isFluidContainer() const { return hasAttribute(ThingAttrFluidContainer); }
    bool isSplash() const { return hasAttribute(ThingAttrSplash); }
    bool isNotWalkable() const { return hasAttribute(ThingAttrNotWalkable); }
    bool isNotMoveable() const { return hasAttribute(ThingAttrNotMoveable); }
    bool blockProjectile() const { return hasAttribute(ThingAttrBlockProjectile); }
    bool isNotPathable() const { return hasAttribute(ThingAttrNotPathable); }
    void setPathable(bool pathable);
    bool isPickupable() const { return hasAttribute(ThingAttrPickupable); }
    bool isHangable() const { return hasAttribute(ThingAttrHangable); }
    bool isHookSouth() const { return hasAttribute(ThingAttrHookSouth); }
    bool isHookEast() const { return hasAttribute(ThingAttrHookEast); }
    bool isRotateable() const { return hasAttribute(ThingAttrRotateable); }
    bool hasLight() const { return hasAttribute(ThingAttrLight); }
    bool isDontHide() const { return hasAttribute(ThingAttrDontHide); }
    bool isTranslucent() const { return hasAttribute(ThingAttrTranslucent); }
    bool hasDisplacement() const { return hasAttribute(ThingAttrDisplacement); }
    bool hasElevation() const { return hasAttribute(ThingAttrElevation); }
    bool isLyingCorpse() const { return hasAttribute(ThingAttrLyingCorpse); }
    bool isAnimateAlways() const { return hasAttribute(ThingAttrAnimateAlways); }
    bool hasMiniMapColor() const { return hasAttribute(ThingAttrMinimapColor); }
    bool hasLensHelp() const { return hasAttribute(ThingAttrLensHelp); }
    bool isFullGround() const { return hasAttribute(ThingAttrFullGround); }
    bool isIgnoreLook() const { return hasAttribute(ThingAttrLook); }
    bool isCloth() const { return hasAttribute(ThingAttrCloth); }
    bool isMarketable() const { return hasAttribute(ThingAttrMarket); }
    bool isUsable() const { return hasAttribute(ThingAttrUsable); }
    bool isWrapable() const { return hasAttribute(ThingAttrWrapable); }
    bool isUnwrapable() const { return hasAttribute(ThingAttrUnwrapable); }
    bool isTopEffect() const { return hasAttribute(ThingAttrTopEffect); }
    bool isNotPreWalkable() const { return hasAttribute(ThingAttrNotPreWalkable) && m_notPreWalkable; }

private:
    // Whether phase pictures can be laid out: every count positive and the frames within 32 x 32 cells.
    bool fitsTexture(Size& cells) const;
    // A creature of two or more layers draws its outfit masks from sprite layer 1: five texture layers.
    bool hasCreatureMasks() const { return m_category == ThingCategoryCreature && m_layers >= 2; }
    // The u16 value of a key that carries one (0 when absent), and its place in m_attrValues.
    uint16_t value(ThingAttr attr) const;
    void setValue(ThingAttr attr, uint16_t v);
    bool isValidFrame(int layer, int xPattern, int yPattern, int zPattern, int animationPhase) const;
    void readAttributes(const FileStreamPtr& fin);
    void writeAttributes(const FileStreamPtr& fin) const;
    void writeFrameGroup(const FileStreamPtr& fin, const FrameGroup& group) const;
    FrameGroup ownFrameGroup() const;

    ThingCategory m_category = ThingInvalidCategory;
    uint16_t m_id = 0;
    bool m_null = true;
    // The attributes: which keys the type has, and the values of those that carry one. Kept in
    // the type itself, since a data file's tens of thousands of types read them all at once.
    std::bitset<256> m_attrs;
    uint16_t m_attrValues[7] = {};
    Light m_light;
    std::unique_ptr<MarketData> m_market;
    bool m_notPreWalkable = false;
    Size m_size{-1, -1};
    Point m_displacement;
    AnimatorPtr m_animator;
    int m_animationPhases = 0;
    int m_exactSize = 0;
    int m_realSize = 0;
    int m_numPatternX = 0, m_numPatternY = 0, m_numPatternZ = 0;
    int m_layers = 0;
    int m_elevation = 0;
    float m_opacity = 1.0f;
    std::string m_customImage;
    std::vector<int> m_spritesIndex;
    std::vector<FrameGroup> m_frameGroups;
    // One per phase once a texture is first asked for: the data file's types mostly never are.
    struct PhaseTexture {
        TexturePtr texture;
        std::vector<Rect> frameRects;
        std::vector<Rect> originRects;
        std::vector<Point> offsets;
    };
    std::vector<PhaseTexture> m_phaseTextures;
};
