// The map view's drawing pass: tiles into the frame buffer, the copy on screen, names and bars, lights, texts.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "graphics/framebuffer.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/paintershaderprogram.h"
#include "stdext/math.h"
#include "world/animatedtext.h"
#include "world/creature.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/missile.h"
#include "world/shadermanager.h"
#include "world/statictext.h"

// Each switch to on makes a new LightView, so the method set with setAddLightMethod does not carry
// over from the one before.
void MapView::setDrawLights(bool enable)
{
    if(enable == m_drawLights)
        return;
    if(enable)
        m_lightView = LightViewPtr(new LightView);
    else
        m_lightView = nullptr;
    m_drawLights = enable;
}

// Without lights the call has no effect and is not remembered, so it must come after
// setDrawLights(true).
void MapView::setAddLightMethod(bool add)
{
    if(m_lightView)
        m_lightView->setAddLight(add);
}

Light MapView::ambientLight(const Position& camera) const
{
    // Floors 0 to 7 take the map's light, deeper ones a fixed light that does not follow it.
    Light light = camera.z <= 7 ? g_map.getLight() : Light{0, 215};
    // Stored as given, used within 0..1: anything else would overflow the byte (NaN fails both tests).
    float minimum = m_minimumAmbientLight;
    if(!(minimum >= 0.0f))
        minimum = 0.0f;
    else if(minimum > 1.0f)
        minimum = 1.0f;
    // The minimum only raises the light: 0.5 becomes 127, which lifts an intensity of 100 and
    // leaves 200 alone.
    light.intensity = std::max<uint8_t>(light.intensity, uint8_t(minimum * 255));
    return light;
}

// Paints the current tile list into the frame buffer and gathers the light sources on the way. It
// expects the floors and the list from the same rebuild.
void MapView::drawTiles(float scaleFactor, int drawFlags, const Position& camera)
{
    LightView* lightView = m_drawLights ? m_lightView.get() : nullptr;
    m_frameBuffer->bind();
    // A continued overview pass skips this, or the cells painted by the passes before it would
    // turn black.
    if(m_mustClearFrameBuffer) {
        g_painter->setColor(Color::black);
        g_painter->fillRect(Rect(Point(0, 0), m_drawDimension * m_tileSize));
    }
    // Every pass adds its sources, so every pass starts from none, a continued one too.
    if(lightView) {
        lightView->reset();
        lightView->resize(m_frameBuffer->getSize());
        lightView->setGlobalLight(ambientLight(camera));
    }
    g_painter->setColor(Color::white);

    const bool animate = (drawFlags & Qvc::DrawAnimations) != 0;
    const size_t count = m_visibleTiles.size();
    // Declared outside the floor loop: the list is sorted by floor, so each floor goes on where
    // the one below stopped. A floor without tiles moves nothing and still gets its missiles.
    size_t i = 0;
    for(int z = m_lastVisibleFloor; z >= m_firstVisibleFloor; --z) {
        for(; i < count && m_visibleTiles[i]->getPosition().z == z; ++i) {
            Tile* tile = m_visibleTiles[i].get();
            const Position& pos = tile->getPosition();
            // A tile covered by a higher visible floor gets no light view, so its light does not
            // shine through the roof.
            tile->draw(tileToFrameBufferPoint(pos, camera), scaleFactor, drawFlags,
                       lightView && !g_map.isCovered(pos, m_firstVisibleFloor) ? lightView : nullptr);
        }
        // Missiles come after the tiles of their floor and before the next floor up, which can
        // then cover them.
        if(drawFlags & Qvc::DrawMissiles)
            for(const MissilePtr& missile : g_map.getFloorMissiles(z))
                missile->draw(tileToFrameBufferPoint(missile->getPosition(), camera), scaleFactor, animate, lightView);
    }

    m_frameBuffer->release();
    // Until the next rebuild, draw calls this again only when animations are on.
    m_mustDrawTiles = false;
}

// Runs the fade from one timer: down to zero over the fade-out time, then the switch, then up over
// the fade-in time. With a fade-out of 2 seconds, 500 milliseconds give 0.75.
float MapView::fadeOpacity()
{
    float opacity = 1.0f;
    if(!m_shaderSwitchDone && m_fadeOutTime > 0) {
        opacity = 1.0f - (m_fadeTimer.elapsedMillis() / 1000.0f) / m_fadeOutTime;
        if(opacity < 0.0f) {
            m_shader = m_nextShader;
            m_nextShader = nullptr;
            m_shaderSwitchDone = true;
            // The fade-in is measured by the same timer, so it must start again from zero at the
            // switch.
            m_fadeTimer.restart();
        }
    }
    if(m_shaderSwitchDone && m_shader && m_fadeInTime > 0)
        opacity = std::min(m_fadeTimer.elapsedMillis() / 1000.0f / m_fadeInTime, 1.0f);
    return opacity;
}

// Starts a fade-out when there is a shader to fade from and a time for it; otherwise the new
// shader takes over at once and only fades in. Null removes the shader.
void MapView::setShader(const PainterShaderProgramPtr& shader, float fadein, float fadeout)
{
    // Asking again for the shader in use or the one already on its way changes nothing, so
    // repeated calls do not restart the fade.
    if((m_shader == shader && m_shaderSwitchDone) || (m_nextShader == shader && !m_shaderSwitchDone))
        return;
    if(fadeout > 0.0f && m_shader) {
        m_nextShader = shader;
        m_shaderSwitchDone = false;
    } else {
        m_shader = shader;
        m_nextShader = nullptr;
        m_shaderSwitchDone = true;
    }
    m_fadeTimer.restart();
    m_fadeInTime = fadein;
    m_fadeOutTime = fadeout;
}

// Finds the part of the frame buffer to show: the visible area, shifted by the walk or drag, then
// cut to the shape of the target so that the picture is not stretched.
Rect MapView::frameBufferSource(const Size& destSize)
{
    const float scaleFactor = m_tileSize / 32.0f;
    // The margin before the visible area: 18 drawn and 15 shown squares leave 1 in front and 2
    // behind.
    Point offset = Point((m_drawDimension.width() - m_visibleDimension.width() - 1) / 2,
                         (m_drawDimension.height() - m_visibleDimension.height() - 1) / 2) *
                   m_tileSize;
    if(isFollowingCreature()) {
        // Walk and drag offsets count in 32 pixel tiles and must be scaled to the buffer's tile
        // size.
        const Point& walk = m_followedCreature->getWalkOffset();
        offset += Point(int(walk.x * scaleFactor), int(walk.y * scaleFactor));
    } else if(!m_moveOffset.isNull()) {
        offset += Point(int(m_moveOffset.x * scaleFactor), int(m_moveOffset.y * scaleFactor));
    }

    const Size visible = m_visibleDimension * m_tileSize;
    Size source = visible;
    // A target without width or height has no shape to match, and the division would fail, so the
    // whole visible area is kept.
    if(destSize.width() != 0 && destSize.height() != 0) {
        // Tries the full height first and falls back to the full width. For 480 by 352 visible and
        // a target of 800 by 400 the width would be 704, so it becomes 480 by 240.
        source.setWidth(visible.height() * destSize.width() / destSize.height());
        if(source.width() > visible.width()) {
            source.setWidth(visible.width());
            source.setHeight(visible.width() * destSize.height() / destSize.width());
        } else {
            source.setHeight(visible.height());
        }
    }
    // Centres the cut: 240 of 352 rows start 56 further down.
    offset += Point((visible.width() - source.width()) / 2, (visible.height() - source.height()) / 2);
    return Rect(offset, source);
}

// Goes back from a point in the drawn rectangle to a buffer pixel, then to a cell, then to a
// square on the camera's floor. The point is relative to that rectangle, not to the window.
Position MapView::pointToPosition(const Point& point, const Size& size)
{
    const Position camera = getCameraPosition();
    if(!camera.isValid() || size.width() <= 0 || size.height() <= 0)
        return Position();
    const Rect source = frameBufferSource(size);
    const float fx = float(int(float(source.width()) / size.width() * point.x) + source.left());
    const float fy = float(int(float(source.height()) / size.height() * point.y) + source.top());
    // Subtracts the camera's cell from the cell hit. In a 480 by 352 target with no shift, x 240
    // becomes buffer pixel 272, cell 8, and 8 + 2 + 8 - 18 is 0: the camera's own square.
    const int dx = m_visibleCenterOffset.x + 2 + int(fx / m_tileSize) - m_drawDimension.width();
    const int dy = m_visibleCenterOffset.y + 2 + int(fy / m_tileSize) - m_drawDimension.height();
    // Either axis off the map is no square: one wrapped to 65534 would sit beside the container marker.
    const int64_t x = int64_t(camera.x) + dx, y = int64_t(camera.y) + dy;
    if(x < 0 || x > 65534 || y < 0 || y > 65534)
        return Position();
    return Position(int32_t(x), int32_t(y), camera.z);
}

void MapView::draw(const Rect& rect)
{
    // A requested rebuild comes before an unfinished overview pass, which it replaces from the
    // start.
    if(m_rebuildRequested)
        rebuildVisibleTiles(0);
    else if(m_updatePosition > 0)
        rebuildVisibleTiles(m_updatePosition);

    const float scaleFactor = m_tileSize / 32.0f;
    const Position camera = getCameraPosition();

    int drawFlags = m_viewMode == ViewClose ? 255 : 31;
    // Forced animations run in every view mode, shown ones only in ViewClose.
    if(g_map.isForcingAnimations() || (g_map.isShowingAnimations() && m_viewMode == ViewClose))
        drawFlags |= Qvc::DrawAnimations;

    // Otherwise the buffer still holds the right picture and is only copied again.
    if(m_mustDrawTiles || (drawFlags & Qvc::DrawAnimations))
        drawTiles(scaleFactor, drawFlags, camera);

    // Must run before m_shader is used below, because it may replace it.
    const float opacity = fadeOpacity();
    const Rect source = frameBufferSource(rect.size());

    // A program that cannot link is left out: the map is drawn plain.
    if(m_shader && g_painter->hasShaders() && g_graphics.shouldUseShaders() && m_viewMode == ViewClose &&
       m_shader->bind()) {
        const Point center = source.center();
        const float bufferWidth = float(m_drawDimension.width() * m_tileSize);
        const float bufferHeight = float(m_drawDimension.height() * m_tileSize);
        // The centre as a fraction of the buffer, with y turned over because texture coordinates
        // in OpenGL grow upwards.
        m_shader->setUniformValue(ShaderManager::MAP_CENTER_COORD, center.x / bufferWidth,
                                  1.0f - center.y / bufferHeight);
        // Both axes are divided by the height, so one square is the same step in x and y.
        m_shader->setUniformValue(ShaderManager::MAP_GLOBAL_COORD,
                                  (camera.x - m_drawDimension.width() / 2) * m_tileSize / bufferHeight,
                                  (m_drawDimension.height() / 2 - camera.y) * m_tileSize / bufferHeight);
        m_shader->setUniformValue(ShaderManager::MAP_ZOOM, scaleFactor);
        g_painter->setShaderProgram(m_shader.get());
    }

    // Blending is off for the copy and opacity scales only alpha: the fade darkens the colour instead.
    g_painter->setColor(Color(opacity, opacity, opacity, 1.0f));
    g_painter->setOpacity(1.0f);
    glDisable(GL_BLEND);
    m_frameBuffer->draw(rect, source);
    // Puts program, colour and blending back, as the names, lights and texts below are drawn with
    // the same painter.
    g_painter->setShaderProgram(nullptr);
    g_painter->setOpacity(1.0f);
    g_painter->setColor(Color::white);
    glEnable(GL_BLEND);

    // Everything after this is placed relative to the camera.
    if(!camera.isValid())
        return;

    // Screen pixels per buffer pixel, used to place what is drawn straight on the screen.
    const float horizontal = float(rect.width()) / source.width();
    const float vertical = float(rect.height()) / source.height();

    if(m_viewMode == ViewClose) {
        int barFlags = 0;
        if(m_drawNames)
            barFlags |= Qvc::DrawNames;
        if(m_drawHealthBars)
            barFlags |= Qvc::DrawBars;
        if(m_drawManaBar)
            barFlags |= Qvc::DrawManaBar;
        // Drawn after the copy, so names and bars are placed by the zoom but not scaled by it.
        for(const CreaturePtr& creature : m_visibleCreatures) {
            if(!creature->canBeSeen())
                continue;
            // The jump offset is subtracted below, which moves the name up and left with the
            // raised creature.
            const PointF jump = creature->getJumpOffset() * scaleFactor;
            const Point offset = creature->getPictureOffset();
            const Point displacement = creature->getDisplacement();
            const Point tile = tileToFrameBufferPoint(creature->getPosition(), camera);
            const Point point(int((int((offset.x + 16 - displacement.x) * scaleFactor) - stdext::round(jump.x) +
                                   tile.x - source.left()) *
                                  horizontal) +
                                  rect.left(),
                              int((int((offset.y - displacement.y - 2) * scaleFactor) - stdext::round(jump.y) + tile.y -
                                   source.top()) *
                                  vertical) +
                                  rect.top());
            creature->drawNameAndBars(point, g_map.isCovered(creature->getPosition(), m_firstVisibleFloor), rect,
                                      barFlags);
        }
    }

    // Lies over the map, names and bars; the texts come later and are not darkened by it.
    if(m_drawLights && m_lightView)
        m_lightView->draw(rect, source);

    if(m_viewMode != ViewClose || !m_drawTexts)
        return;
    // From buffer to screen: pixel 256 with a source left of 32, a scale of 2 and a target left of
    // 10 gives (256 - 32) * 2 + 10 = 458.
    auto textPoint = [&](const Position& pos) {
        const Point p = tileToFrameBufferPoint(pos, camera);
        return Point(int((p.x - source.left()) * horizontal) + rect.left(),
                     int((p.y - source.top()) * vertical) + rect.top());
    };
    // A list of its own, so the loop stays valid and the texts stay alive if the map's list
    // changes while they are drawn.
    const std::vector<StaticTextPtr> staticTexts = g_map.getStaticTexts();
    for(const StaticTextPtr& text : staticTexts) {
        const Position& pos = text->getPosition();
        // Texts with a message mode show from any floor; those without one only on the camera's.
        if(pos.z == camera.z || text->getMessageMode() != Qvc::MessageNone)
            text->drawText(textPoint(pos), rect);
    }
    const std::vector<AnimatedTextPtr> animatedTexts = g_map.getAnimatedTexts();
    for(const AnimatedTextPtr& text : animatedTexts) {
        const Position& pos = text->getPosition();
        // Animated texts have no such exception and show on the camera's floor alone.
        if(pos.z == camera.z)
            text->drawText(textPoint(pos), rect);
    }
}
