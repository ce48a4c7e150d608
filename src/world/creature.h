// A living being on the map: its attributes, the callbacks they fire, its timed effects and its drawing.
#pragma once

#include <cstdint>
#include <string>

#include "core/declarations.h"
#include "core/timer.h"
#include "graphics/cachedtext.h"
#include "graphics/declarations.h"
#include "stdext/color.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "world/const.h"
#include "world/light.h"
#include "world/outfit.h"
#include "world/thing.h"

class Creature : public Thing {
public:
    // The map view's draw flags that reach the name and bars.
    static constexpr int DrawBars = 4096;
    static constexpr int DrawNames = 8192;
    static constexpr int DrawManaBar = 32768;

    // Where and what the creature lights: the point on the destination and its light.
    struct DrawnLight {
        Point point;
        Light light;
    };

    Creature();
    ~Creature() override;

    void draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView = nullptr) override;
    void drawOutfit(const Point& dest, float scaleFactor, bool animateWalk, bool animateIdle, Qvc::Direction direction,
                    LightView* lightView = nullptr);
    void drawOutfitInRect(const Rect& destRect, bool resize);
    void drawNameAndBars(const Point& point, bool covered, const Rect& clip, int drawFlags);
    // The light that draw hands to a light view; false when the creature gives none.
    bool drawnLight(const Point& dest, float scaleFactor, bool animate, DrawnLight& out);

    void setId(uint32_t id) override { m_id = id; }
    uint32_t getId() override { return m_id; }
    bool isCreature() override { return true; }

    const ThingTypePtr& getThingType() override;
    // The null type for a look type outside the creature list.
    ThingType* rawGetThingType() override;
    Point getDisplacement() override;
    int getDisplacementX() override;
    int getDisplacementY() override;
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                     int animationPhase = 0) override;

    void onPositionChange(const Position& newPosition, const Position& oldPosition) override;
    void onAppear() override;
    void onDisappear() override;
    virtual void onDeath();

    // Walking: a move on the map becomes a timed step; the local player overrides these.
    virtual void walk(const Position& oldPos, const Position& newPos);
    virtual void stopWalk();
    virtual void updateWalkAnimation(int totalPixelsWalked);
    virtual void updateWalkOffset(int totalPixelsWalked);
    virtual void nextWalkUpdate();
    virtual void updateWalk();
    virtual void terminateWalk();
    void updateWalkingTile();
    void setWalkingTile(Tile* tile);
    void turn(Qvc::Direction direction);
    void allowAppearWalk() { m_allowAppearWalk = true; }
    int getStepDuration(bool ignoreDiagonal = false, Qvc::Direction direction = Qvc::InvalidDirection);
    Point getPictureOffset();
    // 1 when the step takes no time: its time has passed.
    float getStepProgress();
    int64_t getWalkTicksElapsed() const { return m_walkTimer.elapsedMillis(); }
    float getStepTicksLeft();

    void setName(const std::string& name);
    void setHealthPercent(uint8_t healthPercent);
    void setDirection(Qvc::Direction direction) { m_direction = direction; }
    void setOutfit(const Outfit& outfit);
    void setOutfitColor(const Color& color, int duration);
    void setLight(const Light& light) { m_light = light; }
    void setSpeed(uint16_t speed);
    void setBaseSpeed(double baseSpeed);
    void setSkull(uint8_t skull);
    void setShield(uint8_t shield);
    void setEmblem(uint8_t emblem);
    void setType(uint8_t type);
    void setIcon(uint8_t icon);
    void setSpeedFormula(double a, double b, double c);
    void setPassable(bool passable) { m_passable = passable; }
    void setSkullTexture(const std::string& filename);
    void setShieldTexture(const std::string& filename, bool blink);
    void setEmblemTexture(const std::string& filename);
    void setTypeTexture(const std::string& filename);
    void setIconTexture(const std::string& filename);
    void setGenderTexture(const std::string& filename);
    void setNameBall(int itemId);
    void showStaticSquare(const Color& color);
    void hideStaticSquare() { m_showStaticSquare = false; }
    void addTimedSquare(uint8_t colorIndex);
    void jump(int height, int duration);

    const std::string& getName() const { return m_name; }
    uint8_t getHealthPercent() const { return m_healthPercent; }
    Qvc::Direction getDirection() const { return m_direction; }
    const Outfit& getOutfit() const { return m_outfit; }
    const Light& getLight() const { return m_light; }
    uint16_t getSpeed() const { return static_cast<uint16_t>(m_speed); }
    double getBaseSpeed() const { return m_baseSpeed; }
    uint8_t getSkull() const { return m_skull; }
    uint8_t getShield() const { return m_shield; }
    uint8_t getEmblem() const { return m_emblem; }
    uint8_t getType() const { return m_type; }
    uint8_t getIcon() const { return m_icon; }
    const Color& getInformationColor() const { return m_informationColor; }
    const Color& getOutfitColor() const { return m_outfitColor; }
    const PointF& getJumpOffset() const { return m_jumpOffset; }
    const TexturePtr& getNameBallTexture() const { return m_nameBallTexture; }
    const CachedText& getNameText() const { return m_nameText; }
    const CachedText& getFirstNamePart() const { return m_firstNamePart; }
    const CachedText& getSecondNamePart() const { return m_secondNamePart; }
    bool isShowingShieldTexture() const { return m_showShieldTexture; }
    bool isShowingTimedSquare() const { return m_showTimedSquare; }
    bool isShowingStaticSquare() const { return m_showStaticSquare; }
    const Color& getTimedSquareColor() const { return m_timedSquareColor; }
    const Color& getStaticSquareColor() const { return m_staticSquareColor; }
    bool isPassable() const { return m_passable; }

    bool isInvisible() const { return m_outfit.getCategory() == ThingCategoryEffect && m_outfit.getAuxId() == 13; }
    bool canBeSeen() { return !isInvisible() || isPlayer(); }
    bool isDead() const { return m_healthPercent == 0; }
    bool isRemoved() const { return m_removed; }
    bool isWalking() const { return m_walking; }
    const Point& getWalkOffset() const { return m_walkOffset; }
    int getWalkAnimationPhase() const { return m_walkAnimationPhase; }
    const TilePtr& getWalkingTile() const { return m_walkingTile; }
    Qvc::Direction getLastStepDirection() const { return m_lastStepDirection; }
    const Position& getLastStepFromPosition() const { return m_lastStepFromPosition; }
    const Position& getLastStepToPosition() const { return m_lastStepToPosition; }

    // Sends the queued creature-type requests as one extended opcode; run by the dispatcher.
    static void sendTypeRequests();
    // Ends every step that holds its walking tile (the two hold each other), for a map dropping its tiles:
    // a creature the map was told to forget may still be stepping over a tile the map no longer has.
    static void stopHeldSteps();
    // Drops the cropped name-ball textures; the client does it before the graphics device goes.
    static void clearNameBalls();

protected:
    // The null type outside the creature list, as for the look type.
    ThingType* rawGetMountType();
    // The type of an item or effect outfit.
    ThingType* rawGetAuxType();
    void updateNameParts();
    // The step time with the factor of the last step's diagonal, when it was one.
    int withDiagonalFactor(int plainDuration) const;
    // The map's tile on the square a step time is read from: asked at every update, looked up again only
    // once the square or the map's tiles change.
    const Tile* stepTile(const Position& pos);
    void updateOutfitColor(const Color& start, const Color& final, const Color& delta, int duration);
    void updateShield();
    void updateJump();

    uint32_t m_id = 0;
    std::string m_name;
    uint8_t m_healthPercent = 100;
    Qvc::Direction m_direction = Qvc::South;
    Outfit m_outfit;
    Light m_light;
    int m_speed = 200;
    // Unset until the first report, so that the first one is a change.
    double m_baseSpeed = -1;
    uint8_t m_skull = 0, m_shield = 0, m_emblem = 0;
    uint8_t m_type = 255;
    uint8_t m_icon = 0;
    TexturePtr m_skullTexture, m_shieldTexture, m_emblemTexture, m_typeTexture, m_iconTexture;
    TexturePtr m_nameBallTexture;
    TexturePtr m_genderTexture;
    CachedText m_firstNamePart, m_secondNamePart;
    bool m_showShieldTexture = true;
    bool m_shieldBlink = false;
    bool m_passable = false;
    Color m_timedSquareColor = Color::white, m_staticSquareColor = Color::white;
    bool m_showTimedSquare = false, m_showStaticSquare = false;
    bool m_removed = true;
    CachedText m_nameText;
    Color m_informationColor = Color::white;
    Color m_outfitColor = Color::white;
    ScheduledEventPtr m_outfitColorUpdateEvent;
    Timer m_outfitColorTimer;
    double m_speedFormula[3] = {-1, -1, -1};
    // The walking state; steps move these.
    int m_walkAnimationPhase = 0;
    int m_walkedPixels = 0;
    unsigned int m_footStep = 0;
    Timer m_walkTimer;
    Timer m_footTimer;
    TilePtr m_walkingTile;
    // The creatures holding a walking tile, linked through themselves.
    Creature* m_prevHeldStep = nullptr;
    Creature* m_nextHeldStep = nullptr;
    static Creature* s_heldSteps;
    // The map's tiles stamp under which the walking tile was the map's on its square.
    uint64_t m_walkingTileStamp = 0;
    const Tile* m_stepTile = nullptr;
    Position m_stepTilePosition;
    uint64_t m_stepTileStamp = 0;
    // The step time without the diagonal's factor that the last walk update read; -1 when none did.
    int m_updateStepDuration = -1;
    bool m_walking = false;
    bool m_allowAppearWalk = false;
    bool m_footStepDrawn = false;
    ScheduledEventPtr m_walkUpdateEvent;
    ScheduledEventPtr m_walkFinishAnimEvent;
    EventPtr m_disappearEvent;
    Point m_walkOffset;
    Qvc::Direction m_walkTurnDirection = Qvc::InvalidDirection;
    Qvc::Direction m_lastStepDirection = Qvc::InvalidDirection;
    Position m_lastStepFromPosition;
    Position m_lastStepToPosition;
    Position m_oldPosition;
    float m_jumpHeight = 0, m_jumpDuration = 0;
    PointF m_jumpOffset;
    Timer m_jumpTimer;
};
