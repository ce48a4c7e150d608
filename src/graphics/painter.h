// The drawing interface everything on screen goes through, and the state it keeps: colour, opacity, clip, blending.
#pragma once

#include "graphics/declarations.h"
#include "stdext/color.h"
#include "stdext/rect.h"

// Declares the drawing calls and holds the state that does not depend on the engine. A caller sets
// state and then draws, with a push and a pop around temporary changes. The setters that have a
// body here only record the value; an engine overrides them where GL must hear of it. The
// overloads taking a TexturePtr unwrap it and forward to the raw-pointer virtuals, so an engine
// implements each draw once.
class Painter {
public:
    enum CompositionMode : int {
        CompositionNormal = 0,
        CompositionMultiply = 1,
        CompositionAdd = 2,
        CompositionReplace = 3,
        CompositionDestinationAlpha = 4,
        CompositionModulate = 5,
        // Source colours already carry their alpha: the cached foreground pane drawn over the background.
        CompositionPremultiplied = 6
    };
    // GL's maximum takes the larger value per channel and ignores the blend factors, so under
    // BlendEquationMax the factors of the composition mode have no effect.
    enum BlendEquation : int {
        BlendEquationAdd = 0,
        BlendEquationMax = 1
    };
    // The numbers equal GL_TRIANGLES and GL_TRIANGLE_STRIP because the engines pass the mode
    // straight to glDrawArrays; a new entry must keep to GL's numbering.
    enum DrawMode : int {
        Triangles = 4,
        TriangleStrip = 5
    };

    Painter() = default;
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    virtual ~Painter();

    virtual void bind() {}
    virtual void unbind() {}

    // Each push needs one popState, even if the engine had no room to save the state.
    virtual void pushState() = 0;
    virtual void pushAndResetState() = 0;
    virtual void popState() = 0;

    virtual void clear(const Color& color) = 0;

    // Draws with the current texture if the buffer has texture coordinates, and in plain colour
    // otherwise.
    virtual void drawCoordinates(CoordinateBuffer& coordinateBuffer, DrawMode drawMode = Triangles) = 0;
    virtual void fillCoordinates(CoordinateBuffer& coordinateBuffer) = 0;
    virtual void drawTexturedCoordinates(CoordinateBuffer& coordinateBuffer, Texture* texture) = 0;
    virtual void drawTexturedRect(const Rect& dest, Texture* texture, const Rect& src) = 0;
    virtual void drawFlippedTexturedRect(const Rect& dest, Texture* texture, const Rect& src) = 0;
    virtual void drawRepeatedTexturedRect(const Rect& dest, Texture* texture, const Rect& src) = 0;
    virtual void fillRect(const Rect& dest) = 0;
    virtual void fillTriangle(const Point& a, const Point& b, const Point& c) = 0;
    virtual void drawRectOutline(const Rect& rect, int innerLineWidth) = 0;

    virtual void setTexture(Texture* texture) = 0;
    // An invalid rectangle, such as a default Rect, turns clipping off.
    virtual void setClipRect(const Rect& clipRect) = 0;
    virtual void setColor(const Color& color) { m_color = color; }
    virtual void setAlphaWriting(bool enable) = 0;
    virtual void setBlendEquation(BlendEquation equation) = 0;
    virtual void setShaderProgram(PainterShaderProgram* shaderProgram);
    virtual void scale(float x, float y) = 0;
    virtual void translate(float x, float y) = 0;
    // The angle is in radians, as it is for rotate.
    virtual void rotateAround(float x, float y, float angle) = 0;
    virtual void rotate(float angle) = 0;
    virtual void setOpacity(float opacity) { m_opacity = opacity; }
    virtual void setResolution(const Size& resolution) { m_resolution = resolution; }
    virtual void setCompositionMode(CompositionMode compositionMode) = 0;
    virtual void pushTransformMatrix() = 0;
    virtual void popTransformMatrix() = 0;
    virtual bool hasShaders() = 0;

    // An engine that overrides the raw-pointer version hides this overload and needs a using
    // declaration to offer it again.
    void drawTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src)
    {
        drawTexturedRect(dest, texture.get(), src);
    }
    void drawFlippedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src)
    {
        drawFlippedTexturedRect(dest, texture.get(), src);
    }
    void drawRepeatedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src)
    {
        drawRepeatedTexturedRect(dest, texture.get(), src);
    }
    void setTexture(const TexturePtr& texture) { setTexture(texture.get()); }

    // White, opacity 1, normal composition, additive blending, no clip, no program, no texture,
    // no alpha writing, identity transform; resolution and projection stay.
    virtual void resetState() = 0;

    const Color& getColor() const { return m_color; }
    float getOpacity() const { return m_opacity; }
    const Rect& getClipRect() const { return m_clipRect; }
    const Size& getResolution() const { return m_resolution; }
    CompositionMode getCompositionMode() const { return m_compositionMode; }
    PainterShaderProgram* getShaderProgram() const;

protected:
    // Counted, so that a program set or saved by a caller outlives the caller's own references.
    PainterShaderProgramPtr m_shaderProgram;
    CompositionMode m_compositionMode = CompositionNormal;
    Color m_color = Color::white;
    Size m_resolution{-1, -1};
    float m_opacity = 1.0f;
    Rect m_clipRect;
};

// The current painter: PainterOGL compares this with itself to decide whether a state change goes
// to GL now or is only recorded.
extern Painter* g_painter;
