// The fixed-function painter: colour, matrices and texturing through the OpenGL 1.x pipeline.
#pragma once

#include "graphics/painterogl.h"

// Implements the drawing calls for OpenGL 1.x and overrides the setters whose values that pipeline
// keeps itself. Colour and opacity share one GL colour, and the three matrices go to GL's
// projection, modelview and texture modes. Draws rely on this having happened already, so bind
// must run when the painter becomes current.
class PainterOGL1 : public PainterOGL {
public:
    PainterOGL1();

    void bind() override;
    void unbind() override;

    void drawCoordinates(CoordinateBuffer& coordinateBuffer, DrawMode drawMode = Triangles) override;
    void fillCoordinates(CoordinateBuffer& coordinateBuffer) override;
    void drawTexturedCoordinates(CoordinateBuffer& coordinateBuffer, Texture* texture) override;
    void drawTexturedRect(const Rect& dest, Texture* texture, const Rect& src) override;
    void drawFlippedTexturedRect(const Rect& dest, Texture* texture, const Rect& src) override;
    void drawRepeatedTexturedRect(const Rect& dest, Texture* texture, const Rect& src) override;
    void fillRect(const Rect& dest) override;
    void fillTriangle(const Point& a, const Point& b, const Point& c) override;
    void drawRectOutline(const Rect& rect, int innerLineWidth) override;

    void setColor(const Color& color) override;
    void setOpacity(float opacity) override;
    bool hasShaders() override { return false; }

    void reapplyState() override;
    void setTransformMatrix(const Matrix3& matrix) override;
    void setProjectionMatrix(const Matrix3& matrix) override;
    void setTextureMatrix(const Matrix3& matrix) override;

    using Painter::drawFlippedTexturedRect;
    using Painter::drawRepeatedTexturedRect;
    using Painter::drawTexturedRect;

private:
    void updateGlColor();
    void updateGlMatrixMode(unsigned int mode);
    void updateGlTransformMatrix();
    void updateGlProjectionMatrix();
    void updateGlTextureMatrix();
    void updateGlTextureState();

    // The matrix mode this painter last selected; a glMatrixMode call that bypasses it would send
    // the next matrix to the wrong mode.
    unsigned int m_matrixMode;
    // Whether the last draw was textured, so that drawCoordinates touches GL's texture switches
    // only when the kind of draw changes.
    bool m_textureEnabled = false;
};
