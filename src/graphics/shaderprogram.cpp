// One GL program object: attached shaders, a lazy link, numbered uniform locations and the one current program.
#include "graphics/shaderprogram.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/logger.h"
#include "graphics/graphics.h"

// Wraps a GL program whose shaders are compiled, attached and then linked on the first bind. The
// link state decides what bind does: adding a shader clears it, and a failed link is remembered.
// The id of the program in use is shared by all instances to spare repeated glUseProgram calls, so
// it holds only while programs are switched through bind and release. Attribute names must be
// bound before the link, uniform slots looked up after it.
unsigned int ShaderProgram::s_currentProgram = 0;

ShaderProgram::ShaderProgram()
{
    // -1 is the location GL silently ignores, so a slot that was never looked up can be set
    // without effect.
    std::fill(std::begin(m_uniformLocation), std::end(m_uniformLocation), -1);
    m_programId = glCreateProgram();
    if(!m_programId)
        g_logger.fatal("Unable to create GL shader program");
}

ShaderProgram::~ShaderProgram()
{
    // A later program may get this name; it must not be taken for the current one.
    if(s_currentProgram == m_programId)
        s_currentProgram = 0;
    if(m_programId && g_graphics.isOk())
        glDeleteProgram(m_programId);
}

bool ShaderProgram::addShader(const ShaderPtr& shader)
{
    glAttachShader(m_programId, shader->getShaderId());
    m_linked = false;
    m_linkFailed = false;
    // The reference keeps the shader object alive as long as the program.
    m_shaders.push_back(shader);
    return true;
}

bool ShaderProgram::addShaderFromSourceCode(Shader::ShaderType shaderType, const std::string& sourceCode)
{
    ShaderPtr shader(new Shader(shaderType));
    if(!shader->compileSourceCode(sourceCode)) {
        g_logger.error("failed to compile shader: %s", shader->log());
        return false;
    }
    return addShader(shader);
}

bool ShaderProgram::addShaderFromSourceFile(Shader::ShaderType shaderType, const std::string& sourceFile)
{
    ShaderPtr shader(new Shader(shaderType));
    if(!shader->compileSourceFile(sourceFile)) {
        g_logger.error("failed to compile shader: %s", shader->log());
        return false;
    }
    return addShader(shader);
}

bool ShaderProgram::link()
{
    if(m_linked)
        return true;
    glLinkProgram(m_programId);
    GLint status = GL_FALSE;
    glGetProgramiv(m_programId, GL_LINK_STATUS, &status);
    m_linked = status != GL_FALSE;
    m_linkFailed = !m_linked;
    if(!m_linked)
        QV_TRACE_WARNING(log());
    return m_linked;
}

bool ShaderProgram::bind()
{
    // A current program that gained a shader is no longer linked, so it falls through and is
    // linked again.
    if(s_currentProgram == m_programId && m_linked)
        return true;
    if(!m_linked && (m_linkFailed || !link()))
        return false;
    glUseProgram(m_programId);
    s_currentProgram = m_programId;
    return true;
}

void ShaderProgram::release()
{
    if(s_currentProgram != 0) {
        s_currentProgram = 0;
        glUseProgram(0);
    }
}

std::string ShaderProgram::log()
{
    GLint length = 0;
    glGetProgramiv(m_programId, GL_INFO_LOG_LENGTH, &length);
    if(length < 2)
        return {};
    std::vector<char> text(size_t(length) + 1);
    glGetProgramInfoLog(m_programId, length, nullptr, text.data());
    return text.data();
}

void ShaderProgram::bindAttributeLocation(int location, const char* name)
{
    // GL applies this at the next link; on a linked program link() returns early, so the call
    // changes nothing.
    glBindAttribLocation(m_programId, static_cast<GLuint>(location), name);
}

void ShaderProgram::bindUniformLocation(int slot, const char* name)
{
    // Needs a linked program and a slot from 0 to kMaxUniforms - 1; a new link may move locations,
    // so look them up again.
    m_uniformLocation[slot] = glGetUniformLocation(m_programId, name);
}

void ShaderProgram::setUniformValue(int slot, float x, float y)
{
    glUniform2f(m_uniformLocation[slot], x, y);
}

void ShaderProgram::setUniformValue(int slot, float value)
{
    glUniform1f(m_uniformLocation[slot], value);
}
