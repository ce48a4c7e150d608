// A widget that shows particle effects inside its padding rect, drawn in the background pane.
#pragma once

#include <vector>

#include "graphics/particleeffect.h"
#include "stdext/point.h"
#include "ui/uiwidget.h"

class UIParticles : public UIWidget {
public:
    ~UIParticles() override;

    void addEffect(const std::string& name);
    const std::vector<ParticleEffectPtr>& getEffects() const { return m_effects; }
    void setReferencePos(const PointF& pos) { m_referencePos = pos; }
    const PointF& getReferencePos() const { return m_referencePos; }

    void drawSelf(Fw::DrawPane drawPane) override;

protected:
    void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode) override;
    void onDestroyed() override;

private:
    void removeEffects();

    std::vector<ParticleEffectPtr> m_effects;
    // Fractions of the widget's size; both negative put the effects' origin at the centre.
    PointF m_referencePos{-1.0f, -1.0f};
};
