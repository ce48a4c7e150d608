// An OpenGL 2-D texture with the bookkeeping the painters need: picture and GL sizes, its matrix, sampling options.
#pragma once

#include <cstdint>

#include "graphics/declarations.h"
#include "image/declarations.h"
#include "stdext/matrix.h"
#include "stdext/rect.h"
#include "stdext/sharedobject.h"

class Texture : public stdext::shared_object {
public:
    // No GL name: draws nothing and makes no GL call.
    Texture();
    // Empty RGBA storage; a size the device refuses leaves it without a GL name.
    explicit Texture(const Size& size);
    Texture(const ImagePtr& image, bool buildMipmaps = false, bool compress = false);
    ~Texture() override;

    void uploadImage(const ImagePtr& image, bool buildMipmaps, bool compress);
    virtual bool buildMipmaps();
    // Copies the window region (GL window coordinates, origin bottom-left) into the texture,
    // its bottom row at texel row texelY.
    void copyFromScreen(const Rect& screenRect, int texelY = 0);

    virtual void setSmooth(bool smooth);
    virtual void setRepeat(bool repeat);
    void setUpsideDown(bool upsideDown);
    void setTime(int64_t time) { m_time = time; }

    unsigned int getId() const { return m_id; }
    int64_t getTime() const { return m_time; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    const Size& getSize() const { return m_size; }
    const Size& getGlSize() const { return m_glSize; }
    const Matrix3& getTextureMatrix() const { return m_textureMatrix; }
    bool isEmpty() const { return m_id == 0; }
    bool hasMipmaps() const { return m_hasMipmaps; }
    bool isSmooth() const { return m_smooth; }
    bool isRepeat() const { return m_repeat; }
    bool isUpsideDown() const { return m_upsideDown; }
    virtual bool isAnimated() const { return false; }

protected:
    // Stores the sizes and the matrix when the device accepts the size; logs and refuses otherwise.
    bool setupSize(const Size& size, bool forcePowerOfTwo = false);
    void createTexture();
    void bind();
    void setupWrap();
    void setupFilters();
    void setupTranformMatrix();
    void setupPixels(int level, const Size& size, const uint8_t* pixels, int channels = 4, bool compress = false);

    unsigned int m_id = 0;
    int64_t m_time = 0;
    Size m_size{-1, -1};
    Size m_glSize{-1, -1};
    Matrix3 m_textureMatrix;
    bool m_hasMipmaps = false;
    bool m_smooth = false;
    bool m_upsideDown = false;
    bool m_repeat = false;
};
