// The world's named shader programs, with the default item and map programs made at start-up.
#include "world/shadermanager.h"

#include "core/logger.h"
#include "core/resourcemanager.h"
#include "graphics/graphics.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/paintershadersources.h"

namespace {

// Builds, links and hands out shader programs by name. The creating methods start from newProgram,
// which gives null without shader support, and those that compile pair a fragment stage with the
// same standard vertex code. Item and map variants reuse createFragmentShader and then bind their
// extra uniforms. The defaults are held both by members and under "Item" and "Map" in the name
// table.
std::string standardVertexCode()
{
    return std::string(vertexMainWithTexCoordSource) + positionFunctionSource;
}

std::string defaultFragmentCode()
{
    return std::string(fragmentMainSource) + textureColorFunctionSource;
}

} // namespace

ShaderManager::ShaderManager() = default;
ShaderManager::~ShaderManager() = default;

void ShaderManager::init()
{
    // Without shader support both default members stay null, so users of their getters must expect
    // null.
    if(!g_graphics.canUseShaders())
        return;
    m_defaultItemShader = createFragmentShaderFromCode("Item", defaultFragmentCode());
    if(m_defaultItemShader)
        m_defaultItemShader->bindUniformLocation(ITEM_ID_UNIFORM, "u_ItemId");
    m_defaultMapShader = createFragmentShaderFromCode("Map", defaultFragmentCode());
    // Called on the class rather than on a program, so it runs even when both creations above
    // failed.
    ShaderProgram::release();
}

// The members and the table each hold a reference to the defaults, so both must let go; a program
// still held elsewhere outlives this call.
void ShaderManager::terminate()
{
    m_defaultItemShader = nullptr;
    m_defaultMapShader = nullptr;
    m_shaders.clear();
}

PainterShaderProgramPtr ShaderManager::newProgram(const std::string& name)
{
    if(!g_graphics.canUseShaders()) {
        g_logger.error("unable to create shader '%s', shaders are not supported", name);
        return nullptr;
    }
    return PainterShaderProgramPtr(new PainterShaderProgram);
}

// Empty, for a script to complete: registered at once.
PainterShaderProgramPtr ShaderManager::createShader(const std::string& name)
{
    PainterShaderProgramPtr program = newProgram(name);
    // An entry already under this name is replaced, while holders of the former program keep
    // theirs.
    if(program)
        m_shaders[name] = program;
    return program;
}

// A program is registered only once it links, so a failing file never displaces a working program.
PainterShaderProgramPtr ShaderManager::createFragmentShader(const std::string& name, std::string file)
{
    PainterShaderProgramPtr program = newProgram(name);
    if(!program)
        return nullptr;
    program->addShaderFromSourceCode(Shader::Vertex, standardVertexCode());
    // The guessed path overwrites the parameter, so the messages below name the file really tried.
    file = g_resources.guessFilePath(file, "frag");
    if(!program->addShaderFromSourceFile(Shader::Fragment, file)) {
        g_logger.error("unable to load fragment shader '%s' from source file '%s'", name, file);
        return nullptr;
    }
    if(!program->link()) {
        g_logger.error("unable to link shader '%s' from file '%s'", name, file);
        return nullptr;
    }
    m_shaders[name] = program;
    return program;
}

PainterShaderProgramPtr ShaderManager::createFragmentShaderFromCode(const std::string& name, const std::string& code)
{
    PainterShaderProgramPtr program = newProgram(name);
    if(!program)
        return nullptr;
    program->addShaderFromSourceCode(Shader::Vertex, standardVertexCode());
    if(!program->addShaderFromSourceCode(Shader::Fragment, code)) {
        g_logger.error("unable to load fragment shader '%s'", name);
        return nullptr;
    }
    if(!program->link()) {
        g_logger.error("unable to link shader '%s'", name);
        return nullptr;
    }
    m_shaders[name] = program;
    return program;
}

PainterShaderProgramPtr ShaderManager::createItemShader(const std::string& name, const std::string& file)
{
    PainterShaderProgramPtr program = createFragmentShader(name, file);
    // Uniform locations exist only in a linked program, so binding has to follow successful
    // creation.
    if(program)
        program->bindUniformLocation(ITEM_ID_UNIFORM, "u_ItemId");
    return program;
}

PainterShaderProgramPtr ShaderManager::createMapShader(const std::string& name, const std::string& file)
{
    PainterShaderProgramPtr program = createFragmentShader(name, file);
    if(program) {
        // Slot 11 is also the item id's slot, so one program can carry the item uniform or the map
        // uniforms, not both.
        program->bindUniformLocation(MAP_CENTER_COORD, "u_MapCenterCoord");
        program->bindUniformLocation(MAP_GLOBAL_COORD, "u_MapGlobalCoord");
        program->bindUniformLocation(MAP_ZOOM, "u_MapZoom");
    }
    return program;
}

PainterShaderProgramPtr ShaderManager::getShader(const std::string& name) const
{
    // Looking up with find leaves the table unchanged for an unknown name, which gives null.
    auto it = m_shaders.find(name);
    return it != m_shaders.end() ? it->second : nullptr;
}
