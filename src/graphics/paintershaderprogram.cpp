// The shader painter's program kind: every uniform upload is skipped when the cached value is unchanged.
#include "graphics/paintershaderprogram.h"

#include <GL/glew.h>

#include "core/clock.h"
#include "core/logger.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"

// Keeps matrices, colour, opacity, resolution and time beside the copies held by the GL program,
// so that setting an equal value again costs no GL call. A successful link() comes first: it fixes
// the attribute numbers, finds the uniform locations and uploads the cached values, which makes
// cache and program agree. After that each setter compares, binds, uploads and only then records
// the new value. Extra textures are collected separately and reach their units through
// bindMultiTextures().
PainterShaderProgram::PainterShaderProgram() : m_startTime(g_clock.seconds()) {}

PainterShaderProgram::~PainterShaderProgram() = default;

bool PainterShaderProgram::link()
{
    m_startTime = g_clock.seconds();
    // Attribute locations take effect at link time, so both are fixed before ShaderProgram::link()
    // runs.
    bindAttributeLocation(VERTEX_ATTR, "a_Vertex");
    bindAttributeLocation(TEXCOORD_ATTR, "a_TexCoord");
    if(!ShaderProgram::link())
        return false;
    // Uniform locations exist only after linking and glUniform calls write to the program in use,
    // hence the bind between the link and setupUniforms().
    bind();
    setupUniforms();
    release();
    return true;
}

void PainterShaderProgram::uploadMatrix(int slot, const Matrix3& matrix)
{
    // GL_FALSE makes GL read the nine floats column by column, just as they are stored. The
    // program must already be bound.
    glUniformMatrix3fv(m_uniformLocation[slot], 1, GL_FALSE, matrix.data());
}

void PainterShaderProgram::setupUniforms()
{
    bindUniformLocation(PROJECTION_MATRIX_UNIFORM, "u_ProjectionMatrix");
    bindUniformLocation(TEXTURE_MATRIX_UNIFORM, "u_TextureMatrix");
    bindUniformLocation(COLOR_UNIFORM, "u_Color");
    bindUniformLocation(OPACITY_UNIFORM, "u_Opacity");
    bindUniformLocation(TIME_UNIFORM, "u_Time");
    bindUniformLocation(TEX0_UNIFORM, "u_Tex0");
    bindUniformLocation(TEX1_UNIFORM, "u_Tex1");
    bindUniformLocation(TEX2_UNIFORM, "u_Tex2");
    bindUniformLocation(TEX3_UNIFORM, "u_Tex3");
    bindUniformLocation(RESOLUTION_UNIFORM, "u_Resolution");
    bindUniformLocation(TRANSFORM_MATRIX_UNIFORM, "u_TransformMatrix");

    // A newly linked program has its uniforms at zero, while the setters skip whatever equals the
    // cache. Without these uploads a default such as opacity 1 would never reach the shader, and
    // everything would be drawn with alpha 0.
    uploadMatrix(TRANSFORM_MATRIX_UNIFORM, m_transformMatrix);
    uploadMatrix(PROJECTION_MATRIX_UNIFORM, m_projectionMatrix);
    uploadMatrix(TEXTURE_MATRIX_UNIFORM, m_textureMatrix);
    glUniform4f(m_uniformLocation[COLOR_UNIFORM], m_color.r(), m_color.g(), m_color.b(), m_color.a());
    glUniform1f(m_uniformLocation[OPACITY_UNIFORM], m_opacity);
    glUniform1f(m_uniformLocation[TIME_UNIFORM], m_time);
    // Samplers take texture unit numbers, not texture ids. Units 1 to 3 match the order used in
    // bindMultiTextures().
    glUniform1i(m_uniformLocation[TEX0_UNIFORM], 0);
    glUniform1i(m_uniformLocation[TEX1_UNIFORM], 1);
    glUniform1i(m_uniformLocation[TEX2_UNIFORM], 2);
    glUniform1i(m_uniformLocation[TEX3_UNIFORM], 3);
    glUniform2f(m_uniformLocation[RESOLUTION_UNIFORM], float(m_resolution.width()), float(m_resolution.height()));
}

void PainterShaderProgram::setTransformMatrix(const Matrix3& transformMatrix)
{
    if(transformMatrix == m_transformMatrix)
        return;
    // A failed bind leaves the cache as it was, so the next call with the same value tries again.
    // The other setters keep this rule too.
    if(!bind())
        return;
    uploadMatrix(TRANSFORM_MATRIX_UNIFORM, transformMatrix);
    m_transformMatrix = transformMatrix;
}

void PainterShaderProgram::setProjectionMatrix(const Matrix3& projectionMatrix)
{
    if(projectionMatrix == m_projectionMatrix)
        return;
    if(!bind())
        return;
    uploadMatrix(PROJECTION_MATRIX_UNIFORM, projectionMatrix);
    m_projectionMatrix = projectionMatrix;
}

void PainterShaderProgram::setTextureMatrix(const Matrix3& textureMatrix)
{
    if(textureMatrix == m_textureMatrix)
        return;
    if(!bind())
        return;
    uploadMatrix(TEXTURE_MATRIX_UNIFORM, textureMatrix);
    m_textureMatrix = textureMatrix;
}

void PainterShaderProgram::setColor(const Color& color)
{
    if(color.rgba() == m_color.rgba())
        return;
    if(!bind())
        return;
    glUniform4f(m_uniformLocation[COLOR_UNIFORM], color.r(), color.g(), color.b(), color.a());
    m_color = color;
}

void PainterShaderProgram::setOpacity(float opacity)
{
    if(m_opacity == opacity)
        return;
    if(!bind())
        return;
    glUniform1f(m_uniformLocation[OPACITY_UNIFORM], opacity);
    m_opacity = opacity;
}

void PainterShaderProgram::setResolution(const Size& resolution)
{
    if(m_resolution == resolution)
        return;
    if(!bind())
        return;
    glUniform2f(m_uniformLocation[RESOLUTION_UNIFORM], float(resolution.width()), float(resolution.height()));
    m_resolution = resolution;
}

void PainterShaderProgram::updateTime()
{
    // Seconds since the last link(), or since construction if there was none: started at 10, a
    // clock reading of 12.5 gives 2.5.
    const float time = g_clock.seconds() - m_startTime;
    if(m_time == time)
        return;
    if(!bind())
        return;
    glUniform1f(m_uniformLocation[TIME_UNIFORM], time);
    m_time = time;
}

void PainterShaderProgram::addMultiTexture(const std::string& file)
{
    if(m_multiTextures.size() >= kMaxMultiTextures) {
        g_logger.error("cannot add more multi textures to shader, the max is 3");
        return;
    }
    TexturePtr texture = g_textures.getTexture(file);
    // A texture that can't be had takes no place, so later ones move down: if the second of three
    // files fails, the third lands on unit 2 and is read through u_Tex2.
    if(!texture)
        return;
    texture->setSmooth(true);
    texture->setRepeat(true);
    m_multiTextures.push_back(texture);
}

void PainterShaderProgram::bindMultiTextures()
{
    if(m_multiTextures.empty())
        return;
    // Units 1 to 3 are bound directly: the painter's record is of unit 0 alone.
    for(size_t i = 0; i < m_multiTextures.size(); ++i) {
        glActiveTexture(GL_TEXTURE1 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, m_multiTextures[i]->getId());
    }
    // Unit 0 becomes active again because later texture binds go to the active unit; otherwise
    // they would replace the last extra texture.
    glActiveTexture(GL_TEXTURE0);
}
