// One GL program object: attached shaders, a lazy link, numbered uniform locations and the one current program.
#pragma once

#include <string>
#include <vector>

#include "graphics/declarations.h"
#include "graphics/shader.h"
#include "lua/luaobject.h"

class ShaderProgram : public LuaObject {
public:
    static constexpr int kMaxUniforms = 30;

    ShaderProgram();
    ~ShaderProgram() override;

    bool addShader(const ShaderPtr& shader);
    bool addShaderFromSourceCode(Shader::ShaderType shaderType, const std::string& sourceCode);
    bool addShaderFromSourceFile(Shader::ShaderType shaderType, const std::string& sourceFile);
    virtual bool link();
    // False while the program cannot link; a failed link is not tried again until a shader is added.
    bool bind();
    static void release();
    std::string log();

    void bindAttributeLocation(int location, const char* name);
    void bindUniformLocation(int slot, const char* name);
    int getUniformLocation(int slot) const { return m_uniformLocation[slot]; }
    // On the bound program; a slot whose uniform the program lacks takes nothing.
    void setUniformValue(int slot, float x, float y);
    void setUniformValue(int slot, float value);

    bool isLinked() const { return m_linked; }
    bool linkFailed() const { return m_linkFailed; }
    unsigned int getProgramId() const { return m_programId; }
    static unsigned int getCurrentProgram() { return s_currentProgram; }

protected:
    bool m_linked = false;
    bool m_linkFailed = false;
    unsigned int m_programId = 0;
    std::vector<ShaderPtr> m_shaders;
    int m_uniformLocation[kMaxUniforms];

private:
    static unsigned int s_currentProgram;
};
