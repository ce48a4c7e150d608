// The sprite widget: a texture of one decoded sprite, made when its id is set.
#include "world/uisprite.h"

#include "graphics/painter.h"
#include "graphics/texture.h"
#include "image/image.h"
#include "markup/qvmlnode.h"
#include "world/spritemanager.h"

namespace {

// Setting an id decodes the sprite once into a texture, which drawSelf then reuses on each
// foreground pass, between the widget's image and its border, icon and text. A style goes through
// the same setters, so an id given in a style also takes effect only with a sprite file loaded.
constexpr float minimumVisibleOpacity = 0.003f;

} // namespace

UISprite::~UISprite() = default;

void UISprite::setSpriteId(int id)
{
    if(!g_sprites.isLoaded())
        return;
    m_spriteId = static_cast<uint16_t>(id);
    // Dropped before the new lookup, so id 0 or an id that yields no image leaves nothing of the
    // previous sprite to draw.
    m_spriteTexture = nullptr;
    if(m_spriteId == 0)
        return;
    if(const ImagePtr image = g_sprites.getSpriteImage(m_spriteId))
        m_spriteTexture = TexturePtr(new Texture(image, false));
}

void UISprite::drawSelf(Fw::DrawPane drawPane)
{
    if(!(drawPane & Fw::ForegroundPane))
        return;
    const Rect& rect = getRect();
    if(getBackgroundColor().a() > minimumVisibleOpacity)
        drawBackground(rect);
    drawImage(rect);
    if(m_spriteVisible && m_spriteTexture) {
        g_painter->setColor(m_spriteColor);
        // The source is the whole texture, so a sprite of another size than the padding rectangle
        // is scaled to it.
        g_painter->drawTexturedRect(getPaddingRect(), m_spriteTexture, Rect(Point(), m_spriteTexture->getSize()));
    }
    drawBorder(rect);
    drawIcon(rect);
    drawText(rect);
}

void UISprite::onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for(const QVMLNodePtr& node : styleNode->children()) {
        if(node->tag() == "sprite-id")
            setSpriteId(node->value<int>());
        else if(node->tag() == "sprite-visible")
            setSpriteVisible(node->value<bool>());
        else if(node->tag() == "sprite-color")
            setSpriteColor(node->value<Color>());
    }
}
