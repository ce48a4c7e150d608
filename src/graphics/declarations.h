// Forward declarations and pointer types of the graphics layer.
#pragma once

#include "stdext/sharedobject.h"

class Graphics;
class Painter;
class PainterOGL;
class PainterOGL1;
class PainterOGL2;
class Texture;
class AnimatedTexture;
class TextureManager;
class FrameBuffer;
class FrameBufferPool;
class CoordinateBuffer;
class HardwareBuffer;
class Shader;
class ShaderProgram;
class PainterShaderProgram;
class BitmapFont;
class CachedText;
class FontManager;

using TexturePtr = stdext::shared_object_ptr<Texture>;
using AnimatedTexturePtr = stdext::shared_object_ptr<AnimatedTexture>;
using FrameBufferPtr = stdext::shared_object_ptr<FrameBuffer>;
using ShaderPtr = stdext::shared_object_ptr<Shader>;
using ShaderProgramPtr = stdext::shared_object_ptr<ShaderProgram>;
using PainterShaderProgramPtr = stdext::shared_object_ptr<PainterShaderProgram>;
using BitmapFontPtr = stdext::shared_object_ptr<BitmapFont>;
