// The shader painter: state reaches the program at draw time through its caching setters.
#include "graphics/painterogl2.h"

#include <GL/glew.h>

#include <string>

#include "graphics/paintershaderprogram.h"
#include "graphics/paintershadersources.h"
#include "graphics/texture.h"

namespace {

// The solid program's pixel is its colour uniform alone, the opacity already in its alpha. Mesa's llvmpipe
// (22.x, the software renderer of machines without a GPU driver) runs such small shaders on its linear
// rasteriser, which gets the product of two uniforms (colour alpha times opacity) wrong: the channels come
// out swizzled and blended onto the wrong ones, so backgrounds vanish or change colour. One uniform passed
// through, as textured pixels are, it draws right.
constexpr const char* solidColorFragmentSource = R"(
uniform lowp vec4 u_Color;
void main() {
    gl_FragColor = u_Color;
}
)";

} // namespace

// Builds the two programs used when the caller has set none: one samples a texture, the other
// paints a single colour. Both vertex shaders end in the same position function, so a shape lands
// on the same pixels with either.
PainterOGL2::PainterOGL2()
{
    resetState();

    m_drawTexturedProgram = new PainterShaderProgram;
    m_drawTexturedProgram->addShaderFromSourceCode(Shader::Vertex,
                                                   std::string(vertexMainWithTexCoordSource) + positionFunctionSource);
    m_drawTexturedProgram->addShaderFromSourceCode(Shader::Fragment,
                                                   std::string(fragmentMainSource) + textureColorFunctionSource);
    m_drawTexturedProgram->link();

    m_drawSolidColorProgram = new PainterShaderProgram;
    m_drawSolidColorProgram->addShaderFromSourceCode(Shader::Vertex,
                                                     std::string(vertexMainSource) + positionFunctionSource);
    m_drawSolidColorProgram->addShaderFromSourceCode(Shader::Fragment, solidColorFragmentSource);
    m_drawSolidColorProgram->link();

    ShaderProgram::release();
}

PainterOGL2::~PainterOGL2() = default;

// Both attribute arrays stay enabled while this painter is bound; drawCoordinates counts on that
// and restores it after a plain draw.
void PainterOGL2::bind()
{
    PainterOGL::bind();
    glEnableVertexAttribArray(PainterShaderProgram::VERTEX_ATTR);
    glEnableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
}

void PainterOGL2::unbind()
{
    glDisableVertexAttribArray(PainterShaderProgram::VERTEX_ATTR);
    glDisableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
    ShaderProgram::release();
}

// A program set by the caller takes precedence over the engine's own. The shape calls run this
// before drawCoordinates, which reads the choice from m_drawProgram.
void PainterOGL2::chooseProgram(const PainterShaderProgramPtr& ownProgram)
{
    m_drawProgram = m_shaderProgram ? m_shaderProgram : ownProgram;
}

void PainterOGL2::drawCoordinates(CoordinateBuffer& coordinateBuffer, DrawMode drawMode)
{
    const int vertexCount = coordinateBuffer.getVertexCount();
    if(vertexCount == 0 || !m_drawProgram)
        return;

    // Texture coordinates alone are not enough, and neither is a texture alone; if one is missing
    // the draw counts as plain.
    const bool textured = coordinateBuffer.getTextureCoordCount() > 0 && m_texture;
    if(textured && m_texture->getId() == 0)
        return;

    // Without a texture the own textured program would sample whatever GL has bound: such a draw is a solid one.
    if(!textured && m_drawProgram == m_drawTexturedProgram)
        m_drawProgram = m_drawSolidColorProgram;
    // A program that cannot link draws nothing rather than drawing with whatever GL had.
    PainterShaderProgram& program = *m_drawProgram;
    if(!program.bind())
        return;
    // Uniform values go to the program in use, so these setters have to follow a successful bind.
    program.setTransformMatrix(m_transformMatrix);
    program.setProjectionMatrix(m_projectionMatrix);
    // A plain draw samples nothing, so the texture matrix and the extra textures are left as they
    // are.
    if(textured) {
        program.setTextureMatrix(m_textureMatrix);
        program.bindMultiTextures();
    }
    if(&program == m_drawSolidColorProgram.get()) {
        // Colour alpha 0.8 at opacity 0.5 reaches the shader as 0.4. Other programs, the caller's
        // included, get the two values separately and combine them in their own code.
        program.setColor(Color(m_color.r(), m_color.g(), m_color.b(), m_color.a() * m_opacity));
    } else {
        program.setOpacity(m_opacity);
        program.setColor(m_color);
    }
    program.setResolution(m_resolution);
    program.updateTime();

    coordinateBuffer.updateHardwareBuffers();
    // Asked once, after the update, and used for both arrays, so that texture coordinates and
    // vertices come from the same kind of source.
    const bool hardware = coordinateBuffer.isHardwareCached();

    if(!textured) {
        // An array left enabled would be read through the pointer of an earlier draw, whose data
        // may be shorter or already gone.
        glDisableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
    } else if(hardware) {
        // The pointer call below stores the buffer bound at that moment, so the vertex buffer can
        // be bound next without disturbing this attribute.
        coordinateBuffer.getHardwareTextureCoordBuffer()->bind();
        glVertexAttribPointer(PainterShaderProgram::TEXCOORD_ATTR, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    } else {
        glVertexAttribPointer(PainterShaderProgram::TEXCOORD_ATTR, 2, GL_FLOAT, GL_FALSE, 0,
                              coordinateBuffer.getTextureCoords());
    }
    if(hardware) {
        coordinateBuffer.getHardwareVertexBuffer()->bind();
        glVertexAttribPointer(PainterShaderProgram::VERTEX_ATTR, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        // The client-memory branches need no buffer bound, or GL would read their addresses as
        // offsets.
        HardwareBuffer::unbind();
    } else {
        glVertexAttribPointer(PainterShaderProgram::VERTEX_ATTR, 2, GL_FLOAT, GL_FALSE, 0,
                              coordinateBuffer.getVertices());
    }

    if(drawMode == Triangles || drawMode == TriangleStrip)
        glDrawArrays(drawMode, 0, vertexCount);

    // Restores what bind set up; the textured branches set a pointer but do not enable the array
    // themselves.
    if(!textured)
        glEnableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
}

void PainterOGL2::fillCoordinates(CoordinateBuffer& coordinateBuffer)
{
    chooseProgram(m_drawSolidColorProgram);
    // With no texture set, texture coordinates in the buffer are ignored and the draw is plain.
    setTexture(static_cast<Texture*>(nullptr));
    drawCoordinates(coordinateBuffer, Triangles);
}

void PainterOGL2::drawTexturedCoordinates(CoordinateBuffer& coordinateBuffer, Texture* texture)
{
    // Null passes this check: the textured program is chosen, and drawCoordinates then swaps it
    // for the solid one because there is no texture. A caller's program is kept.
    if(texture && texture->getId() == 0)
        return;
    chooseProgram(m_drawTexturedProgram);
    setTexture(texture);
    drawCoordinates(coordinateBuffer, Triangles);
}

void PainterOGL2::drawTexturedRect(const Rect& dest, Texture* texture, const Rect& src)
{
    // Returning before chooseProgram leaves the previous program and texture in place, so a
    // rejected call has no side effects.
    if(!dest.isValid() || !src.isValid() || !texture || texture->getId() == 0)
        return;
    chooseProgram(m_drawTexturedProgram);
    setTexture(texture);
    m_coordsBuffer.clear();
    m_coordsBuffer.addQuad(dest, src);
    // The mode must suit the vertex order that addQuad produces, a strip here, while the repeated
    // version below uses separate triangles.
    drawCoordinates(m_coordsBuffer, TriangleStrip);
}

void PainterOGL2::drawFlippedTexturedRect(const Rect& dest, Texture* texture, const Rect& src)
{
    if(!dest.isValid() || !src.isValid() || !texture || texture->getId() == 0)
        return;
    chooseProgram(m_drawTexturedProgram);
    setTexture(texture);
    m_coordsBuffer.clear();
    m_coordsBuffer.addUpsideDownQuad(dest, src);
    drawCoordinates(m_coordsBuffer, TriangleStrip);
}

void PainterOGL2::drawRepeatedTexturedRect(const Rect& dest, Texture* texture, const Rect& src)
{
    if(!dest.isValid() || !src.isValid() || !texture || texture->getId() == 0)
        return;
    chooseProgram(m_drawTexturedProgram);
    setTexture(texture);
    m_coordsBuffer.clear();
    // Collects the repeated pieces in one buffer, so that the whole area takes a single draw call.
    m_coordsBuffer.addRepeatedRects(dest, src);
    drawCoordinates(m_coordsBuffer, Triangles);
}

void PainterOGL2::fillRect(const Rect& dest)
{
    if(!dest.isValid())
        return;
    // The current texture stays set, unlike in PainterOGL1: drawCoordinates ignores it as long as
    // the buffer carries no texture coordinates.
    chooseProgram(m_drawSolidColorProgram);
    m_coordsBuffer.clear();
    m_coordsBuffer.addRect(dest);
    drawCoordinates(m_coordsBuffer, Triangles);
}

void PainterOGL2::fillTriangle(const Point& a, const Point& b, const Point& c)
{
    // A triangle with two equal corners, such as (0, 0), (0, 0), (5, 5), covers no area.
    if(a == b || a == c || b == c)
        return;
    chooseProgram(m_drawSolidColorProgram);
    m_coordsBuffer.clear();
    m_coordsBuffer.addVertex(float(a.x), float(a.y));
    m_coordsBuffer.addVertex(float(b.x), float(b.y));
    m_coordsBuffer.addVertex(float(c.x), float(c.y));
    drawCoordinates(m_coordsBuffer, Triangles);
}

void PainterOGL2::drawRectOutline(const Rect& rect, int innerLineWidth)
{
    // A width of 0 means no outline, so nothing is drawn and the chosen program stays as it was.
    if(!rect.isValid() || innerLineWidth == 0)
        return;
    chooseProgram(m_drawSolidColorProgram);
    m_coordsBuffer.clear();
    m_coordsBuffer.addRectOutline(rect, innerLineWidth);
    drawCoordinates(m_coordsBuffer, Triangles);
}
