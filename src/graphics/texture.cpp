// GL textures: size rules of the device, uploads with mipmap levels, sampling options and screen copies.
#include "graphics/texture.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/logger.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "image/image.h"

namespace {

// Creates GL textures and keeps picture size, storage size and matrix in step. setupSize decides
// first; when it refuses, the constructors make no GL name, and methods that find m_id at 0 return
// early. Otherwise the name is made and bound before pixels, wrap and filters are set, because
// those GL calls act on the bound texture. Sampling options live in members and reach GL at once
// only if a name exists. Where the storage needs power-of-two sides, powerOfTwoAtLeast rounds each
// side up: 100 gives 128, 64 stays 64, and 0 or less gives 0.
int powerOfTwoAtLeast(int n)
{
    if(n <= 0)
        return 0;
    int p = 1;
    while(p < n)
        p <<= 1;
    return p;
}

} // namespace

Texture::Texture() = default;

Texture::Texture(const Size& size)
{
    if(!setupSize(size))
        return;
    createTexture();
    bind();
    // With a null pointer glTexImage2D only reserves storage; the texels are undefined until
    // something is drawn or copied into them.
    setupPixels(0, m_glSize, nullptr);
    setupWrap();
    setupFilters();
}

Texture::Texture(const ImagePtr& image, bool buildMipmaps, bool compress)
{
    // A refused picture gets no GL name, so it is drawn as nothing and touches no GL state.
    if(!setupSize(image->getSize(), buildMipmaps))
        return;
    createTexture();
    uploadImage(image, buildMipmaps, compress);
}

Texture::~Texture()
{
    // The name is deleted only while g_graphics reports itself ok, since the GL call needs a live
    // context. forgetTexture is called either way, even with an id of 0.
    if(m_id && g_graphics.isOk())
        glDeleteTextures(1, &m_id);
    g_graphics.forgetTexture(this, m_id);
}

void Texture::createTexture()
{
    glGenTextures(1, &m_id);
}

// The setup methods and glGenerateMipmap name no texture of their own, so callers must bind before
// they use them.
void Texture::bind()
{
    if(g_painter)
        g_painter->setTexture(this);
    else
        glBindTexture(GL_TEXTURE_2D, m_id);
}

bool Texture::setupSize(const Size& size, bool forcePowerOfTwo)
{
    Size glSize = size;
    if(!g_graphics.canUseNonPowerOfTwoTextures() || forcePowerOfTwo)
        glSize = Size(powerOfTwoAtLeast(size.width()), powerOfTwoAtLeast(size.height()));

    const int maxSize = g_graphics.getMaxTextureSize();
    // The rounded size is what counts: with a limit of 4096, a side of 4097 that has to become
    // 8192 is refused, though the message prints the picture's own size.
    if(std::max(glSize.width(), glSize.height()) > maxSize) {
        g_logger.error("loading texture with size %dx%d failed, the maximum size allowed by the graphics card is "
                       "%dx%d,to prevent crashes the texture will be displayed as a blank texture",
                       size.width(), size.height(), maxSize, maxSize);
        return false;
    }
    // Nothing is stored before the check has passed, so a refused size leaves the old sizes and
    // matrix, which still fit the storage already in GL.
    m_size = size;
    m_glSize = glSize;
    setupTranformMatrix();
    return true;
}

// Also serves to replace the picture of a live texture, whose name stays the same while sizes and
// matrix follow the new image. With buildMipmaps the image needs four bytes per pixel, as
// nextMipmap throws on others.
void Texture::uploadImage(const ImagePtr& image, bool buildMipmaps, bool compress)
{
    if(!m_id || !setupSize(image->getSize(), buildMipmaps))
        return;

    // The levels are made by reducing a copy: the caller's image stays as it was.
    ImagePtr glImage = image;
    // The padded copy has the picture in its top-left corner and zero bytes elsewhere. A 100x50
    // picture in 128x64 storage leaves 28 columns and 14 rows clear, which the matrix keeps out of
    // reach of picture coordinates.
    if(m_glSize != image->getSize() || buildMipmaps) {
        glImage = new Image(m_glSize, image->getBpp());
        glImage->paste(image);
    }

    bind();
    int level = 0;
    setupPixels(level, glImage->getSize(), glImage->getPixelData(), glImage->getBpp(), compress);
    if(buildMipmaps) {
        // An 8x4 base gives levels of 4x2, 2x1 and 1x1. The chain has to reach 1x1, or GL treats
        // the texture as incomplete under a mipmap filter.
        while(glImage->nextMipmap())
            setupPixels(++level, glImage->getSize(), glImage->getPixelData(), glImage->getBpp(), compress);
        m_hasMipmaps = true;
    }
    // Runs after m_hasMipmaps is settled, because setupFilters chooses the minifying filter by it.
    setupWrap();
    setupFilters();
}

bool Texture::buildMipmaps()
{
    if(!g_graphics.canGenerateMipmaps() || !m_id)
        return false;
    bind();
    // The flag is raised before setupFilters so that the mipmap filters are chosen; later calls
    // only generate the levels again.
    if(!m_hasMipmaps) {
        m_hasMipmaps = true;
        setupFilters();
    }
    // The levels are derived from level 0 as it is now, so call this again after the base level
    // changes, for instance after copyFromScreen.
    glGenerateMipmap(GL_TEXTURE_2D);
    return true;
}

void Texture::copyFromScreen(const Rect& screenRect, int texelY)
{
    if(!m_id)
        return;
    bind();
    // Writes into level 0 of the existing storage and never enlarges it: a region that reaches
    // past the GL size is a GL error and copies nothing.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, texelY, screenRect.x(), screenRect.y(), screenRect.width(),
                        screenRect.height());
}

void Texture::setSmooth(bool smooth)
{
    // Only switching smoothing on depends on the device; a refused request leaves m_smooth as it
    // was.
    if(smooth && !g_graphics.canUseBilinearFiltering())
        return;
    if(smooth == m_smooth)
        return;
    m_smooth = smooth;
    if(!m_id)
        return;
    bind();
    setupFilters();
}

void Texture::setRepeat(bool repeat)
{
    if(m_repeat == repeat)
        return;
    m_repeat = repeat;
    if(!m_id)
        return;
    bind();
    setupWrap();
}

// Affects only the matrix, so it needs no GL name and no bind.
void Texture::setUpsideDown(bool upsideDown)
{
    if(m_upsideDown == upsideDown)
        return;
    m_upsideDown = upsideDown;
    setupTranformMatrix();
}

void Texture::setupWrap()
{
    // A device without clamp-to-edge gets GL_REPEAT even when m_repeat is false.
    const GLint wrap = (m_repeat || !g_graphics.canUseClampToEdge()) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void Texture::setupFilters()
{
    // A mipmap filter is used only when the levels exist, since sampling an incomplete chain
    // fails. Magnifying has no mipmap variants, so magFilter depends on smoothing alone.
    GLint minFilter, magFilter;
    if(m_smooth) {
        minFilter = m_hasMipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        magFilter = GL_LINEAR;
    } else {
        minFilter = m_hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
        magFilter = GL_NEAREST;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

void Texture::setupTranformMatrix()
{
    const float w = float(m_glSize.width()), h = float(m_glSize.height());
    // Maps picture pixels to texture coordinates. For a 100x50 picture in 128x64 storage, x = 100
    // gives 100 / 128 = 0.78. Upside down, y becomes (50 - y) / 64, so y = 0 gives 0.78 and y = 50
    // gives 0: the flip is about the picture's height, not the storage's.
    if(m_upsideDown)
        m_textureMatrix = Matrix3(1.0f / w, 0.0f, 0.0f, 0.0f, -1.0f / h, 0.0f, 0.0f, float(m_size.height()) / h, 1.0f);
    else
        m_textureMatrix = Matrix3(1.0f / w, 0.0f, 0.0f, 0.0f, 1.0f / h, 0.0f, 0.0f, 0.0f, 1.0f);
}

void Texture::setupPixels(int level, const Size& size, const uint8_t* pixels, int channels, bool compress)
{
    GLenum format = GL_RGBA;
    switch(channels) {
    case 1:
        format = GL_LUMINANCE;
        break;
    case 2:
        format = GL_LUMINANCE_ALPHA;
        break;
    case 3:
        format = GL_RGB;
        break;
    default:
        break;
    }
    // GL stores RGBA whatever the source channels are; format only describes the bytes handed in.
    const GLint internalFormat = compress ? GL_COMPRESSED_RGBA : GL_RGBA;
    // Rows of other widths are not padded to four bytes.
    if(channels != 4)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level, internalFormat, size.width(), size.height(), 0, format, GL_UNSIGNED_BYTE,
                 pixels);
    // Puts back GL's initial alignment, so that this upload leaves no changed unpack state behind.
    if(channels != 4)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
