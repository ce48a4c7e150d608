// The light map of one map view: ambient light and soft round spots, built off-screen and multiplied over the map.
#pragma once

#include <vector>

#include "graphics/declarations.h"
#include "graphics/painter.h"
#include "lua/luaobject.h"
#include "stdext/color.h"
#include "stdext/rect.h"
#include "world/light.h"

class LightView : public LuaObject {
public:
    struct LightSource {
        Color color;
        Point center;
        int radius = 0;
    };

    LightView();
    ~LightView() override;

    void reset() { m_lightSources.clear(); }
    void resize(const Size& size);
    void setGlobalLight(const Light& light) { m_globalLight = light; }
    void addLight(const Point& center, float scaleFactor, const Light& light);
    void draw(const Rect& dest, const Rect& src);

    void setBlendEquation(Painter::BlendEquation equation) { m_blendEquation = equation; }
    // The map widget's switch: adding light sums overlapping spots, otherwise the brightest wins.
    void setAddLight(bool add) { m_blendEquation = add ? Painter::BlendEquationAdd : Painter::BlendEquationMax; }

    Painter::BlendEquation getBlendEquation() const { return m_blendEquation; }
    const Light& getGlobalLight() const { return m_globalLight; }
    const std::vector<LightSource>& getLightSources() const { return m_lightSources; }
    const FrameBufferPtr& getLightBuffer() const { return m_lightBuffer; }

    // The 512 x 512 spot each view draws all its sources with: white at the centre, black from radius 256.
    static TexturePtr makeLightTexture(float centerFactor = 0.1f);

private:
    Painter::BlendEquation m_blendEquation = Painter::BlendEquationAdd;
    TexturePtr m_lightTexture;
    FrameBufferPtr m_lightBuffer;
    Light m_globalLight;
    std::vector<LightSource> m_lightSources;
};

using LightViewPtr = stdext::shared_object_ptr<LightView>;
