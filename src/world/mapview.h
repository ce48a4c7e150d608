// A camera onto the map: its geometry, its visible floors and tiles, and the pass that draws them.
#pragma once

#include <vector>

#include "core/timer.h"
#include "graphics/declarations.h"
#include "lua/luaobject.h"
#include "stdext/rect.h"
#include "world/declarations.h"
#include "world/lightview.h"
#include "world/position.h"

// Most setters only store a value and ask for a rebuild; the next draw collects the visible tiles
// and paints them into the frame buffer, then copies a part of it to the screen. A draw with
// nothing new and no animation just copies the buffer again.
class MapView : public LuaObject {
public:
    // The order has meaning: modes are compared with < and <=, from the nearest view to the
    // farthest.
    enum ViewMode : int {
        ViewClose = 0,
        ViewMedium = 1,
        ViewDistant = 2,
        ViewOverview = 3
    };

    // One overview pass collects at most this many tiles; the next draw goes on.
    static constexpr int MaxOverviewTiles = 7168;

    MapView();
    ~MapView() override;

    // Has side effects on the view: it carries out pending rebuilds, continues an overview pass
    // and moves a shader fade along.
    void draw(const Rect& rect);

    void setVisibleDimension(const Size& visibleDimension);
    // Goes straight to updateGeometry, since setVisibleDimension would return early for an
    // unchanged dimension.
    void fitToSize(const Size& size) { updateGeometry(m_visibleDimension, size); }
    bool setAutoViewMode(bool enable);
    void setViewMode(ViewMode viewMode);
    void followCreature(const CreaturePtr& creature);
    void setCameraPosition(const Position& pos);
    Position getCameraPosition();
    void lockVisibleFloor(int floor);
    void unlockVisibleFloor();
    void movePixels(int x, int y);
    // The position is ignored: any changed tile, seen or not, causes a full rebuild.
    void onTileChanged(const Position&) { requestRebuild(); }

    void setMultifloor(bool enable);
    void setAnimated(bool animated);
    void setDrawFlags(int drawFlags);
    void setDrawTexts(bool enable) { m_drawTexts = enable; }
    void setDrawNames(bool enable) { m_drawNames = enable; }
    void setDrawHealthBars(bool enable) { m_drawHealthBars = enable; }
    void setDrawManaBar(bool enable) { m_drawManaBar = enable; }
    void setDrawLights(bool enable);
    void setAddLightMethod(bool add);
    void setMinimumAmbientLight(float intensity) { m_minimumAmbientLight = intensity; }
    void setShader(const PainterShaderProgramPtr& shader, float fadein, float fadeout);

    bool isMultifloor() const { return m_multifloor; }
    bool isAnimating() const { return m_animated; }
    bool isAutoViewModeEnabled() const { return m_autoViewMode; }
    bool isDrawingTexts() const { return m_drawTexts; }
    bool isDrawingNames() const { return m_drawNames; }
    bool isDrawingHealthBars() const { return m_drawHealthBars; }
    bool isDrawingLights() const { return m_drawLights; }
    bool isDrawingManaBar() const { return m_drawManaBar; }
    // Both parts are needed: m_follow starts true without a creature, and setCameraPosition clears
    // the flag but keeps the creature.
    bool isFollowingCreature() const { return m_followedCreature && m_follow; }
    int getDrawFlags() const { return m_drawFlags; }
    ViewMode getViewMode() const { return m_viewMode; }
    float getMinimumAmbientLight() const { return m_minimumAmbientLight; }
    const Size& getVisibleDimension() const { return m_visibleDimension; }
    const Size& getDrawDimension() const { return m_drawDimension; }
    const Size& getOptimizedSize() const { return m_optimizedSize; }
    const Point& getVirtualCenterOffset() const { return m_virtualCenterOffset; }
    const Point& getMoveOffset() const { return m_moveOffset; }
    int getTileSize() const { return m_tileSize; }
    int getLockedFloor() const { return m_lockedFloor; }
    int getFirstVisibleFloor() const { return m_firstVisibleFloor; }
    int getLastVisibleFloor() const { return m_lastVisibleFloor; }
    // The spiral cell at which an unfinished overview pass goes on, or 0 when there is none.
    int getUpdatePosition() const { return m_updatePosition; }
    const CreaturePtr& getFollowingCreature() const { return m_followedCreature; }
    const PainterShaderProgramPtr& getShader() const { return m_shader; }
    const LightViewPtr& getLightView() const { return m_lightView; }
    const FrameBufferPtr& getFrameBuffer() const { return m_frameBuffer; }
    const std::vector<TilePtr>& getVisibleTiles() const { return m_visibleTiles; }
    const std::vector<CreaturePtr>& getVisibleCreatures() const { return m_visibleCreatures; }

    int computeFirstVisibleFloor();
    int computeLastVisibleFloor();
    void rebuildVisibleTiles(int start);
    // Gives a default Position when the point has no square: no valid camera, an empty size, or a
    // result off the map.
    Position pointToPosition(const Point& point, const Size& size);
    Rect frameBufferSource(const Size& destSize);
    // Gives the tile's corner in buffer pixels. With the camera at (100, 100, 7), the centre
    // offset (8, 6) and 32 pixels a tile, (101, 100, 7) lands at (288, 192). One floor up, (101,
    // 101, 6) loses its extra square to the lift and lands on the camera's cell at (256, 192).
    Point tileToFrameBufferPoint(const Position& position, const Position& camera) const
    {
        const int lift = camera.z - position.z;
        return Point((m_virtualCenterOffset.x + (position.x - camera.x) - lift) * m_tileSize,
                     (m_virtualCenterOffset.y + (position.y - camera.y) - lift) * m_tileSize);
    }

private:
    void updateGeometry(const Size& visibleDimension, const Size& optimizedSize);
    // Only sets a flag, so many changes between two draws cost one rebuild.
    void requestRebuild() { m_rebuildRequested = true; }
    void drawTiles(float scaleFactor, int drawFlags, const Position& cameraPosition);
    // Not a plain getter: when the fade-out has run its time, this call puts the next shader in
    // place.
    float fadeOpacity();
    // The ambient light of this frame: the map's or the darkness below ground, at least the minimum.
    Light ambientLight(const Position& cameraPosition) const;

    // -1 means no lock.
    int m_lockedFloor = -1;
    int m_firstVisibleFloor = 7;
    int m_lastVisibleFloor = 7;
    // Pixels per square in the frame buffer, a power of two from 1 to 32; 0 until the first
    // geometry is accepted.
    int m_tileSize = 0;
    int m_updatePosition = 0;
    Size m_drawDimension;
    Size m_visibleDimension;
    // The pixel size that the tile size is chosen for.
    Size m_optimizedSize;
    Point m_virtualCenterOffset;
    Point m_visibleCenterOffset;
    // The part of a drag that is less than a whole square, in pixels of a 32 pixel tile.
    Point m_moveOffset;
    // Used only while no creature is followed.
    Position m_cameraPosition;
    bool m_rebuildRequested = true;
    bool m_mustDrawTiles = true;
    // False for a continued overview pass, which paints beside the tiles already in the buffer.
    bool m_mustClearFrameBuffer = true;
    bool m_multifloor = true;
    bool m_animated = true;
    bool m_autoViewMode = true;
    bool m_drawTexts = true;
    bool m_drawNames = true;
    bool m_drawHealthBars = true;
    // Changed together with m_lightView, which is created and dropped in setDrawLights.
    bool m_drawLights = false;
    bool m_drawManaBar = true;
    bool m_follow = true;
    // Grouped by floor, the deepest first; drawTiles walks it once with a single index.
    std::vector<TilePtr> m_visibleTiles;
    // Filled in ViewClose alone and empty in the other modes.
    std::vector<CreaturePtr> m_visibleCreatures;
    CreaturePtr m_followedCreature;
    FrameBufferPtr m_frameBuffer;
    PainterShaderProgramPtr m_shader;
    ViewMode m_viewMode = ViewClose;
    int m_drawFlags = 0;
    std::vector<Point> m_spiral;
    LightViewPtr m_lightView;
    float m_minimumAmbientLight = 0.0f;
    Timer m_fadeTimer;
    // Has meaning only while m_shaderSwitchDone is false. Null then means a fade to no shader.
    PainterShaderProgramPtr m_nextShader;
    // Both fade times are in seconds; zero skips that half of the fade.
    float m_fadeInTime = 0.0f;
    float m_fadeOutTime = 0.0f;
    bool m_shaderSwitchDone = true;
};
