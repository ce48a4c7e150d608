// The state both OpenGL painters share and how each setter reaches GL only when the value changes.
#include "graphics/painterogl.h"

#include <GL/glew.h>

#include <cmath>

#include "core/logger.h"
#include "graphics/graphics.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/texture.h"
#include "platform/platformwindow.h"

// Records the painter state in members and passes a change on to GL only while this painter is the
// current one; bind later replays the whole record. The clip, alpha and blending setters return
// early on an equal value, so their update functions run on real changes. Pushing copies the
// record into a slot, and popping feeds that slot back through the same setters. The constructor
// takes the window size through setResolution, which also derives the projection; the virtual
// matrix setters it reaches are still those of PainterOGL, which only store.
PainterOGL::PainterOGL()
{
    m_resolution = g_window.getSize();
    setResolution(m_resolution);
}

PainterOGL::~PainterOGL() = default;

void PainterOGL::bind()
{
    reapplyState();
}

// Goes through the setters instead of assigning members, so that GL follows if this painter is
// current and an engine's overrides take part.
void PainterOGL::resetState()
{
    setColor(Color::white);
    setOpacity(1.0f);
    setCompositionMode(CompositionNormal);
    setBlendEquation(BlendEquationAdd);
    setClipRect(Rect());
    setShaderProgram(nullptr);
    setTexture(static_cast<Texture*>(nullptr));
    setAlphaWriting(false);
    setTransformMatrix(Matrix3());
}

void PainterOGL::pushState()
{
    // With ten states saved, an eleventh push only raises m_refusedStates; the next pop lowers it
    // again, and the pop after that restores slot 9.
    if(m_savedStateCount >= kMaxSavedStates) {
        ++m_refusedStates;
        g_logger.error("painter state stack is full, at most %d states can be saved", kMaxSavedStates);
        return;
    }
    PainterState& state = m_olderStates[m_savedStateCount++];
    state.resolution = m_resolution;
    state.transformMatrix = m_transformMatrix;
    state.projectionMatrix = m_projectionMatrix;
    state.textureMatrix = m_textureMatrix;
    state.color = m_color;
    state.opacity = m_opacity;
    state.compositionMode = m_compositionMode;
    state.blendEquation = m_blendEquation;
    state.clipRect = m_clipRect;
    // A plain pointer: forgetTexture clears it here if the texture is deleted before the pop.
    state.texture = m_texture;
    state.shaderProgram = m_shaderProgram;
    state.alphaWriting = m_alphaWriting;
}

void PainterOGL::pushAndResetState()
{
    pushState();
    resetState();
}

void PainterOGL::popState()
{
    if(m_refusedStates > 0) {
        --m_refusedStates;
        return;
    }
    if(m_savedStateCount == 0) {
        g_logger.error("painter state stack is empty, there is no state to restore");
        return;
    }
    PainterState& state = m_olderStates[--m_savedStateCount];
    // Must precede setProjectionMatrix, because setResolution builds a projection of its own that
    // would overwrite a custom one restored earlier.
    setResolution(state.resolution);
    setTransformMatrix(state.transformMatrix);
    setProjectionMatrix(state.projectionMatrix);
    setTextureMatrix(state.textureMatrix);
    setColor(state.color);
    setOpacity(state.opacity);
    setCompositionMode(state.compositionMode);
    setBlendEquation(state.blendEquation);
    setClipRect(state.clipRect);
    setShaderProgram(state.shaderProgram.get());
    setTexture(state.texture);
    setAlphaWriting(state.alphaWriting);
    state.texture = nullptr;
    // An emptied slot would otherwise keep the program alive until a later push reused it.
    state.shaderProgram = nullptr;
}

void PainterOGL::clear(const Color& color)
{
    // GL applies the scissor box and the colour mask to a clear, so an active clip limits the
    // cleared area and alpha changes only while alpha writing is on.
    glClearColor(color.r(), color.g(), color.b(), color.a());
    glClear(GL_COLOR_BUFFER_BIT);
}

void PainterOGL::setTexture(Texture* texture)
{
    // The same texture may have moved to another GL name (animation frames) or matrix (turned upside down).
    if(m_texture == texture &&
       (!texture || (texture->getId() == m_glTextureId && texture->getTextureMatrix() == m_textureMatrix)))
        return;

    m_texture = texture;
    if(!texture)
        return; // GL keeps what it had bound, and so does the record of it.
    setTextureMatrix(texture->getTextureMatrix());
    updateGlTexture(texture->getId());
}

void PainterOGL::updateGlTexture(unsigned int glTextureId)
{
    // Name 0 has nothing to bind; skipping it keeps m_glTextureId equal to the last real name.
    if(glTextureId == 0 || glTextureId == m_glTextureId)
        return;
    m_glTextureId = glTextureId;
    // When another painter is current the name is only recorded, and reapplyState binds it later.
    if(isCurrent())
        glBindTexture(GL_TEXTURE_2D, glTextureId);
}

void PainterOGL::setClipRect(const Rect& clipRect)
{
    if(m_clipRect == clipRect)
        return;
    m_clipRect = clipRect;
    if(isCurrent())
        updateGlClipRect();
}

void PainterOGL::updateGlClipRect()
{
    if(m_clipRect.isValid()) {
        glEnable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom edge, so y is flipped: a resolution height of 600 and a
        // bottom() of 29 put the lower edge of the box at 570.
        glScissor(m_clipRect.left(), m_resolution.height() - m_clipRect.bottom() - 1, m_clipRect.width(),
                  m_clipRect.height());
    } else {
        glScissor(0, 0, m_resolution.width(), m_resolution.height());
        glDisable(GL_SCISSOR_TEST);
    }
}

void PainterOGL::setAlphaWriting(bool enable)
{
    if(m_alphaWriting == enable)
        return;
    m_alphaWriting = enable;
    if(isCurrent())
        updateGlAlphaWriting();
}

void PainterOGL::updateGlAlphaWriting()
{
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, m_alphaWriting ? GL_TRUE : GL_FALSE);
}

void PainterOGL::setBlendEquation(BlendEquation equation)
{
    if(m_blendEquation == equation)
        return;
    m_blendEquation = equation;
    if(isCurrent())
        updateGlBlendEquation();
}

void PainterOGL::updateGlBlendEquation()
{
    // The wish stays recorded, but GL keeps its own equation where the call is not available.
    if(!g_graphics.canUseBlendEquation())
        return;
    if(m_blendEquation == BlendEquationAdd)
        glBlendEquation(GL_FUNC_ADD);
    else if(m_blendEquation == BlendEquationMax)
        glBlendEquation(GL_MAX);
}

void PainterOGL::setCompositionMode(CompositionMode compositionMode)
{
    if(m_compositionMode == compositionMode)
        return;
    m_compositionMode = compositionMode;
    if(isCurrent())
        updateGlCompositionMode();
}

void PainterOGL::updateGlCompositionMode()
{
    switch(m_compositionMode) {
    case CompositionNormal:
        // Colour is mixed by source alpha while alpha is summed: source alpha 0.5 over 0.25 gives
        // 0.75. The plain function below weights alpha as well and gives 0.375.
        if(g_graphics.canUseBlendEquation())
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case CompositionMultiply:
        // The result is source * background + background * (1 - source alpha), so opaque grey 0.5
        // halves the background and transparent black leaves it unchanged.
        glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case CompositionAdd:
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    case CompositionReplace:
        glBlendFunc(GL_ONE, GL_ZERO);
        break;
    case CompositionDestinationAlpha:
        // The source shows where the target's alpha is low: at target alpha 1 nothing changes, at
        // 0 the source replaces the colour.
        glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
        break;
    case CompositionModulate:
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        break;
    case CompositionPremultiplied:
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
}

void PainterOGL::setResolution(const Size& resolution)
{
    m_resolution = resolution;
    const float w = float(resolution.width()), h = float(resolution.height());
    // Maps pixels to GL's -1 to 1 range with y growing downward: at 800 x 600, (0, 0) becomes (-1,
    // 1), (400, 300) becomes (0, 0) and (800, 600) becomes (1, -1).
    setProjectionMatrix(Matrix3(2.0f / w, 0.0f, 0.0f, 0.0f, -2.0f / h, 0.0f, -1.0f, 1.0f, 1.0f));
    if(isCurrent())
        updateGlViewport();
}

void PainterOGL::updateGlViewport()
{
    glViewport(0, 0, m_resolution.width(), m_resolution.height());
}

void PainterOGL::scale(float x, float y)
{
    // Points are row vectors, so a matrix multiplied on the right takes effect after the
    // transforms already set.
    setTransformMatrix(m_transformMatrix * Matrix3::scaling(x, y));
}

void PainterOGL::translate(float x, float y)
{
    setTransformMatrix(m_transformMatrix * Matrix3::translation(x, y));
}

void PainterOGL::rotate(float angle)
{
    const float c = float(std::cos(double(angle))), s = float(std::sin(double(angle)));
    // A quarter turn takes (1, 0) to (0, 1), which is clockwise on a screen whose y grows
    // downward.
    setTransformMatrix(m_transformMatrix * Matrix3(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f));
}

void PainterOGL::rotateAround(float x, float y, float angle)
{
    // The pivot goes to the origin, the turn happens there, and the last step moves it back;
    // swapping the two translations would turn around (-x, -y).
    translate(-x, -y);
    rotate(angle);
    translate(x, y);
}

void PainterOGL::pushTransformMatrix()
{
    // This stack is separate from the ten state slots, and popState does not unwind it.
    m_transformMatrixStack.push_back(m_transformMatrix);
}

void PainterOGL::popTransformMatrix()
{
    if(m_transformMatrixStack.empty()) {
        g_logger.error("painter transform stack is empty, there is no transform to restore");
        return;
    }
    // Has to run before pop_back, which destroys the element that back() refers to.
    setTransformMatrix(m_transformMatrixStack.back());
    m_transformMatrixStack.pop_back();
}

// Sends values without comparing them, since another painter may have changed GL while this one
// was not current.
void PainterOGL::reapplyState()
{
    updateGlViewport();
    updateGlCompositionMode();
    updateGlBlendEquation();
    updateGlClipRect();
    if(m_glTextureId)
        glBindTexture(GL_TEXTURE_2D, m_glTextureId);
    updateGlAlphaWriting();
}

void PainterOGL::forgetTexture(Texture* texture, unsigned int glName)
{
    if(m_texture == texture)
        m_texture = nullptr;
    for(PainterState& state : m_olderStates) {
        if(state.texture == texture)
            state.texture = nullptr;
    }
    // GL may give a deleted name to a new texture; with the old record left in place,
    // updateGlTexture would take it as bound and skip the bind.
    if(glName && m_glTextureId == glName)
        m_glTextureId = 0;
}
