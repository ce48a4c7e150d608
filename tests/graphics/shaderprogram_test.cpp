// Shader programs on Mesa: compiling, a lazy link that is not retried after failing, cached uniforms, extra textures.
#include "graphics/paintershaderprogram.h"

#include "graphics/paintershadersources.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "support/glcalls.h"
#include "support/graphicsfixture.h"
#include "support/logcapture.h"
#include "support/manualtime.h"

QV_COUNTED_GL_FUNCTIONS

namespace {

using qvtest::GraphicsTest;
using qvtest::TextureFilesTest;

// Counts the lines of exactly this level that contain the text, since the history was last
// cleared.
int countLogged(const std::string& text, Fw::LogLevel level)
{
    int n = 0;
    for(const qvtest::LoggedLine& line : qvtest::logHistory())
        n += line.level == level && line.message.find(text) != std::string::npos;
    return n;
}

// Builds a program from the standard vertex and fragment mains. Each main calls a function it does
// not define, so a second source is appended to it: the position function for the vertex shader,
// and for the fragment shader the given text, which must define calculatePixel(). The program is
// returned unlinked and is linked by link() or on first use.
PainterShaderProgramPtr solidProgram(const std::string& fragment = solidColorFunctionSource)
{
    PainterShaderProgramPtr program(new PainterShaderProgram);
    EXPECT_TRUE(
        program->addShaderFromSourceCode(Shader::Vertex, std::string(vertexMainSource) + positionFunctionSource));
    EXPECT_TRUE(program->addShaderFromSourceCode(Shader::Fragment, std::string(fragmentMainSource) + fragment));
    return program;
}

TEST_F(GraphicsTest, AProgramThatFailsToLinkIsNotUsedNorLinkedAgain)
{
    g_logger.clearHistory();
    PainterShaderProgramPtr broken(new PainterShaderProgram);
    // A shader that fails to compile is reported and refused, but does not spoil the program: the
    // two sources added next are accepted, so the failure that follows comes from the link.
    EXPECT_FALSE(broken->addShaderFromSourceCode(Shader::Fragment, "void main() { this is not glsl }"));
    EXPECT_EQ(countLogged("failed to compile shader: ", Fw::LogError), 1);
    // Compiles, but calls a function nothing defines: the link fails.
    ASSERT_TRUE(broken->addShaderFromSourceCode(Shader::Fragment, fragmentMainSource));
    ASSERT_TRUE(
        broken->addShaderFromSourceCode(Shader::Vertex, std::string(vertexMainSource) + positionFunctionSource));
    // The first bind() tries the link and the result is remembered. Without that, each draw would
    // link again and log another warning.
    for(int i = 0; i < 3; ++i)
        EXPECT_FALSE(broken->bind());
    EXPECT_TRUE(broken->linkFailed());
    EXPECT_EQ(countLogged("", Fw::LogWarning), 1) << "one link, one warning";

    qvtest::countGlewCalls();
    clearTo({0, 0, 0, 255});
    g_painter->setShaderProgram(broken.get());
    g_painter->setColor(Color::red);
    // Counting covers the fill alone. The clear, the change of program and the colour come before
    // it, so their GL calls cannot hide whether the skipped draw touched a program or uniform.
    qvtest::glCalls.counts.clear();
    qvtest::glCalls.counting = true;
    g_painter->fillRect(Rect(0, 0, 10, 10));
    qvtest::glCalls.counting = false;
    EXPECT_EQ(pixel(5, 5), (qvtest::Rgba{0, 0, 0, 255})) << "a draw with it is skipped";
    EXPECT_EQ(qvtest::glCalls["glUseProgram"] + qvtest::glCalls["glUniform"], 0);
    g_painter->setShaderProgram(nullptr);

    // A good program set by the caller draws every operation, the solid ones too.
    PainterShaderProgramPtr green = solidProgram("lowp vec4 calculatePixel() { return vec4(0.0, 1.0, 0.0, 1.0); }\n");
    g_painter->setShaderProgram(green.get());
    // The painter's colour is still red, so a green pixel proves that the caller's program was
    // used and not the painter's own solid one. This draw also performs the program's first link.
    g_painter->fillRect(Rect(0, 0, 10, 10));
    g_painter->setShaderProgram(nullptr);
    EXPECT_EQ(pixel(5, 5), (qvtest::Rgba{0, 255, 0, 255}));
}

TEST_F(GraphicsTest, UniformsAreUploadedOnlyWhenTheirValuesChange)
{
    qvtest::ManualTime time;
    PainterShaderProgramPtr program = solidProgram();
    // Uniform locations exist only after a link, and nothing has bound the program yet, so it is
    // linked explicitly.
    ASSERT_TRUE(program->link());
    EXPECT_EQ(program->getUniformLocation(PainterShaderProgram::TRANSFORM_MATRIX_UNIFORM),
              glGetUniformLocation(program->getProgramId(), "u_TransformMatrix"));
    qvtest::countGlewCalls();
    const Matrix3 shifted = Matrix3::translation(3, 4);
    // Sets seven uniforms: three matrices, colour, opacity, resolution and time. The time comes
    // from the manual clock, so it stays the same for all passes made within one frame.
    auto setAll = [&](const Color& color) {
        program->setTransformMatrix(shifted);
        program->setProjectionMatrix(shifted);
        program->setTextureMatrix(shifted);
        program->setColor(color);
        program->setOpacity(0.5f);
        program->setResolution(Size(64, 32));
        program->updateTime();
    };
    time.nextFrame(10);
    qvtest::glCalls.counts.clear();
    qvtest::glCalls.counting = true;
    setAll(Color::red);
    // Read as a plain number, because the counter goes on through the next two passes. If the
    // total afterwards still equals it, those passes uploaded nothing.
    const int first = qvtest::glCalls["glUniform"];
    setAll(Color::red);
    // Green of 0.001 is about 0.26 of a step of 1/255 and rounds to 0, which makes this the same
    // colour as red.
    setAll(Color(1.0f, 0.001f, 0.0f, 1.0f));
    qvtest::glCalls.counting = false;
    // One call for each setter. They use different uniform types, so the "glUniform" count covers
    // the whole family of those functions.
    EXPECT_EQ(first, 7);
    EXPECT_EQ(qvtest::glCalls["glUniform"], first) << "nothing new the second time, nor for a colour under 1/255";

    qvtest::glCalls.counts.clear();
    qvtest::glCalls.counting = true;
    time.nextFrame(5);
    program->updateTime();
    qvtest::glCalls.counting = false;
    EXPECT_EQ(qvtest::glCalls["glUniform"], 1) << "the time once the clock moved";
    // Four floats, because reading back a vec4 such as the colour writes all four. The opacity is
    // a single float and replaces only the first.
    GLfloat uploaded[4] = {};
    glGetUniformfv(program->getProgramId(), glGetUniformLocation(program->getProgramId(), "u_Color"), uploaded);
    EXPECT_EQ(uploaded[0], 1.0f);
    glGetUniformfv(program->getProgramId(), glGetUniformLocation(program->getProgramId(), "u_Opacity"), uploaded);
    EXPECT_EQ(uploaded[0], 0.5f);
}

TEST_F(TextureFilesTest, AtMostThreeExtraTexturesAreBoundToUnitsOneToThree)
{
    files.write("a.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), {255, 0, 0, 255})));
    PainterShaderProgramPtr program = solidProgram();
    g_logger.clearHistory();
    // The same path four times: duplicates are not merged, each takes a slot, and the fourth is
    // refused with an error while the first three stay.
    for(int i = 0; i < 4; ++i)
        program->addMultiTexture("/a");
    EXPECT_EQ(program->getMultiTextureCount(), 3);
    EXPECT_EQ(countLogged("cannot add more multi textures to shader, the max is 3", Fw::LogError), 1);
    // The cache hands out the same object that the program uses, so the repeat mode set for the
    // shader is seen by everyone who draws this path.
    TexturePtr texture = g_textures.getTexture("/a");
    EXPECT_TRUE(texture->isSmooth());
    EXPECT_TRUE(texture->isRepeat());

    program->bindMultiTextures();
    // Unit 0 is not among them; it stays free for the texture being drawn. GL reports the binding
    // of the active unit only, so each unit is selected before it is asked.
    for(GLenum unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3}) {
        glActiveTexture(unit);
        GLint binding = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
        EXPECT_EQ(GLuint(binding), texture->getId());
    }
    // The loop leaves unit 3 selected, and later texture calls act on whichever unit is active, so
    // unit 0 is selected again.
    glActiveTexture(GL_TEXTURE0);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
}

} // namespace
