// The program kind the shader painter drives: fixed attributes, standard uniforms behind value caches, extra textures.
#pragma once

#include "graphics/shaderprogram.h"
#include "stdext/color.h"
#include "stdext/matrix.h"
#include "stdext/size.h"

// Sits between the painter and a GLSL program, turning draw state into uniform uploads. After
// link(), the setters upload only what differs from the private copies, which therefore have to
// mirror the program's real uniforms. Uploading a standard uniform by another path would leave its
// copy stale and make a later setter skip a needed change.
class PainterShaderProgram : public ShaderProgram {
public:
    // Attributes and uniforms are numbered separately, so both start at 0. The uniform values
    // index m_uniformLocation and are not GL locations themselves.
    enum {
        VERTEX_ATTR = 0,
        TEXCOORD_ATTR = 1,
        PROJECTION_MATRIX_UNIFORM = 0,
        TEXTURE_MATRIX_UNIFORM = 1,
        COLOR_UNIFORM = 2,
        OPACITY_UNIFORM = 3,
        TIME_UNIFORM = 4,
        TEX0_UNIFORM = 5,
        TEX1_UNIFORM = 6,
        TEX2_UNIFORM = 7,
        TEX3_UNIFORM = 8,
        RESOLUTION_UNIFORM = 9,
        TRANSFORM_MATRIX_UNIFORM = 10
    };
    static constexpr int kMaxMultiTextures = 3;

    PainterShaderProgram();
    ~PainterShaderProgram() override;

    bool link() override;
    // Called by link() with the program bound; an override has to call this version to keep the
    // standard uniforms working.
    virtual void setupUniforms();

    void setTransformMatrix(const Matrix3& transformMatrix);
    void setProjectionMatrix(const Matrix3& projectionMatrix);
    void setTextureMatrix(const Matrix3& textureMatrix);
    void setColor(const Color& color);
    void setOpacity(float opacity);
    void setResolution(const Size& resolution);
    void updateTime();

    void addMultiTexture(const std::string& file);
    void bindMultiTextures();
    int getMultiTextureCount() const { return static_cast<int>(m_multiTextures.size()); }

private:
    void uploadMatrix(int slot, const Matrix3& matrix);

    float m_startTime = 0;
    Color m_color = Color::white;
    float m_opacity = 1.0f;
    Matrix3 m_transformMatrix;
    Matrix3 m_projectionMatrix;
    Matrix3 m_textureMatrix;
    Size m_resolution{-1, -1};
    float m_time = 0;
    std::vector<TexturePtr> m_multiTextures;
};
