// Widget image: a texture drawn in the widget, clipped, tinted, cropped to its ratio, tiled or as a nine-slice frame.
#include "ui/uiwidget.h"

#include <algorithm>

#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "markup/qvmlnode.h"
#include "stdext/string.h"

// Each known tag is passed to its setter in the order of the nodes, and other tags are skipped.
// The order counts: setImageSource uses the auto-resize flag as it stands when its node is
// reached.
void UIWidget::parseImageStyle(const QVMLNodePtr& styleNode)
{
    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if(tag == "image-source") {
            // An empty path drops the image, as setImageSource("") does, instead of naming a directory.
            const std::string path = node->value();
            setImageSource(path.empty() ? path : stdext::resolve_path(path, node->source()));
        } else if(tag == "image-offset-x")
            setImageOffsetX(node->value<int>());
        else if(tag == "image-offset-y")
            setImageOffsetY(node->value<int>());
        else if(tag == "image-offset")
            setImageOffset(node->value<Point>());
        else if(tag == "image-width")
            setImageWidth(node->value<int>());
        else if(tag == "image-height")
            setImageHeight(node->value<int>());
        else if(tag == "image-size")
            setImageSize(node->value<Size>());
        else if(tag == "image-rect")
            setImageRect(node->value<Rect>());
        else if(tag == "image-clip")
            setImageClip(node->value<Rect>());
        else if(tag == "image-fixed-ratio")
            setImageFixedRatio(node->value<bool>());
        else if(tag == "image-repeated")
            setImageRepeated(node->value<bool>());
        else if(tag == "image-smooth")
            setImageSmooth(node->value<bool>());
        else if(tag == "image-color")
            setImageColor(node->value<Color>());
        else if(tag == "image-border-top")
            setImageBorderTop(node->value<int>());
        else if(tag == "image-border-right")
            setImageBorderRight(node->value<int>());
        else if(tag == "image-border-bottom")
            setImageBorderBottom(node->value<int>());
        else if(tag == "image-border-left")
            setImageBorderLeft(node->value<int>());
        else if(tag == "image-border")
            setImageBorder(node->value<int>());
        else if(tag == "image-auto-resize")
            setImageAutoResize(node->value<bool>());
    }
}

// Besides swapping the texture this may resize the widget: fully with auto-resize, otherwise just
// in a dimension that is still empty. With a 64x32 texture, a widget 0 wide and 40 high becomes
// 64x40, or 64x32 with auto-resize.
void UIWidget::setImageSource(const std::string& source)
{
    m_imageTexture = source.empty() ? nullptr : g_textures.getTexture(source);
    // A texture that failed to load has no size to take: the rect stays as it is.
    if(m_imageTexture && m_imageTexture->getWidth() > 0 && m_imageTexture->getHeight() > 0 &&
       (!m_rect.isValid() || m_imageAutoResize)) {
        Size size = m_rect.size();
        if(m_imageAutoResize || m_rect.width() <= 0)
            size.setWidth(m_imageTexture->getWidth());
        if(m_imageAutoResize || m_rect.height() <= 0)
            size.setHeight(m_imageTexture->getHeight());
        setRect(Rect(m_rect.topLeft(), size));
    }
    m_imageMustUpdate = true;
}

int UIWidget::getImageTextureWidth() const
{
    return m_imageTexture ? m_imageTexture->getWidth() : 0;
}

int UIWidget::getImageTextureHeight() const
{
    return m_imageTexture ? m_imageTexture->getHeight() : 0;
}

// Texture coordinates are kept between draws and rebuilt on demand. The comparisons cover the
// widget's place and the texture's size; a change to the image rect, clip, border, ratio or repeat
// mode has to raise m_imageMustUpdate to show. The color is applied at each draw and needs no
// rebuild.
void UIWidget::drawImage(const Rect& screenCoords)
{
    if(!m_imageTexture || !screenCoords.isValid())
        return;
    // A texture reloaded at another size needs new texture coordinates too.
    if(m_imageMustUpdate || screenCoords != m_imageCachedScreenCoords ||
       m_imageTexture->getSize() != m_imageCachedTextureSize)
        buildImageCoordinates(screenCoords);
    g_painter->setColor(m_imageColor);
    g_painter->drawTexturedCoordinates(m_imageCoordsBuffer, m_imageTexture.get());
}

// Needs a texture, which drawImage has checked. It notes what the coordinates were built for and
// fills the buffer in one of four ways: a border wins over a fixed ratio, that over repeating, and
// plain stretching is what remains.
void UIWidget::buildImageCoordinates(const Rect& screenCoords)
{
    m_imageCoordsBuffer.clear();
    m_imageCachedScreenCoords = screenCoords;
    m_imageCachedTextureSize = m_imageTexture->getSize();
    m_imageMustUpdate = false;

    // The image rect's corner is an offset from the widget, and its size replaces the widget's
    // when valid: a widget at 100 with an image rect from 5 to 24 gives 105 to 124. The 64-bit
    // sums cannot overflow before drawableRect clamps them.
    const int64_t left = int64_t(screenCoords.left()) + m_imageRect.left();
    const int64_t top = int64_t(screenCoords.top()) + m_imageRect.top();
    const Rect& size = m_imageRect.isValid() ? m_imageRect : screenCoords;
    const int64_t right = left + (int64_t(size.right()) - size.left());
    const int64_t bottom = top + (int64_t(size.bottom()) - size.top());
    const Rect drawRect = drawableRect(left, top, right, bottom);
    const Size textureSize = m_imageTexture->getSize();
    const Rect clipRect = m_imageClipRect.isValid() ? m_imageClipRect : Rect(Point(0, 0), textureSize);

    if(m_imageBordered) {
        // From here to the end of the branch top, right, bottom and left are border thicknesses
        // and hide the destination edges of the same names. Negative ones count as zero.
        const int top = std::max(m_imageBorder.top, 0);
        const int right = std::max(m_imageBorder.right, 0);
        const int bottom = std::max(m_imageBorder.bottom, 0);
        const int left = std::max(m_imageBorder.left, 0);
        const int cx1 = clipRect.left(), cy1 = clipRect.top(), cx2 = clipRect.right(), cy2 = clipRect.bottom();
        const int dx1 = drawRect.left(), dy1 = drawRect.top();
        // What the borders leave: 100 pixels with borders of 10 and 10 leave 80. The result can be
        // negative, and then piece drops the center and the edge strips along that direction.
        const int centerWidth = drawRect.width() - left - right;
        const int centerHeight = drawRect.height() - top - bottom;
        // Source corners are inclusive texture pixels, while the destination is a corner and a
        // size. Pieces repeat to fill their place, as a repeated image does, instead of
        // stretching.
        const auto piece = [this](const Point& srcTopLeft, const Point& srcBottomRight, const Point& dest, int width,
                                  int height) {
            if(width <= 0 || height <= 0)
                return;
            m_imageCoordsBuffer.addRepeatedRects(Rect(dest, Size(width, height)), Rect(srcTopLeft, srcBottomRight));
        };
        if(centerWidth > 0 && centerHeight > 0)
            piece({cx1 + left, cy1 + top}, {cx2 - right, cy2 - bottom}, {dx1 + left, dy1 + top}, centerWidth,
                  centerHeight);
        // With the clip starting at 0 and a left border of 10, this corner takes columns 0 to 9.
        piece({cx1, cy1}, {cx1 + left - 1, cy1 + top - 1}, {dx1, dy1}, left, top);
        piece({cx1 + left, cy1}, {cx2 - right, cy1 + top - 1}, {dx1 + left, dy1}, centerWidth, top);
        // The place works out as dx1 + width - right, so the corner keeps to the right edge even
        // in a narrow widget: 15 pixels with borders of 10 and 10 give a center of -5, and this
        // corner starts at 5, overlapping the left one.
        piece({cx2 - right + 1, cy1}, {cx2, cy1 + top - 1}, {dx1 + left + centerWidth, dy1}, right, top);
        piece({cx1, cy1 + top}, {cx1 + left - 1, cy2 - bottom}, {dx1, dy1 + top}, left, centerHeight);
        piece({cx2 - right + 1, cy1 + top}, {cx2, cy2 - bottom}, {dx1 + left + centerWidth, dy1 + top}, right,
              centerHeight);
        piece({cx1, cy2 - bottom + 1}, {cx1 + left - 1, cy2}, {dx1, dy1 + top + centerHeight}, left, bottom);
        piece({cx1 + left, cy2 - bottom + 1}, {cx2 - right, cy2}, {dx1 + left, dy1 + top + centerHeight}, centerWidth,
              bottom);
        piece({cx2 - right + 1, cy2 - bottom + 1}, {cx2, cy2}, {dx1 + left + centerWidth, dy1 + top + centerHeight},
              right, bottom);
    } else if(m_imageFixedRatio) {
        // Wide integers, because the products of widths and heights below may not fit an int.
        const int64_t width = drawRect.width(), height = drawRect.height();
        const int64_t textureWidth = textureSize.width(), textureHeight = textureSize.height();
        // The crop is taken from the whole texture, so the clip rect has no say in this mode. An
        // empty destination keeps the full source and avoids a division by zero.
        Rect source(Point(0, 0), textureSize);
        if(width > 0 && height > 0) {
            // The width of texture that has the destination's shape at full texture height. For
            // 100x50 and a 64x64 texture it is 128, more than there is, so the height is cropped
            // instead: 50 * 64 / 100 = 32 rows, from 16 to 47.
            const int64_t croppedWidth = width * textureHeight / height;
            if(croppedWidth > textureWidth) {
                const int64_t croppedHeight = height * textureWidth / width;
                const int64_t y = (textureHeight - croppedHeight) / 2;
                source = Rect(Point(0, int(y)), Point(int(textureWidth - 1), int(y + croppedHeight - 1)));
            } else {
                // A 50x100 destination needs just 32 of 64 columns, so the middle ones, 16 to 47,
                // are used at full height.
                const int64_t x = (textureWidth - croppedWidth) / 2;
                source = Rect(Point(int(x), 0), Point(int(x + croppedWidth - 1), int(textureHeight - 1)));
            }
        }
        m_imageCoordsBuffer.addRect(drawRect, source);
    } else if(m_imageRepeated) {
        // The clip part is laid side by side over the destination, where the last branch stretches
        // it once.
        m_imageCoordsBuffer.addRepeatedRects(drawRect, clipRect);
    } else {
        m_imageCoordsBuffer.addRect(drawRect, clipRect);
    }
}
