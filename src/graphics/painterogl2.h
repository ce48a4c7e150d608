// The shader painter: every draw goes through a GLSL program, its own two or the one a caller sets.
#pragma once

#include "graphics/painterogl.h"

// Extends PainterOGL with drawing through shader programs. The draw, fill and outline calls
// override the base interface, so code that holds a base painter reaches them unchanged. The
// painter keeps three program handles of its own, and chooseProgram() is a private step that takes
// one of them as its argument.
class PainterOGL2 : public PainterOGL {
public:
    PainterOGL2();
    ~PainterOGL2() override;

    void bind() override;
    void unbind() override;

    void drawCoordinates(CoordinateBuffer& coordinateBuffer, DrawMode drawMode = Triangles) override;
    void fillCoordinates(CoordinateBuffer& coordinateBuffer) override;
    void drawTexturedCoordinates(CoordinateBuffer& coordinateBuffer, Texture* texture) override;
    // Overriding one overload hides the others of the same name, which is why the using
    // declarations below bring Painter's versions back into scope.
    void drawTexturedRect(const Rect& dest, Texture* texture, const Rect& src) override;
    void drawFlippedTexturedRect(const Rect& dest, Texture* texture, const Rect& src) override;
    void drawRepeatedTexturedRect(const Rect& dest, Texture* texture, const Rect& src) override;
    void fillRect(const Rect& dest) override;
    void fillTriangle(const Point& a, const Point& b, const Point& c) override;
    void drawRectOutline(const Rect& rect, int innerLineWidth) override;

    bool hasShaders() override { return true; }

    using Painter::drawFlippedTexturedRect;
    using Painter::drawRepeatedTexturedRect;
    using Painter::drawTexturedRect;

    // The three getters hand out raw pointers without ownership: a result stays usable only while
    // something still holds that program.
    PainterShaderProgram* getDrawProgram() const { return m_drawProgram.get(); }
    PainterShaderProgram* getDrawTexturedProgram() const { return m_drawTexturedProgram.get(); }
    PainterShaderProgram* getDrawSolidColorProgram() const { return m_drawSolidColorProgram.get(); }

private:
    void chooseProgram(const PainterShaderProgramPtr& ownProgram);

    PainterShaderProgramPtr m_drawProgram;
    PainterShaderProgramPtr m_drawTexturedProgram;
    PainterShaderProgramPtr m_drawSolidColorProgram;
};
