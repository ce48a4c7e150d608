// Drawing 10,000 small textured quads through the shader painter, against the same vertices, program, texture
// and blending drawn with plain GL calls; under an X server (Xvfb), real time, glFinish in every iteration.
#include "benchwindow.h"
#include "core/clock.h"
#include "graphics/coordinatebuffer.h"
#include "graphics/graphics.h"
#include "graphics/painterogl2.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/texture.h"
#include "image/image.h"
#include "platform/platformwindow.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// Each iteration draws this many quads, whether in one call or in one call per quad, so the rates
// of all four benchmarks can be compared.
constexpr int kQuads = 10000;

const TexturePtr& benchTexture()
{
    // Made on the first call, which must come after graphicsUp() because a texture needs a GL
    // context. It is then shared by all the benchmarks.
    static const TexturePtr texture = [] {
        ImagePtr image(new Image(Size(16, 16), 4));
        // The product is cut to a byte, which varies the pixels: byte 7 gets 259 - 256 = 3.
        for(size_t i = 0; i < image->getPixels().size(); ++i)
            image->getPixels()[i] = uint8_t(i * 37);
        return TexturePtr(new Texture(image));
    }();
    return texture;
}

// Quads of 1 or 2 pixels over the window, each showing one or two texels.
Rect quadRect(int i)
{
    // Even quads have a side of 1, odd ones 2. Quad 100 is at (110, 360) with side 1.
    const int side = 1 + i % 2;
    return Rect((i * 7) % 590, (i * 13) % 470, side, side);
}

Rect texelRect(int i)
{
    const int side = 1 + i % 2;
    // Positions stop at 13 on both axes, so a side of 2 still stays inside the 16 x 16 texture.
    // Quad 15 shows the two by two texels at (1, 1).
    return Rect(i % 14, (i / 14) % 14, side, side);
}

// The raw side uses the painter's own textured program, with the uniforms it set.
void useThePaintersState()
{
    g_painter->setColor(Color::white);
    g_painter->setTexture(benchTexture());
    // The cast is unchecked: the painter in use must be a PainterOGL2.
    auto* painter = static_cast<PainterOGL2*>(g_painter);
    CoordinateBuffer one;
    one.addRect(quadRect(0), texelRect(0));
    // One quad goes through the painter so that it sets the uniforms, texture and blending. The
    // plain GL calls afterwards rely on that state and set none of it themselves.
    painter->drawTexturedCoordinates(one, benchTexture().get());
    glUseProgram(painter->getDrawTexturedProgram()->getProgramId());
    // The raw loops hand over their own vertex arrays, and an attribute that is not enabled would
    // not be read from them.
    glEnableVertexAttribArray(PainterShaderProgram::VERTEX_ATTR);
    glEnableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
}

void BM_Quads_Ours(benchmark::State& state)
{
    if(!graphicsUp())
        return state.SkipWithError("no X display");
    // Filled once before the loop, so the time covers drawing the buffer and not building it.
    CoordinateBuffer buffer;
    for(int i = 0; i < kQuads; ++i)
        buffer.addRect(quadRect(i), texelRect(i));
    g_painter->setColor(Color::white);
    for(auto _ : state) {
        g_painter->drawTexturedCoordinates(buffer, benchTexture().get());
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_Quads_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Quads_Raw(benchmark::State& state)
{
    if(!graphicsUp())
        return state.SkipWithError("no X display");
    CoordinateBuffer buffer;
    for(int i = 0; i < kQuads; ++i)
        buffer.addRect(quadRect(i), texelRect(i));
    useThePaintersState();
    for(auto _ : state) {
        // The pointers lead into the buffer's own memory, so it must stay alive and unchanged
        // until the draw has finished.
        glVertexAttribPointer(PainterShaderProgram::TEXCOORD_ATTR, 2, GL_FLOAT, GL_FALSE, 0, buffer.getTextureCoords());
        glVertexAttribPointer(PainterShaderProgram::VERTEX_ATTR, 2, GL_FLOAT, GL_FALSE, 0, buffer.getVertices());
        glDrawArrays(GL_TRIANGLES, 0, buffer.getVertexCount());
        glFinish();
    }
    // Comes after the last raw draw, because the loop needs the program that useThePaintersState()
    // bound.
    ShaderProgram::release();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_Quads_Raw)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Unlike BM_Quads_Ours, this makes one painter call per quad, so the cost of a call counts 10,000
// times in each iteration.
void BM_QuadCalls_Ours(benchmark::State& state)
{
    if(!graphicsUp())
        return state.SkipWithError("no X display");
    std::vector<Rect> quads, texels;
    for(int i = 0; i < kQuads; ++i) {
        quads.push_back(quadRect(i));
        texels.push_back(texelRect(i));
    }
    g_painter->setColor(Color::white);
    const TexturePtr& texture = benchTexture();
    for(auto _ : state) {
        for(int i = 0; i < kQuads; ++i)
            g_painter->drawTexturedRect(quads[i], texture, texels[i]);
        // Once after all the quads: waiting after each one would measure the waits rather than the
        // calls.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_QuadCalls_Ours)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_QuadCalls_Raw(benchmark::State& state)
{
    if(!graphicsUp())
        return state.SkipWithError("no X display");
    // Four vertices per quad in strip order, with positions and texture coordinates added in step
    // so that the same index fits both.
    VertexArray vertices, texCoords;
    for(int i = 0; i < kQuads; ++i) {
        vertices.addQuad(quadRect(i));
        texCoords.addQuad(texelRect(i));
    }
    useThePaintersState();
    // Set once, since both arrays are complete by now; adding quads later could move their memory
    // and leave these pointers stale.
    glVertexAttribPointer(PainterShaderProgram::TEXCOORD_ATTR, 2, GL_FLOAT, GL_FALSE, 0, texCoords.vertices());
    glVertexAttribPointer(PainterShaderProgram::VERTEX_ATTR, 2, GL_FLOAT, GL_FALSE, 0, vertices.vertices());
    for(auto _ : state) {
        // Quad i starts at vertex 4 * i, so quad 3 uses 12 to 15. Each is a strip of its own, as
        // one long strip would join neighbouring quads with extra triangles.
        for(int i = 0; i < kQuads; ++i)
            glDrawArrays(GL_TRIANGLE_STRIP, 4 * i, 4);
        glFinish();
    }
    ShaderProgram::release();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_QuadCalls_Raw)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
