// Forward declarations and pointer types of the graphics layer.
#pragma once

#include "stdext/sharedobject.h"

namespace Fw {

// The frame draws a background pane that it may cache and a foreground pane over it.
enum DrawPane {
    // The values are bits, so BothPanes is 1 | 2 = 3 and a test such as pane & ForegroundPane
    // holds for it too. Another pane would need the next free bit, 4.
    ForegroundPane = 1,
    BackgroundPane = 2,
    BothPanes = 3
};

} // namespace Fw

class Graphics;
class Painter;
// The device creates both painters in its init and deletes them in its terminate, so they are
// handed round as raw pointers and have no shared pointer type below.
class PainterOGL;
class PainterOGL1;
class PainterOGL2;
class Texture;
class AnimatedTexture;
class TextureManager;
class FrameBuffer;
class FrameBufferPool;
// Enough for a reference or pointer parameter; a class that holds one by value, as CachedText
// does, has to include the full header.
class CoordinateBuffer;
class HardwareBuffer;
class Shader;
class ShaderProgram;
class PainterShaderProgram;
class Particle;
class ParticleType;
class ParticleEmitter;
class ParticleAffector;
class GravityAffector;
class AttractionAffector;
class ParticleSystem;
class ParticleEffectType;
class ParticleEffect;
class ParticleManager;

class BitmapFont;
// Neither this nor FontManager derives from shared_object, so only BitmapFont of these three gets
// a pointer type.
class CachedText;
class FontManager;

using TexturePtr = stdext::shared_object_ptr<Texture>;
using AnimatedTexturePtr = stdext::shared_object_ptr<AnimatedTexture>;
using FrameBufferPtr = stdext::shared_object_ptr<FrameBuffer>;
using ShaderPtr = stdext::shared_object_ptr<Shader>;
using ShaderProgramPtr = stdext::shared_object_ptr<ShaderProgram>;
using PainterShaderProgramPtr = stdext::shared_object_ptr<PainterShaderProgram>;
using ParticlePtr = stdext::shared_object_ptr<Particle>;
using ParticleTypePtr = stdext::shared_object_ptr<ParticleType>;
using ParticleEmitterPtr = stdext::shared_object_ptr<ParticleEmitter>;
using ParticleAffectorPtr = stdext::shared_object_ptr<ParticleAffector>;
using ParticleSystemPtr = stdext::shared_object_ptr<ParticleSystem>;
using ParticleEffectTypePtr = stdext::shared_object_ptr<ParticleEffectType>;
using ParticleEffectPtr = stdext::shared_object_ptr<ParticleEffect>;

using BitmapFontPtr = stdext::shared_object_ptr<BitmapFont>;
