// The world's named shader programs, with the default item and map programs made at start-up.
#pragma once

#include <string>
#include <unordered_map>

#include "graphics/declarations.h"

class ShaderManager {
public:
    // After the painter's own uniforms, which end with the transform matrix at 10.
    enum {
        ITEM_ID_UNIFORM = 11,
        MAP_CENTER_COORD = 11,
        MAP_GLOBAL_COORD = 12,
        MAP_ZOOM = 13
    };

    ShaderManager();
    ~ShaderManager();

    void init();
    void terminate();

    PainterShaderProgramPtr createShader(const std::string& name);
    PainterShaderProgramPtr createFragmentShader(const std::string& name, std::string file);
    PainterShaderProgramPtr createFragmentShaderFromCode(const std::string& name, const std::string& code);
    PainterShaderProgramPtr createItemShader(const std::string& name, const std::string& file);
    PainterShaderProgramPtr createMapShader(const std::string& name, const std::string& file);

    const PainterShaderProgramPtr& getDefaultItemShader() const { return m_defaultItemShader; }
    const PainterShaderProgramPtr& getDefaultMapShader() const { return m_defaultMapShader; }
    PainterShaderProgramPtr getShader(const std::string& name) const;

private:
    // A new unregistered program; null, logged, without shader support.
    PainterShaderProgramPtr newProgram(const std::string& name);

    PainterShaderProgramPtr m_defaultItemShader;
    PainterShaderProgramPtr m_defaultMapShader;
    std::unordered_map<std::string, PainterShaderProgramPtr> m_shaders;
};

extern ShaderManager g_shaders;
