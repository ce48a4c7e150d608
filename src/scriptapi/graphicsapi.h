// Script API of the graphics device and shader programs: the g_graphics table, ShaderProgram, PainterShaderProgram.
#pragma once

void registerGraphicsApi();
void registerShaderProgramClasses();
