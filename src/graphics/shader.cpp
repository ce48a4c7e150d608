// One GL shader object: desktop GLSL gets empty precision qualifiers in front of every text.
#include "graphics/shader.h"

#include <GL/glew.h>

#include <vector>

#include "core/logger.h"
#include "core/resourcemanager.h"
#include "graphics/graphics.h"

namespace {

constexpr const char* kPrecisionPrefix = "#define lowp\n#define mediump\n#define highp\n";

} // namespace

Shader::Shader(ShaderType shaderType) : m_shaderType(shaderType)
{
    m_shaderId = glCreateShader(shaderType == Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if(!m_shaderId)
        g_logger.fatal("Unable to create GL shader");
}

Shader::~Shader()
{
    if(m_shaderId && g_graphics.isOk())
        glDeleteShader(m_shaderId);
}

bool Shader::compileSourceCode(const std::string& sourceCode)
{
    const std::string code = kPrecisionPrefix + sourceCode;
    const char* text = code.c_str();
    glShaderSource(m_shaderId, 1, &text, nullptr);
    glCompileShader(m_shaderId);
    GLint status = GL_FALSE;
    glGetShaderiv(m_shaderId, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

bool Shader::compileSourceFile(const std::string& sourceFile)
{
    try {
        return compileSourceCode(g_resources.readFileContents(sourceFile));
    } catch(const std::exception& e) {
        // Only a failed read is logged here; a compile error just returns false, and the caller
        // fetches its text from log().
        g_logger.error("unable to load shader source form file '%s': %s", sourceFile, std::string(e.what()));
        return false;
    }
}

std::string Shader::log()
{
    GLint length = 0;
    glGetShaderiv(m_shaderId, GL_INFO_LOG_LENGTH, &length);
    // GL counts the closing null, so a length of 1 is an empty log.
    if(length < 2)
        return {};
    std::vector<char> text(size_t(length) + 1);
    glGetShaderInfoLog(m_shaderId, length, nullptr, text.data());
    return text.data();
}
