// One GL shader object compiled from a text or a file.
#pragma once

#include <string>

#include "stdext/sharedobject.h"

// Owns one GL shader name from construction to destruction; source is compiled into it as text or
// from a file, log() explains a failed compile, and ShaderProgram attaches it by its id.
class Shader : public stdext::shared_object {
public:
    enum ShaderType {
        Vertex = 0,
        Fragment = 1
    };

    explicit Shader(ShaderType shaderType);
    ~Shader() override;

    bool compileSourceCode(const std::string& sourceCode);
    bool compileSourceFile(const std::string& sourceFile);
    std::string log();

    unsigned int getShaderId() const { return m_shaderId; }
    ShaderType getShaderType() const { return m_shaderType; }

private:
    ShaderType m_shaderType;
    unsigned int m_shaderId = 0;
};
