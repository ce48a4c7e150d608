// The sprite widget: one raw sprite of the sprite file, tinted, stretched over the padding rectangle.
#pragma once

#include <cstdint>

#include "graphics/declarations.h"
#include "ui/uiwidget.h"

class UISprite : public UIWidget {
public:
    ~UISprite() override;

    void drawSelf(Fw::DrawPane drawPane) override;

    // Ignored until a sprite file was loaded.
    void setSpriteId(int id);
    void clearSprite() { setSpriteId(0); }
    void setSpriteColor(const Color& color) { m_spriteColor = color; }
    void setSpriteVisible(bool visible) { m_spriteVisible = visible; }

    int getSpriteId() const { return m_spriteId; }
    const Color& getSpriteColor() const { return m_spriteColor; }
    bool isSpriteVisible() const { return m_spriteVisible; }
    bool hasSprite() const { return m_spriteTexture != nullptr; }

protected:
    void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode) override;

private:
    TexturePtr m_spriteTexture;
    uint16_t m_spriteId = 0;
    Color m_spriteColor = Color::white;
    bool m_spriteVisible = true;
};

typedef stdext::shared_object_ptr<UISprite> UISpritePtr;
