// The light map of one map view: ambient light and soft round spots, built off-screen and multiplied over the map.
#include "world/lightview.h"

#include <algorithm>
#include <cmath>

#include "graphics/framebuffer.h"
#include "graphics/framebufferpool.h"
#include "graphics/texture.h"
#include "image/image.h"

namespace {

constexpr int kBubbleRadius = 256;
// At this intensity addLight's brightness reaches 1.0, so the cap keeps a light from exceeding its
// own colour.
constexpr int kMaxIntensity = 8;

bool sameColor(const Color& a, const Color& b)
{
    return a.r8() == b.r8() && a.g8() == b.g8() && a.b8() == b.b8() && a.a8() == b.a8();
}

} // namespace

LightView::LightView() : m_lightTexture(makeLightTexture()), m_lightBuffer(g_framebuffers.createFrameBuffer()) {}

LightView::~LightView() = default;

// White reaches out to centerRadius, then falls to black at the rim, squared for a softer edge.
// With factor 0.1 the white radius is 25; at distance 140 the ratio is 116 / 231, about 0.5, and
// the grey 64. The factor must stay below 1, or the divisor is no longer positive.
TexturePtr LightView::makeLightTexture(float centerFactor)
{
    const int size = kBubbleRadius * 2;
    const int centerRadius = static_cast<int>(centerFactor * kBubbleRadius);
    ImagePtr image(new Image(Size(size, size)));
    uint8_t* pixels = image->getPixelData();
    for(int y = 0; y < size; ++y) {
        for(int x = 0; x < size; ++x) {
            const float dx = static_cast<float>(kBubbleRadius - x);
            const float dy = static_cast<float>(kBubbleRadius - y);
            const float distance = std::sqrt(dx * dx + dy * dy);
            float intensity = (kBubbleRadius - distance) / static_cast<float>(kBubbleRadius - centerRadius);
            intensity = std::max(std::min(intensity, 1.0f), 0.0f);
            const auto grey = static_cast<uint8_t>(intensity * intensity * 255);
            uint8_t* pixel = pixels + (y * size + x) * 4;
            pixel[0] = pixel[1] = pixel[2] = grey;
            pixel[3] = 255;
        }
    }
    TexturePtr texture(new Texture(image, true));
    texture->setSmooth(true);
    return texture;
}

void LightView::resize(const Size& size)
{
    m_lightBuffer->resize(size);
}

void LightView::addLight(const Point& center, float scaleFactor, const Light& light)
{
    const int intensity = std::min<int>(light.intensity, kMaxIntensity);
    // Intensity 8 at scale 1 gives 256, the texture's own radius.
    const int radius = static_cast<int>(intensity * 32 * scaleFactor);

    Color color = Color::from8bit(light.color);
    // Runs from 0.5 at intensity 0 through 0.75 at 4 to 1.0 at 8, so weak lights shrink more than
    // they dim.
    const float brightness = intensity * 0.125f * 0.5f + 0.5f;
    color.setRGBA(color.r() * brightness, color.g() * brightness, color.b() * brightness, color.a());

    // When spots are summed, a repeat of the last source would brighten it twice. Only the latest
    // entry is compared, so equal lights with another between them both count.
    if(m_blendEquation == Painter::BlendEquationAdd && !m_lightSources.empty()) {
        const LightSource& last = m_lightSources.back();
        if(last.center == center && last.radius == radius && sameColor(last.color, color))
            return;
    }
    m_lightSources.push_back(LightSource{color, center, radius});
}

// Needs a buffer sized by resize. The sources stay in the list afterwards, so reset has to be
// called before the next frame's lights are added.
void LightView::draw(const Rect& dest, const Rect& src)
{
    g_painter->pushAndResetState();
    m_lightBuffer->bind();

    // Replace overwrites the previous frame's light, so no separate clear is needed.
    g_painter->setCompositionMode(Painter::CompositionReplace);
    Color ambient = Color::from8bit(m_globalLight.color);
    // Ambient intensity is a share of 255, unlike the sources' scale of 0 to 8.
    const float level = m_globalLight.intensity / 255.0f;
    ambient.setRGBA(ambient.r() * level, ambient.g() * level, ambient.b() * level, ambient.a());
    g_painter->setColor(ambient);
    g_painter->fillRect(Rect(Point(0, 0), m_lightBuffer->getSize()));

    g_painter->setBlendEquation(m_blendEquation);
    g_painter->setCompositionMode(Painter::CompositionAdd);
    const Rect spot(Point(0, 0), m_lightTexture->getSize());
    for(const LightSource& source : m_lightSources) {
        g_painter->setColor(source.color);
        g_painter->drawTexturedRect(Rect(source.center.x - source.radius, source.center.y - source.radius,
                                         source.radius * 2, source.radius * 2),
                                    m_lightTexture, spot);
    }

    // The buffer must be released before it is drawn, so that it lands on the target bound before.
    // Modulate then multiplies: white light leaves the map as it is, black hides it.
    m_lightBuffer->release();
    g_painter->setCompositionMode(Painter::CompositionModulate);
    m_lightBuffer->draw(dest, src);
    g_painter->popState();
}
