// The drawing interface: the reset every engine shares and the counted shader program.
#include "graphics/painter.h"

#include "graphics/paintershaderprogram.h"

Painter::~Painter() = default;

void Painter::setShaderProgram(PainterShaderProgram* shaderProgram)
{
    m_shaderProgram = shaderProgram;
}

PainterShaderProgram* Painter::getShaderProgram() const
{
    return m_shaderProgram.get();
}
