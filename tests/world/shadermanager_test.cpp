// The world's shader registry: defaults at start, programs from files and text, failures that leave it as it was.
#include "world/shadermanager.h"

#include <cstdio>
#include <fstream>

#include "graphics/paintershaderprogram.h"
#include "graphics/paintershadersources.h"
#include "support/command.h"
#include "support/graphicsfixture.h"
#include "support/logcapture.h"

namespace {

// The text is the shared main source with a calculatePixel body after it, as calculatePixel alone
// does not link (see nomain.frag below). All three map uniforms feed the texture coordinate,
// because a linker may drop a uniform that has no effect on the result, and its location would
// then be -1.
const std::string kMapFragment = std::string(fragmentMainSource) + R"(
varying mediump vec2 v_TexCoord;
uniform lowp vec4 u_Color;
uniform sampler2D u_Tex0;
uniform highp vec2 u_MapCenterCoord;
uniform highp vec2 u_MapGlobalCoord;
uniform highp float u_MapZoom;
lowp vec4 calculatePixel() {
    return texture2D(u_Tex0, v_TexCoord + (u_MapCenterCoord + u_MapGlobalCoord) * u_MapZoom) * u_Color;
}
)";

// Gives each test a newly initialised g_shaders and a directory, files.path, from which shaders
// are loaded by name.
class ShaderManagerTest : public qvtest::TextureFilesTest {
protected:
    void SetUp() override
    {
        // The base comes first because init() compiles and links the two default programs, which
        // needs a current GL context.
        TextureFilesTest::SetUp();
        g_shaders.init();
    }
    void TearDown() override
    {
        // Programs are let go while the context still exists. The first test has already called
        // terminate() by this point, so a second call must be harmless.
        g_shaders.terminate();
        TextureFilesTest::TearDown();
    }
    void write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps newlines as written. The temporary stream closes at the end of the
        // statement, so the text is on disk before a shader is loaded from it.
        std::ofstream(files.path / name, std::ios::binary) << text;
    }
};

TEST_F(ShaderManagerTest, StartsWithLinkedItemAndMapDefaults)
{
    const PainterShaderProgramPtr item = g_shaders.getDefaultItemShader(), map = g_shaders.getDefaultMapShader();
    ASSERT_TRUE(item && map);
    EXPECT_NE(item, map);
    EXPECT_TRUE(item->isLinked() && map->isLinked());
    EXPECT_EQ(g_shaders.getShader("Item"), item);
    EXPECT_EQ(g_shaders.getShader("Map"), map);
    EXPECT_EQ(ShaderProgram::getCurrentProgram(), 0u) << "no program stays current";
    EXPECT_EQ(g_shaders.getShader("nothing"), nullptr);
    // The locals item and map still hold their programs here, so the null answers below come from
    // the registry letting go of them and not from the programs being gone.
    g_shaders.terminate();
    EXPECT_EQ(g_shaders.getDefaultItemShader(), nullptr);
    EXPECT_EQ(g_shaders.getShader("Item"), nullptr);
}

TEST_F(ShaderManagerTest, MapShadersLoadTheirFileAndBindTheMapUniforms)
{
    write("x.frag", kMapFragment);
    // Three spellings of one file: without the extension, with it, and with a leading slash. Each
    // pass registers "m" again, so the lookup must return the program just made, not the one from
    // the pass before.
    for(const char* file : {"x", "x.frag", "/x"}) {
        SCOPED_TRACE(file);
        const PainterShaderProgramPtr map = g_shaders.createMapShader("m", file);
        ASSERT_TRUE(map);
        EXPECT_TRUE(map->isLinked());
        EXPECT_EQ(g_shaders.getShader("m"), map);
        // GL answers -1 for a uniform that the linked program does not have, so zero or more means
        // the slot was bound.
        for(int slot : {ShaderManager::MAP_CENTER_COORD, ShaderManager::MAP_GLOBAL_COORD, ShaderManager::MAP_ZOOM})
            EXPECT_GE(map->getUniformLocation(slot), 0) << slot;
        EXPECT_GE(map->getUniformLocation(PainterShaderProgram::TRANSFORM_MATRIX_UNIFORM), 0)
            << "the painter's own slots stay theirs";
    }
    const PainterShaderProgramPtr second = g_shaders.createFragmentShader("m", "x");
    EXPECT_EQ(g_shaders.getShader("m"), second) << "the later of two programs under one name";
}

TEST_F(ShaderManagerTest, AFailingProgramIsLoggedAndLeavesTheRegistryAsItWas)
{
    // The failures come at different stages: "missing" is never written, broken.frag does not
    // compile, and nomain.frag compiles but has no main to link.
    write("good.frag", kMapFragment);
    write("broken.frag", "this is not a shader");
    write("nomain.frag", "lowp vec4 calculatePixel() { return vec4(1.0); }\n");
    // Registered under "s", the same name the failing attempts use, so a failure that cleared or
    // replaced the entry would show.
    const PainterShaderProgramPtr good = g_shaders.createFragmentShader("s", "good");
    ASSERT_TRUE(good);
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"missing", "unable to load fragment shader 's' from source file 'missing.frag'"},
        {"broken", "unable to load fragment shader 's' from source file 'broken.frag'"},
        {"nomain.frag", "unable to link shader 's' from file 'nomain.frag'"},
    };
    for(const auto& c : cases) {
        EXPECT_EQ(g_shaders.createFragmentShader("s", c.file), nullptr) << c.file;
        EXPECT_EQ(qvtest::lastLogged(), std::string("ERROR: ") + c.message);
        EXPECT_EQ(g_shaders.getShader("s"), good) << "the working program stays";
        // "t" has never held a program, so this checks that a failure leaves no entry behind. It
        // follows the log check because it may log a message of its own.
        EXPECT_EQ(g_shaders.createItemShader("t", c.file), nullptr);
        EXPECT_EQ(g_shaders.getShader("t"), nullptr) << c.file;
    }
    // Source given as text has no file to name, so the messages end after the shader's name. The
    // first text fails to compile, the second to link.
    EXPECT_EQ(g_shaders.createFragmentShaderFromCode("c", "not glsl"), nullptr);
    EXPECT_EQ(qvtest::lastLogged(), "ERROR: unable to load fragment shader 'c'");
    EXPECT_EQ(g_shaders.createFragmentShaderFromCode("c", "lowp vec4 f() { return vec4(1.0); }\n"), nullptr);
    EXPECT_EQ(qvtest::lastLogged(), "ERROR: unable to link shader 'c'");
    EXPECT_EQ(g_shaders.getShader("c"), nullptr);

    // An empty program is registered at once, for a script to complete.
    const PainterShaderProgramPtr empty = g_shaders.createShader("e");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isLinked());
    EXPECT_EQ(g_shaders.getShader("e"), empty);
}

// Run by the next test in a child without the shader extensions; prints what the manager made of it.
TEST_F(ShaderManagerTest, DISABLED_ReportWithoutShaders)
{
    // SetUp has already run init() without shader support; creating "x" last makes its error the
    // one that lastLogged() returns.
    const PainterShaderProgramPtr created = g_shaders.createShader("x");
    // The parent test compares this line as a whole, so the format and its expected string must
    // change together.
    std::printf("report shaders=%d item=%d map=%d created=%d logged=\"%s\"\n", g_graphics.canUseShaders(),
                bool(g_shaders.getDefaultItemShader()), bool(g_shaders.getDefaultMapShader()), bool(created),
                qvtest::lastLogged().c_str());
    // Output to a pipe is buffered, so it is flushed here to reach the parent.
    std::fflush(stdout);
}

// A plain TEST without the fixture, because the extensions must be hidden before a context is
// created, which takes a process of its own.
TEST(ShaderManagerWithoutShaders, EveryCreationFailsAndTheDefaultsStayNull)
{
    const std::string report =
        qvtest::childReport("MESA_EXTENSION_OVERRIDE='-GL_ARB_vertex_shader -GL_ARB_fragment_shader'",
                            "ShaderManagerTest.DISABLED_ReportWithoutShaders");
    EXPECT_EQ(report, "report shaders=0 item=0 map=0 created=0 "
                      "logged=\"ERROR: unable to create shader 'x', shaders are not supported\"");
}

} // namespace
