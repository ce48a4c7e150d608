// A thing type's phase pictures and textures, drawing one frame of it and exporting its sprites.
#include "world/thingtype.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "graphics/painter.h"
#include "graphics/texture.h"
#include "image/image.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "world/lightview.h"
#include "world/spritemanager.h"

namespace {

// The colour each mask layer picks from sprite layer 1: red, green, blue, yellow.
const uint8_t maskColors[5][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

// Copies the 32 x 32 sprite at dest, skipping its transparent pixels and whatever falls outside.
void copySprite(Image& picture, const Image& sprite, const Point& dest, int maskLayer)
{
    // The cast is needed because getPixelData is called on a const image here; the sprite's pixels
    // are only read.
    const uint8_t* src = const_cast<Image&>(sprite).getPixelData();
    uint8_t* dst = picture.getPixelData();
    const int pw = picture.getWidth(), ph = picture.getHeight();
    const int sw = sprite.getWidth(), sh = sprite.getHeight();
    // Indexed without a check, so maskLayer must be 0 to 4. Layer 0 means a plain copy and its
    // black entry is not compared with anything.
    const uint8_t* key = maskColors[maskLayer];
    for(int y = 0; y < sh; ++y) {
        const int ty = dest.y + y;
        if(ty < 0 || ty >= ph)
            continue;
        for(int x = 0; x < sw; ++x) {
            const int tx = dest.x + x;
            if(tx < 0 || tx >= pw)
                continue;
            // Four bytes per pixel are assumed in both images, which is why the caller tests the
            // sprite's bpp first. Row 2, column 5 of a 32 pixel wide sprite starts at byte (2 * 32
            // + 5) * 4 = 276.
            const uint8_t* s = src + (size_t(y) * sw + x) * 4;
            uint8_t* d = dst + (size_t(ty) * pw + tx) * 4;
            if(maskLayer > 0) {
                // The mask's own colour becomes white; every other pixel is dropped.
                if(s[0] == key[0] && s[1] == key[1] && s[2] == key[2] && s[3] == 255)
                    std::fill(d, d + 4, uint8_t(255));
                continue;
            }
            // There is no blending: a pixel with any alpha replaces what an earlier layer put
            // there.
            if(s[3] != 0)
                std::copy(s, s + 4, d);
        }
    }
}

} // namespace

bool ThingType::fitsTexture(Size& cells) const
{
    // Zero or negative sizes end here, before they reach the unsigned casts below or
    // composePhase's division by the width.
    if(m_null || m_size.width() <= 0 || m_size.height() <= 0 || m_layers <= 0 || m_numPatternX <= 0 ||
       m_numPatternY <= 0 || m_numPatternZ <= 0 || m_animationPhases <= 0)
        return false;
    // Creature masks need five separate frames, the plain one and one per mask colour. Otherwise
    // all layers are stacked on a single frame.
    const int textureLayers = hasCreatureMasks() ? 5 : 1;
    // Rounding each frame up to powers of two makes the cell count sufficient: a 3 cell wide frame
    // is counted as 4, so whole frames fit side by side without being split at the picture's edge.
    const int wp = int(std::bit_ceil(unsigned(m_size.width())));
    const int hp = int(std::bit_ceil(unsigned(m_size.height())));
    if(wp > MaxTextureCells || hp > MaxTextureCells)
        return false;
    const int64_t frames = int64_t(textureLayers) * m_numPatternX * m_numPatternY * m_numPatternZ;
    // Computed in 64 bits, because the product of the pattern counts and sizes could overflow an
    // int.
    const int64_t needed = frames * wp * hp;
    bool found = false;
    int bestI = MaxTextureCells, bestJ = MaxTextureCells;
    // Both sides start at the rounded frame size, so at least one whole frame fits in each
    // direction.
    for(int i = wp; i <= MaxTextureCells; i <<= 1) {
        for(int j = hp; j <= MaxTextureCells; j <<= 1) {
            if(int64_t(i) * j < needed)
                continue;
            const int64_t area = int64_t(i) * j, bestArea = int64_t(bestI) * bestJ;
            // The smallest area wins, and among equal areas the squarer shape. Three frames of one
            // cell need 3 cells: 1 x 4 and 2 x 2 both have area 4, and 2 x 2 is kept for its
            // smaller sum.
            if(!found || area < bestArea || (area == bestArea && i + j < bestI + bestJ)) {
                bestI = i;
                bestJ = j;
                found = true;
            }
        }
    }
    // Written even when nothing fits, so callers must go by the return value.
    cells = Size(bestI, bestJ);
    return found;
}

bool ThingType::isValidFrame(int layer, int xPattern, int yPattern, int zPattern, int animationPhase) const
{
    // With masks, layers up to 4 are valid even if the type has only two sprite layers, because
    // the texture has a frame for each mask.
    const int textureLayers = hasCreatureMasks() ? 5 : 1;
    return animationPhase >= 0 && animationPhase < m_animationPhases && layer >= 0 &&
           layer < std::max(m_layers, textureLayers) && xPattern >= 0 && xPattern < m_numPatternX && yPattern >= 0 &&
           yPattern < m_numPatternY && zPattern >= 0 && zPattern < m_numPatternZ;
}

// Composes one phase into a picture with its frame rectangles and changes nothing in the type;
// getTexture stores the result. An invalid phase or a type too large for a texture gives a result
// without an image.
ThingType::PhasePicture ThingType::composePhase(int animationPhase) const
{
    PhasePicture result;
    Size cells;
    if(animationPhase < 0 || animationPhase >= m_animationPhases || !fitsTexture(cells))
        return result;

    const bool creatureMasks = hasCreatureMasks();
    const int textureLayers = creatureMasks ? 5 : 1;
    // Without masks every sprite layer is drawn, but the modulo below sends them all to texture
    // layer 0, one on top of the other.
    const int drawnLayers = creatureMasks ? 5 : m_layers;
    const int frames = textureLayers * m_numPatternX * m_numPatternY * m_numPatternZ;
    const int width = m_size.width(), height = m_size.height();

    ImagePtr picture;
    bool custom = false;
    if(animationPhase == 0 && !m_customImage.empty()) {
        // A picture that does not load leaves the sprites to make the phase.
        picture = Image::load(m_customImage);
        // The trimming below reads the fourth byte of each pixel as alpha, so only a four byte
        // picture will do.
        custom = picture && picture->getBpp() == 4;
        if(!custom)
            picture = nullptr;
    }
    if(!picture)
        picture = ImagePtr(new Image(Size(cells.width() * 32, cells.height() * 32)));

    result.frameRects.resize(frames);
    result.originRects.resize(frames);
    result.offsets.resize(frames);
    // At least 1, since fitsTexture never picks fewer cells than the frame is wide.
    const int framesPerRow = cells.width() / width;
    for(int z = 0; z < m_numPatternZ; ++z) {
        for(int y = 0; y < m_numPatternY; ++y) {
            for(int x = 0; x < m_numPatternX; ++x) {
                for(int l = 0; l < drawnLayers; ++l) {
                    const bool mask = creatureMasks && l > 0;
                    const int frameIndex = getTextureIndex(l % textureLayers, x, y, z);
                    // For 2 x 2 frames in a picture 4 cells wide there are 2 frames per row, so
                    // frame 5 is in column 1 of row 2, at pixel (64, 128).
                    const Point origin((frameIndex % framesPerRow) * width * 32,
                                       (frameIndex / framesPerRow) * height * 32);
                    // A custom picture already has its frames laid out, so only their rectangles
                    // are worked out.
                    if(!custom) {
                        for(int h = 0; h < height; ++h) {
                            for(int w = 0; w < width; ++w) {
                                // All four masks read sprite layer 1, and copySprite picks out the
                                // colour that belongs to l.
                                const int index = getSpriteIndex(w, h, mask ? 1 : l, x, y, z, animationPhase);
                                // Groups of unequal size can point past the list: an empty cell.
                                if(index < 0 || size_t(index) >= m_spritesIndex.size())
                                    continue;
                                ImagePtr sprite = g_sprites.getSpriteImage(m_spritesIndex[index]);
                                if(!sprite || sprite->getBpp() != 4)
                                    continue;
                                // Sprites run from right to left and from bottom to top: in a 2 x
                                // 2 frame, w = 0 and h = 0 land at (32, 32), the bottom right
                                // cell.
                                const Point dest = origin + Point((width - w - 1) * 32, (height - h - 1) * 32);
                                copySprite(*picture, *sprite, dest, mask ? l : 0);
                            }
                        }
                    }

                    // The trimmed rectangle: columns left to right, rows top to bottom, inside the picture.
                    Rect trimmed;
                    // The edges start crossed over, so the first visible pixel sets all four. A
                    // frame with no visible pixel keeps them crossed.
                    trimmed.setLeft(origin.x + width * 32 - 1);
                    trimmed.setTop(origin.y + height * 32 - 1);
                    trimmed.setRight(origin.x);
                    trimmed.setBottom(origin.y);
                    // A custom picture can be smaller than the frame layout, so the scan is
                    // clamped to its real size.
                    const int right = std::min(origin.x + width * 32, picture->getWidth());
                    const int bottom = std::min(origin.y + height * 32, picture->getHeight());
                    const uint8_t* pixels = picture->getPixelData();
                    for(int px = origin.x; px < right; ++px) {
                        for(int py = origin.y; py < bottom; ++py) {
                            if(pixels[(size_t(py) * picture->getWidth() + px) * 4 + 3] != 0) {
                                trimmed.setLeft(std::min(trimmed.left(), px));
                                trimmed.setTop(std::min(trimmed.top(), py));
                                trimmed.setRight(std::max(trimmed.right(), px));
                                trimmed.setBottom(std::max(trimmed.bottom(), py));
                            }
                        }
                    }
                    // Stacked layers share a frame index, so this is rewritten after each layer
                    // and the last one measures them all together.
                    result.frameRects[frameIndex] = trimmed;
                    result.originRects[frameIndex] = Rect(origin, Size(width * 32, height * 32));
                    // How far trimming moved the top left corner; draw adds it back so the picture
                    // stays in place.
                    result.offsets[frameIndex] = Point(trimmed.left() - origin.x, trimmed.top() - origin.y);
                }
            }
        }
    }
    result.image = picture;
    return result;
}

// Builds a phase's texture on first use and returns the stored one afterwards. If no picture can
// be made the slot stays empty, so the next call tries again.
const TexturePtr& ThingType::getTexture(int animationPhase)
{
    static const TexturePtr none;
    if(animationPhase < 0 || animationPhase >= m_animationPhases)
        return none;
    // Sized once for all phases, so building another phase does not move the slots to which
    // references were returned.
    if(m_phaseTextures.empty())
        m_phaseTextures.resize(m_animationPhases);
    PhaseTexture& phase = m_phaseTextures[animationPhase];
    TexturePtr& texture = phase.texture;
    if(texture)
        return texture;
    PhasePicture picture = composePhase(animationPhase);
    if(!picture.image)
        return none;
    // Stored together with the texture: wherever a texture exists, the three lists match it, which
    // getExactSize and draw count on.
    phase.frameRects = std::move(picture.frameRects);
    phase.originRects = std::move(picture.originRects);
    phase.offsets = std::move(picture.offsets);
    texture = TexturePtr(new Texture(picture.image, true, false));
    texture->setSmooth(true);
    return texture;
}

int ThingType::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int animationPhase)
{
    if(m_null || !isValidFrame(layer, xPattern, yPattern, zPattern, animationPhase))
        return 0;
    // Called for its effect as well: it fills the rectangles read below.
    if(!getTexture(animationPhase))
        return 0;
    const int frameIndex = getTextureIndex(layer, xPattern, yPattern, zPattern);
    const std::vector<Rect>& origins = m_phaseTextures[animationPhase].originRects;
    if(frameIndex < 0 || size_t(frameIndex) >= origins.size())
        return 0;
    const Point& offset = m_phaseTextures[animationPhase].offsets[frameIndex];
    // Measures from the first visible pixel to the frame's right and bottom edges and takes the
    // longer: a 64 x 64 frame with offset (10, 20) gives max(54, 44) = 54.
    return std::max(origins[frameIndex].width() - offset.x, origins[frameIndex].height() - offset.y);
}

void ThingType::draw(const Point& dest, float scaleFactor, int layer, int xPattern, int yPattern, int zPattern,
                     int animationPhase, LightView* lightView)
{
    if(m_null || animationPhase < 0 || animationPhase >= m_animationPhases)
        return;
    const TexturePtr& texture = getTexture(animationPhase);
    if(!texture)
        return;
    const int frameIndex = getTextureIndex(layer, xPattern, yPattern, zPattern);
    // Layer and patterns are not checked one by one in this method; only the frame index they lead
    // to is.
    if(frameIndex < 0 || size_t(frameIndex) >= m_phaseTextures[animationPhase].frameRects.size())
        return;

    Point textureOffset;
    Rect textureRect;
    // A scaled draw takes the whole frame with a zero offset; at scale 1 the trimmed rectangle is
    // used and its offset moves it back into place.
    if(scaleFactor != 1.0f) {
        textureRect = m_phaseTextures[animationPhase].originRects[frameIndex];
    } else {
        textureOffset = m_phaseTextures[animationPhase].offsets[frameIndex];
        textureRect = m_phaseTextures[animationPhase].frameRects[frameIndex];
    }

    // dest is the corner of the bottom right cell, so larger things extend left and up. For a
    // thing 2 cells wide at x = 100, with offset 10, displacement 8 and scale 1, left is 100 + (10
    // - 32 - 8) = 70.
    const int left =
        dest.x + int((textureOffset.x - int((m_size.width() - 1) * 32.0) - m_displacement.x) * scaleFactor);
    const int top =
        dest.y + int((textureOffset.y - int((m_size.height() - 1) * 32.0) - m_displacement.y) * scaleFactor);
    const Rect screenRect(left, top, int(textureRect.width() * scaleFactor), int(textureRect.height() * scaleFactor));

    // The colour is state of the shared painter, so it goes back to white after the draw, or later
    // drawing would be faded too.
    if(m_opacity < 1.0f)
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, m_opacity));
    g_painter->drawTexturedRect(screenRect, texture, textureRect);
    if(m_opacity < 1.0f)
        g_painter->setColor(Color::white);

    // The light sits at the middle of the rectangle just drawn, which at scale 1 is the middle of
    // the visible part and not of the whole frame.
    if(lightView && hasLight()) {
        const Light light = getLight();
        if(light.intensity > 0)
            lightView->addLight(screenRect.center(), scaleFactor, light);
    }
}

void ThingType::exportImage(const std::string& fileName) const
{
    if(m_null)
        throw stdext::exception("cannot export null thingtype");
    if(m_spritesIndex.empty())
        throw stdext::exception("cannot export thingtype without sprites");

    // Layers and x patterns run across, phases and the y and z patterns run down. Two layers of a
    // one cell type with 4 x patterns give 2 * 1 * 4 * 32 = 256 pixels. The 64 bit sums are held
    // against the limit before being narrowed to int.
    const int64_t width = int64_t(m_layers) * m_size.width() * m_numPatternX * 32;
    const int64_t height = int64_t(m_animationPhases) * m_size.height() * m_numPatternY * m_numPatternZ * 32;
    if(width <= 0 || height <= 0 || width > MaxExportSide || height > MaxExportSide)
        throw stdext::exception(stdext::format("cannot export thingtype of %dx%d pixels", int(width), int(height)));

    ImagePtr picture(new Image(Size(int(width), int(height))));
    for(int z = 0; z < m_numPatternZ; ++z)
        for(int y = 0; y < m_numPatternY; ++y)
            for(int x = 0; x < m_numPatternX; ++x)
                for(int l = 0; l < m_layers; ++l)
                    for(int a = 0; a < m_animationPhases; ++a)
                        for(int w = 0; w < m_size.width(); ++w)
                            for(int h = 0; h < m_size.height(); ++h) {
                                const int index = getSpriteIndex(w, h, l, x, y, z, a);
                                if(index < 0 || size_t(index) >= m_spritesIndex.size())
                                    continue;
                                ImagePtr sprite = g_sprites.getSpriteImage(m_spritesIndex[index]);
                                if(!sprite || sprite->getBpp() != 4)
                                    continue;
                                // Places cells from the right and bottom as composePhase does, but
                                // gives each layer its own block of columns. With width 2, 4 x
                                // patterns, l = 1, x = 0 and w = 0, the column is ((4 + 0 + 1) * 2
                                // - 0 - 1) * 32 = 288.
                                const Point at(
                                    ((m_numPatternX * l + x + 1) * m_size.width() - w - 1) * 32,
                                    (((m_animationPhases * z + a) * m_numPatternY + y + 1) * m_size.height() - h - 1) *
                                        32);
                                picture->blit(at, sprite);
                            }
    picture->savePng(fileName);
}
