// What both OpenGL painters share: the state, its ten saved copies, matrices, clipping, blending and texture binding.
#pragma once

#include <vector>

#include "graphics/coordinatebuffer.h"
#include "graphics/painter.h"
#include "stdext/matrix.h"

// Holds the state common to the OpenGL engines and leaves the drawing itself to derived classes.
// Setters write the members and, if isCurrent says so, call the matching updateGl function;
// reapplyState calls those functions together when the painter is bound. Saved states live in a
// fixed array used as a stack, with m_savedStateCount as the index of the next free slot. Textures
// are held as plain pointers, so whoever deletes one has to report it through forgetTexture.
class PainterOGL : public Painter {
public:
    static constexpr int kMaxSavedStates = 10;

    struct PainterState {
        Size resolution{-1, -1};
        Matrix3 transformMatrix;
        Matrix3 projectionMatrix;
        Matrix3 textureMatrix;
        Color color = Color::white;
        float opacity = 1.0f;
        CompositionMode compositionMode = CompositionNormal;
        BlendEquation blendEquation = BlendEquationAdd;
        Rect clipRect;
        Texture* texture = nullptr;
        PainterShaderProgramPtr shaderProgram;
        bool alphaWriting = false;
    };

    PainterOGL();
    ~PainterOGL() override;

    void bind() override;

    void pushState() override;
    void pushAndResetState() override;
    void popState() override;
    void resetState() override;

    void clear(const Color& color) override;

    void setTexture(Texture* texture) override;
    void setClipRect(const Rect& clipRect) override;
    void setAlphaWriting(bool enable) override;
    void setBlendEquation(BlendEquation equation) override;
    void setCompositionMode(CompositionMode compositionMode) override;
    void setResolution(const Size& resolution) override;

    void scale(float x, float y) override;
    void translate(float x, float y) override;
    void rotateAround(float x, float y, float angle) override;
    void rotate(float angle) override;
    void pushTransformMatrix() override;
    void popTransformMatrix() override;

    // An engine that keeps more state in GL extends this and calls the base version too.
    virtual void reapplyState();
    // The matrix setters only store here; PainterOGL1 overrides them to load GL's matrices, while
    // PainterOGL2 hands the members to its program at each draw.
    virtual void setTransformMatrix(const Matrix3& matrix) { m_transformMatrix = matrix; }
    virtual void setProjectionMatrix(const Matrix3& matrix) { m_projectionMatrix = matrix; }
    virtual void setTextureMatrix(const Matrix3& matrix) { m_textureMatrix = matrix; }

    using Painter::setTexture;

    const Matrix3& getTransformMatrix() const { return m_transformMatrix; }
    const Matrix3& getProjectionMatrix() const { return m_projectionMatrix; }
    const Matrix3& getTextureMatrix() const { return m_textureMatrix; }
    Texture* getTexture() const { return m_texture; }
    bool getAlphaWriting() const { return m_alphaWriting; }
    BlendEquation getBlendEquation() const { return m_blendEquation; }
    unsigned int getBoundTextureId() const { return m_glTextureId; }
    int getSavedStateCount() const { return m_savedStateCount; }

    // Drops every record of a texture that is being deleted; GL itself unbinds a deleted name.
    void forgetTexture(Texture* texture, unsigned int glName);

protected:
    bool isCurrent() const { return g_painter == this; }
    void updateGlTexture(unsigned int glTextureId);
    void updateGlCompositionMode();
    void updateGlBlendEquation();
    void updateGlClipRect();
    void updateGlAlphaWriting();
    void updateGlViewport();

    // Scratch geometry that the rectangle and triangle draws clear and refill, so its contents do
    // not outlast the next such draw.
    CoordinateBuffer m_coordsBuffer;
    std::vector<Matrix3> m_transformMatrixStack;
    Matrix3 m_transformMatrix;
    Matrix3 m_projectionMatrix;
    Matrix3 m_textureMatrix;
    BlendEquation m_blendEquation = BlendEquationAdd;
    Texture* m_texture = nullptr;
    bool m_alphaWriting = false;
    PainterState m_olderStates[kMaxSavedStates];
    int m_savedStateCount = 0;
    // Pushes refused past the ten slots; their pops restore nothing, so that pairs stay matched.
    int m_refusedStates = 0;
    // The name last bound through this painter, 0 if there is none on record. It outlives
    // setTexture(nullptr), so it can be set while m_texture is null, and selecting the same
    // texture again then costs no new bind.
    unsigned int m_glTextureId = 0;
};
