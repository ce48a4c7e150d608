// The map view's geometry, camera, visible floors and the visible tiles in drawing order.
#include "world/mapview.h"

#include <algorithm>
#include <cstdlib>

#include "core/logger.h"
#include "graphics/framebuffer.h"
#include "graphics/framebufferpool.h"
#include "graphics/graphics.h"
#include "graphics/paintershaderprogram.h"
#include "world/creature.h"
#include "world/map.h"
#include "world/shadermanager.h"

namespace {

constexpr int MaxFloor = 15;
// The deepest floor seen from above ground. A camera on floor 8 or deeper counts as underground
// and gets its own range of floors.
constexpr int SeaFloor = 7;

int clampFloor(int z)
{
    return std::clamp(z, 0, MaxFloor);
}

// One floor up and one square towards the back: where a roof that covers the square stands.
bool coveredUp(Position& pos)
{
    // On failure pos is left as it was; the largest coordinate and floor 0 have no square to step
    // to.
    if(pos.x >= 65535 || pos.y >= 65535 || pos.z <= 0 || pos.z > MaxFloor)
        return false;
    ++pos.x, ++pos.y, --pos.z;
    return true;
}

// Climbs one floor on the same x and y, and leaves pos alone when there is none above.
bool straightUp(Position& pos)
{
    if(pos.z <= 0 || pos.z > MaxFloor)
        return false;
    --pos.z;
    return true;
}

} // namespace

// The order matters: setVisibleDimension ends in updateGeometry, which reads m_optimizedSize and
// resizes m_frameBuffer, so both must be set before it.
MapView::MapView()
{
    const AwareRange& range = g_map.getAwareRange();
    m_optimizedSize = Size(range.width() * 32, range.height() * 32);
    m_frameBuffer = g_framebuffers.createFrameBuffer();
    setVisibleDimension(Size(15, 11));
    m_shader = g_shaders.getDefaultMapShader();
}

MapView::~MapView() = default;

// Odd sides leave a middle square for the camera: 15 by 11 shows 7 squares to its left and right
// and 5 above and below. A refused size keeps the old geometry.
void MapView::setVisibleDimension(const Size& visibleDimension)
{
    if(visibleDimension == m_visibleDimension)
        return;
    // Written as "not 1" and not as "is 0", so that negative odd sides, whose remainder is -1, are
    // refused here as well.
    if(visibleDimension.width() % 2 != 1 || visibleDimension.height() % 2 != 1) {
        QV_TRACE_ERROR("visible dimension must be odd");
        return;
    }
    if(visibleDimension.width() < 3 || visibleDimension.height() < 3) {
        QV_TRACE_ERROR("reach max zoom in");
        return;
    }
    updateGeometry(visibleDimension, m_optimizedSize);
}

// Works out everything in locals and assigns the members only after the last check, so a refusal
// leaves the view as it was.
void MapView::updateGeometry(const Size& visibleDimension, const Size& optimizedSize)
{
    const int maxTextureSize = g_graphics.getMaxTextureSize();
    // Refused before any arithmetic: a side near the int limit would overflow the draw area.
    if(visibleDimension.width() > maxTextureSize || visibleDimension.height() > maxTextureSize) {
        QV_TRACE_ERROR("reached max zoom out");
        return;
    }
    // The area drawn is larger than the one shown, so the source rectangle can shift while a
    // creature walks or the camera is dragged.
    const Size drawDimension = visibleDimension + Size(3, 3);
    int tileSize = 0;
    // Doubles the tile size until the visible area exceeds the optimized size on both axes, or the
    // buffer would outgrow a texture. For 15 by 11 squares and an optimized size of 200 by 150, 8
    // gives 120 by 88 and goes on, 16 gives 240 by 176 and stops.
    for(int candidate = 1; candidate <= 32; candidate *= 2) {
        const Size bufferSize = drawDimension * candidate;
        if(bufferSize.width() > maxTextureSize || bufferSize.height() > maxTextureSize)
            break;
        tileSize = candidate;
        if(optimizedSize.width() < visibleDimension.width() * candidate &&
           optimizedSize.height() < visibleDimension.height() * candidate)
            break;
    }
    // Not even one pixel per square fits into a texture.
    if(tileSize == 0) {
        QV_TRACE_ERROR("reached max zoom out");
        return;
    }

    ViewMode viewMode = m_viewMode;
    // Picks the mode from tile size and area: 15 by 11 squares at 32 pixels are 165 squares, so
    // ViewClose. It also overwrites m_multifloor, so a value from setMultifloor lasts only until
    // the next geometry update while this is on.
    if(m_autoViewMode) {
        const int area = visibleDimension.width() * visibleDimension.height();
        if(tileSize >= 32 && area <= 1024)
            viewMode = ViewClose;
        else if(tileSize >= 16 && area <= 4096)
            viewMode = ViewMedium;
        else if(tileSize >= 8 && area <= 16384)
            viewMode = ViewDistant;
        else
            viewMode = ViewOverview;
        m_multifloor = viewMode < ViewDistant;
    }

    m_viewMode = viewMode;
    m_visibleDimension = visibleDimension;
    // The camera's cell in the draw area: 18 by 14 squares give column 8, row 6.
    m_virtualCenterOffset = Point(drawDimension.width() / 2 - 1, drawDimension.height() / 2 - 1);
    m_visibleCenterOffset = m_virtualCenterOffset;
    m_drawDimension = drawDimension;
    m_tileSize = tileSize;
    m_optimizedSize = optimizedSize;
    m_frameBuffer->resize(drawDimension * tileSize);
    requestRebuild();
}

// Switching on picks the mode at once; switching off keeps the current mode until setViewMode
// changes it.
bool MapView::setAutoViewMode(bool enable)
{
    m_autoViewMode = enable;
    if(enable)
        updateGeometry(m_visibleDimension, m_optimizedSize);
    return enable;
}

// With the automatic mode on, the next geometry update replaces this choice.
void MapView::setViewMode(ViewMode viewMode)
{
    m_viewMode = viewMode;
    requestRebuild();
}

// A null creature is allowed: isFollowingCreature is then false and the stored camera position
// counts.
void MapView::followCreature(const CreaturePtr& creature)
{
    m_follow = true;
    m_followedCreature = creature;
    requestRebuild();
}

// Drops only the follow flag; the creature is still returned by getFollowingCreature.
void MapView::setCameraPosition(const Position& pos)
{
    m_follow = false;
    m_cameraPosition = pos;
    requestRebuild();
}

Position MapView::getCameraPosition()
{
    if(isFollowingCreature())
        return m_followedCreature->getPosition();
    return m_cameraPosition;
}

// The floor is clamped where it is used, not here. A value of -1 is the same as unlocking.
void MapView::lockVisibleFloor(int floor)
{
    m_lockedFloor = floor;
    requestRebuild();
}

void MapView::unlockVisibleFloor()
{
    m_lockedFloor = -1;
    requestRebuild();
}

// Whole squares go to the stored camera position and the rest stays as a pixel offset: 20 kept
// plus 50 moved is 70, so 2 squares and 6 pixels. Division and remainder both round towards zero,
// so -40 gives -1 square and -8 pixels. While a creature is followed, neither value shows.
void MapView::movePixels(int x, int y)
{
    m_moveOffset += Point(x, y);
    const int tilesX = m_moveOffset.x / 32, tilesY = m_moveOffset.y / 32;
    if(tilesX != 0) {
        m_cameraPosition.x += tilesX;
        m_moveOffset.x %= 32;
    }
    if(tilesY != 0) {
        m_cameraPosition.y += tilesY;
        m_moveOffset.y %= 32;
    }
    if(tilesX != 0 || tilesY != 0)
        requestRebuild();
}

void MapView::setMultifloor(bool enable)
{
    m_multifloor = enable;
    requestRebuild();
}

void MapView::setAnimated(bool animated)
{
    m_animated = animated;
    requestRebuild();
}

void MapView::setDrawFlags(int drawFlags)
{
    m_drawFlags = drawFlags;
    requestRebuild();
}

// A locked floor wins over everything, then a single-floor view takes the camera's own floor.
// Otherwise the first floor starts as high as the camera's depth allows and is pushed down by
// whatever roofs the squares around it.
int MapView::computeFirstVisibleFloor()
{
    if(m_lockedFloor != -1)
        return clampFloor(m_lockedFloor);
    const Position camera = getCameraPosition();
    if(!camera.isValid())
        return SeaFloor;
    if(!m_multifloor)
        return camera.z;

    int firstFloor = 0;
    // Underground the view does not rise above floor 8, so the surface stays hidden.
    if(camera.z > SeaFloor)
        firstFloor = std::max(camera.z - Map::AwareUndergroundFloorRange, SeaFloor + 1);

    // firstFloor can only grow in here, so both loops end once it reaches the camera's floor.
    for(int ix = -1; ix <= 1 && firstFloor < camera.z; ++ix) {
        for(int iy = -1; iy <= 1 && firstFloor < camera.z; ++iy) {
            const Position pos(camera.x + ix, camera.y + iy, camera.z);
            const bool lookPossible = g_map.isLookPossible(pos);
            // The square itself and its four sides; the corners are seen past.
            if(!((ix == 0 && iy == 0) || (std::abs(ix) != std::abs(iy) && lookPossible)))
                continue;
            // Two climbs run side by side, one straight up and one along the squares that cover
            // this one on screen. From (100, 100, 7) the first step looks at (100, 100, 6) and
            // (101, 101, 6). A tile on floor 5 that hides what is above makes 6 the first floor.
            Position upper = pos, covered = pos;
            // Both positions step together and stay on the same floor. When either cannot step,
            // the climb ends for both.
            while(coveredUp(covered) && straightUp(upper) && upper.z >= firstFloor) {
                if(const TilePtr& tile = g_map.getTile(upper); tile && tile->hidesUpperFloors(!lookPossible)) {
                    firstFloor = upper.z + 1;
                    break;
                }
                if(const TilePtr& tile = g_map.getTile(covered); tile && tile->hidesUpperFloors(lookPossible)) {
                    firstFloor = covered.z + 1;
                    break;
                }
            }
        }
    }
    return clampFloor(firstFloor);
}

// Above ground the view reaches down to floor 7, underground a fixed range below the camera. A
// locked floor deeper than that extends it.
int MapView::computeLastVisibleFloor()
{
    if(!m_multifloor)
        return computeFirstVisibleFloor();
    const Position camera = getCameraPosition();
    int z = SeaFloor;
    if(camera.isValid() && camera.z > SeaFloor)
        z = camera.z + Map::AwareUndergroundFloorRange;
    if(m_lockedFloor >= 0)
        z = std::max(m_lockedFloor, z);
    return clampFloor(z);
}

// A start of 0 makes a full pass; a larger one continues an overview pass at that spiral cell,
// keeping floors and creatures. The tile list holds just the tiles of the current pass.
void MapView::rebuildVisibleTiles(int start)
{
    // Done before the camera is checked, so a view without a camera ends up with empty lists and
    // no pending request.
    if(start == 0) {
        m_firstVisibleFloor = computeFirstVisibleFloor();
        // Keeps at least one floor in the range when the two calculations cross.
        m_lastVisibleFloor = std::max(computeLastVisibleFloor(), m_firstVisibleFloor);
        m_visibleCreatures.clear();
        m_visibleTiles.clear();
        m_mustDrawTiles = true;
        m_mustClearFrameBuffer = true;
        m_rebuildRequested = false;
        m_updatePosition = 0;
    } else {
        // The tiles of the earlier passes are in the frame buffer and must stay there.
        m_mustClearFrameBuffer = false;
    }

    const Position camera = getCameraPosition();
    if(!camera.isValid())
        return;

    m_mustDrawTiles = true;
    m_updatePosition = 0;
    m_visibleTiles.clear();

    const int width = m_drawDimension.width(), height = m_drawDimension.height();
    bool stop = false;
    // Deepest floor first, so higher floors are painted over lower ones; drawTiles relies on this
    // order.
    for(int z = m_lastVisibleFloor; !stop && z >= m_firstVisibleFloor; --z) {
        // Each floor up is drawn one square up and to the left, so the cell must look one square
        // further along both axes. With the camera at (100, 100, 7), its own cell on floor 5 holds
        // (102, 102, 5).
        const int lift = camera.z - z;
        auto cellPosition = [&](int ix, int iy) {
            Position pos(camera.x + ix - m_virtualCenterOffset.x, camera.y + iy - m_virtualCenterOffset.y, camera.z);
            const int x = pos.x + lift, y = pos.y + lift, floor = pos.z - lift;
            if(x >= 0 && x <= 65535 && y >= 0 && y <= 65535 && floor >= 0 && floor <= MaxFloor)
                pos = Position(x, y, int16_t(floor));
            return pos;
        };

        // Walks diagonals from the top left corner, each from its lower left end to its upper
        // right, so a tile comes after its neighbours above and to the left. An area of 18 by 14
        // has 31 diagonals.
        if(m_viewMode <= ViewDistant) {
            const int diagonals = width + height - 1;
            for(int diagonal = 0; diagonal < diagonals; ++diagonal) {
                // From the height on, each diagonal starts one row below the area, as the order was made.
                const int advance = std::max(diagonal - height, 0);
                for(int iy = diagonal - advance, ix = advance; iy >= 0 && ix < width; --iy, ++ix) {
                    if(m_updatePosition < start) {
                        ++m_updatePosition;
                        continue;
                    }
                    const Position pos = cellPosition(ix, iy);
                    const TilePtr& tile = g_map.getTile(pos);
                    if(!tile) {
                        ++m_updatePosition;
                        continue;
                    }
                    if(!tile->hasAnythingToDraw() || g_map.isCompletelyCovered(pos, m_firstVisibleFloor))
                        continue;
                    m_visibleTiles.push_back(tile);
                    ++m_updatePosition;
                }
            }
        } else {
            // Built on a full pass and kept while the pass is unfinished, since m_updatePosition
            // is an index into it.
            if(start == 0 && m_spiral.empty()) {
                m_spiral.reserve(size_t(width) * height);
                const int cx = width / 2 - 1, cy = height / 2 - 1;
                // Cells outside the area are dropped, so the rings can run past the shorter side
                // until the longer one is filled.
                auto add = [&](int x, int y) {
                    if(x >= 0 && x < width && y >= 0 && y < height)
                        m_spiral.emplace_back(x, y);
                };
                add(cx, cy);
                for(int k = 1; int(m_spiral.size()) < width * height; ++k) {
                    // Ring k has four runs of 2k cells: top, right, bottom, left. Each run leaves
                    // one corner to another, so no cell is added twice; ring 1 has 8 cells.
                    const int tx = cx - k, ty = cy - k, q = 2 * k;
                    for(int x = tx; x <= tx + q - 1; ++x)
                        add(x, ty);
                    for(int y = ty; y <= ty + q - 1; ++y)
                        add(tx + q, y);
                    for(int x = tx + 1; x <= tx + q; ++x)
                        add(x, ty + q);
                    for(int y = ty + 1; y <= ty + q; ++y)
                        add(tx, y);
                }
            }
            // Each floor walks the spiral again from where the pass began.
            m_updatePosition = start;
            for(size_t i = size_t(start); i < m_spiral.size(); ++i) {
                if(m_visibleTiles.size() > size_t(MaxOverviewTiles)) {
                    stop = true;
                    break;
                }
                const Point& cell = m_spiral[i];
                const Position pos = cellPosition(cell.x, cell.y);
                if(const TilePtr& tile = g_map.getTile(pos); tile && tile->hasAnythingToDraw())
                    m_visibleTiles.push_back(tile);
                // Counts empty cells too, so that it stays equal to the index of the next cell to
                // look at.
                ++m_updatePosition;
            }
        }
    }

    // Zero tells draw that nothing is left to continue. Clearing the spiral lets the next full
    // pass build it for the geometry of that time.
    if(!stop) {
        m_updatePosition = 0;
        m_spiral.clear();
    }

    if(start == 0 && m_viewMode == ViewClose)
        m_visibleCreatures = g_map.getSpectatorsInSight(camera, false);
}
