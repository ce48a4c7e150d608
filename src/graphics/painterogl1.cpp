// The fixed-function painter: client arrays where allowed, immediate mode otherwise.
#include "graphics/painterogl1.h"

#include <GL/glew.h>

#include "graphics/graphics.h"
#include "graphics/texture.h"

namespace {

// Draws through the fixed-function pipeline, where colour and matrices go to GL as they change and
// not at draw time. The shape calls check their input, select or drop the texture, refill the
// shared coordinate buffer and end in drawCoordinates. That method switches texturing if needed
// and then picks buffer objects, client arrays or glBegin, depending on what g_graphics and the
// buffer offer. GL loads a matrix into its current mode, so the matrix updates go through
// updateGlMatrixMode, which tracks that mode. This helper widens a Matrix3 for them.
void loadMatrix(const Matrix3& m, bool textureMatrix)
{
    // A 3 x 3 matrix as the column-major 4 x 4 that GL loads; a texture matrix has no perspective row.
    const float z2 = textureMatrix ? 0.0f : m[2];
    const float z5 = textureMatrix ? 0.0f : m[5];
    // The third axis passes through unchanged, and the translation in m[6] and m[7] lands in
    // elements 12 and 13, where GL expects it.
    const float matrix[16] = {m[0], m[1], 0.0f, z2,   m[3], m[4], 0.0f, z5,
                              0.0f, 0.0f, 1.0f, 0.0f, m[6], m[7], 0.0f, m[8]};
    glLoadMatrixf(matrix);
}

} // namespace

PainterOGL1::PainterOGL1() : m_matrixMode(GL_PROJECTION)
{
    // The base part is complete by now, so these virtual calls reach the overrides of this class.
    resetState();
}

void PainterOGL1::bind()
{
    PainterOGL1::reapplyState();
    if(g_graphics.canUseClientArrays())
        glEnableClientState(GL_VERTEX_ARRAY);
}

void PainterOGL1::unbind()
{
    if(g_graphics.canUseClientArrays())
        glDisableClientState(GL_VERTEX_ARRAY);
}

void PainterOGL1::reapplyState()
{
    PainterOGL::reapplyState();
    updateGlColor();
    // Called directly because GL may be in another mode than m_matrixMode says; updateGlMatrixMode
    // would trust the record, skip the call and let a matrix land in the wrong place.
    glMatrixMode(m_matrixMode);
    updateGlTransformMatrix();
    updateGlProjectionMatrix();
    updateGlTextureMatrix();
    updateGlTextureState();
}

void PainterOGL1::drawCoordinates(CoordinateBuffer& coordinateBuffer, DrawMode drawMode)
{
    const int vertexCount = coordinateBuffer.getVertexCount();
    if(vertexCount == 0)
        return;

    // Both parts are needed: coordinates without a texture, or a texture without coordinates, give
    // a plain coloured draw.
    const bool textured = coordinateBuffer.getTextureCoordCount() > 0 && m_texture;
    // A texture without a GL name draws nothing, where going on would sample whatever was bound
    // before.
    if(textured && m_texture->getId() == 0)
        return;
    // Runs of draws of the same kind skip the GL switches.
    if(textured != m_textureEnabled) {
        m_textureEnabled = textured;
        updateGlTextureState();
    }

    if(g_graphics.isOpenGL11Only())
        updateGlClipRect();

    if(drawMode != Triangles && drawMode != TriangleStrip)
        return;

    if(g_graphics.canUseClientArrays()) {
        coordinateBuffer.updateHardwareBuffers();
        if(coordinateBuffer.isHardwareCached()) {
            if(textured) {
                // A pointer call remembers the buffer bound at that moment, with nullptr as offset
                // 0 in it. That is why each bind directly precedes its pointer call and the vertex
                // buffer can replace this one afterwards.
                coordinateBuffer.getHardwareTextureCoordBuffer()->bind();
                glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
            }
            coordinateBuffer.getHardwareVertexBuffer()->bind();
            glVertexPointer(2, GL_FLOAT, 0, nullptr);
            // With a buffer still bound, the next draw from client memory would have its addresses
            // read as offsets into that buffer.
            HardwareBuffer::unbind();
        } else {
            if(textured)
                glTexCoordPointer(2, GL_FLOAT, 0, coordinateBuffer.getTextureCoords());
            glVertexPointer(2, GL_FLOAT, 0, coordinateBuffer.getVertices());
        }
        glDrawArrays(drawMode, 0, vertexCount);
    } else {
        const float* vertices = coordinateBuffer.getVertices();
        const float* texCoords = coordinateBuffer.getTextureCoords();
        glBegin(drawMode);
        for(int i = 0; i < vertexCount; ++i) {
            // Has to come before glVertex2f, which emits the vertex with the texture coordinate
            // current at that time.
            if(textured)
                glTexCoord2f(texCoords[2 * i], texCoords[2 * i + 1]);
            glVertex2f(vertices[2 * i], vertices[2 * i + 1]);
        }
        glEnd();
    }
}

void PainterOGL1::fillCoordinates(CoordinateBuffer& coordinateBuffer)
{
    // Without a texture drawCoordinates ignores any texture coordinates the buffer carries.
    setTexture(static_cast<Texture*>(nullptr));
    drawCoordinates(coordinateBuffer, Triangles);
}

void PainterOGL1::drawTexturedCoordinates(CoordinateBuffer& coordinateBuffer, Texture* texture)
{
    // A null texture is let through and gives a plain coloured draw, unlike in the rectangle calls
    // below, which return on null.
    if(texture && texture->getId() == 0)
        return;
    setTexture(texture);
    drawCoordinates(coordinateBuffer, Triangles);
}

void PainterOGL1::drawTexturedRect(const Rect& dest, Texture* texture, const Rect& src)
{
    if(!dest.isValid() || !src.isValid() || !texture || texture->getId() == 0)
        return;
    setTexture(texture);
    m_coordsBuffer.clear();
    m_coordsBuffer.addQuad(dest, src);
    // The quad calls are drawn as a strip, whereas repeated and plain rectangles are drawn as
    // separate triangles; the mode has to match the vertex order each add method produces.
    drawCoordinates(m_coordsBuffer, TriangleStrip);
}

void PainterOGL1::drawFlippedTexturedRect(const Rect& dest, Texture* texture, const Rect& src)
{
    if(!dest.isValid() || !src.isValid() || !texture || texture->getId() == 0)
        return;
    setTexture(texture);
    m_coordsBuffer.clear();
    m_coordsBuffer.addUpsideDownQuad(dest, src);
    drawCoordinates(m_coordsBuffer, TriangleStrip);
}

void PainterOGL1::drawRepeatedTexturedRect(const Rect& dest, Texture* texture, const Rect& src)
{
    if(!dest.isValid() || !src.isValid() || !texture || texture->getId() == 0)
        return;
    setTexture(texture);
    m_coordsBuffer.clear();
    m_coordsBuffer.addRepeatedRects(dest, src);
    drawCoordinates(m_coordsBuffer, Triangles);
}

void PainterOGL1::fillRect(const Rect& dest)
{
    if(!dest.isValid())
        return;
    setTexture(static_cast<Texture*>(nullptr));
    m_coordsBuffer.clear();
    m_coordsBuffer.addRect(dest);
    drawCoordinates(m_coordsBuffer, Triangles);
}

void PainterOGL1::fillTriangle(const Point& a, const Point& b, const Point& c)
{
    // Two equal corners leave no area to fill.
    if(a == b || a == c || b == c)
        return;
    setTexture(static_cast<Texture*>(nullptr));
    m_coordsBuffer.clear();
    m_coordsBuffer.addVertex(float(a.x), float(a.y));
    m_coordsBuffer.addVertex(float(b.x), float(b.y));
    m_coordsBuffer.addVertex(float(c.x), float(c.y));
    drawCoordinates(m_coordsBuffer, Triangles);
}

void PainterOGL1::drawRectOutline(const Rect& rect, int innerLineWidth)
{
    if(!rect.isValid() || innerLineWidth == 0)
        return;
    setTexture(static_cast<Texture*>(nullptr));
    m_coordsBuffer.clear();
    m_coordsBuffer.addRectOutline(rect, innerLineWidth);
    drawCoordinates(m_coordsBuffer, Triangles);
}

void PainterOGL1::setColor(const Color& color)
{
    if(color.rgba() == m_color.rgba())
        return;
    m_color = color;
    updateGlColor();
}

void PainterOGL1::setOpacity(float opacity)
{
    if(m_opacity == opacity)
        return;
    m_opacity = opacity;
    updateGlColor();
}

void PainterOGL1::updateGlColor()
{
    // Opacity is folded into the alpha: colour alpha 0.5 at opacity 0.5 sends 0.25. That is why
    // both setters end here, and why a change made while not current waits for reapplyState.
    if(isCurrent())
        glColor4f(m_color.r(), m_color.g(), m_color.b(), m_color.a() * m_opacity);
}

void PainterOGL1::updateGlMatrixMode(unsigned int mode)
{
    // Valid only as long as mode changes go through here or, as in reapplyState, resend
    // m_matrixMode itself.
    if(m_matrixMode == mode)
        return;
    m_matrixMode = mode;
    glMatrixMode(mode);
}

void PainterOGL1::setTransformMatrix(const Matrix3& matrix)
{
    m_transformMatrix = matrix;
    if(isCurrent())
        updateGlTransformMatrix();
}

void PainterOGL1::updateGlTransformMatrix()
{
    updateGlMatrixMode(GL_MODELVIEW);
    loadMatrix(m_transformMatrix, false);
}

void PainterOGL1::setProjectionMatrix(const Matrix3& matrix)
{
    m_projectionMatrix = matrix;
    if(isCurrent())
        updateGlProjectionMatrix();
}

void PainterOGL1::updateGlProjectionMatrix()
{
    updateGlMatrixMode(GL_PROJECTION);
    loadMatrix(m_projectionMatrix, false);
}

void PainterOGL1::setTextureMatrix(const Matrix3& matrix)
{
    if(m_textureMatrix == matrix)
        return;
    m_textureMatrix = matrix;
    if(isCurrent())
        updateGlTextureMatrix();
}

void PainterOGL1::updateGlTextureMatrix()
{
    updateGlMatrixMode(GL_TEXTURE);
    loadMatrix(m_textureMatrix, true);
}

// The coordinate array is switched together with texturing; left enabled for a plain draw, it
// would make glDrawArrays read through the pointer of an earlier one.
void PainterOGL1::updateGlTextureState()
{
    if(m_textureEnabled) {
        glEnable(GL_TEXTURE_2D);
        if(g_graphics.canUseClientArrays())
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        glDisable(GL_TEXTURE_2D);
        if(g_graphics.canUseClientArrays())
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}
