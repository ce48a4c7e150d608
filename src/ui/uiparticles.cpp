// The particles widget: effects created by name, drawn clipped to the padding rect around a reference point.
#include "ui/uiparticles.h"

#include "graphics/painter.h"
#include "graphics/particleeffect.h"
#include "graphics/particlemanager.h"
#include "markup/qvmlnode.h"

UIParticles::~UIParticles()
{
    removeEffects();
}

void UIParticles::onDestroyed()
{
    removeEffects();
}

// The manager would otherwise run the effects of a widget nobody shows any more.
void UIParticles::removeEffects()
{
    for(const ParticleEffectPtr& effect : m_effects)
        g_particles.removeEffect(effect);
    m_effects.clear();
}

void UIParticles::addEffect(const std::string& name)
{
    if(const ParticleEffectPtr effect = g_particles.createEffect(name))
        m_effects.push_back(effect);
}

void UIParticles::drawSelf(Fw::DrawPane drawPane)
{
    if(drawPane == Fw::ForegroundPane) {
        // A hole in the cached foreground, so the particles drawn in the background pane show through.
        const Painter::CompositionMode oldMode = g_painter->getCompositionMode();
        g_painter->setCompositionMode(Painter::CompositionReplace);
        g_painter->setColor(Color::alpha);
        g_painter->fillRect(getRect());
        g_painter->setCompositionMode(oldMode);
        return;
    }

    UIWidget::drawSelf(Fw::ForegroundPane);

    // The ancestors' clip and opacity still hold inside the reset state.
    const Rect clipRect = g_painter->getClipRect().intersection(getPaddingRect());
    if(!clipRect.isValid())
        return;
    const float opacity = g_painter->getOpacity();
    g_painter->pushAndResetState();
    g_painter->setOpacity(opacity);
    g_painter->setColor(Color::white);
    g_painter->setClipRect(clipRect);
    if(m_referencePos.x < 0 && m_referencePos.y < 0)
        g_painter->translate(static_cast<float>((getRect().left() + getRect().right()) / 2),
                             static_cast<float>((getRect().top() + getRect().bottom()) / 2));
    else
        g_painter->translate(getRect().left() + getRect().width() * m_referencePos.x,
                             getRect().top() + getRect().height() * m_referencePos.y);
    for(const ParticleEffectPtr& effect : m_effects)
        effect->draw();
    g_painter->popState();
}

void UIParticles::onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for(const QVMLNodePtr& node : styleNode->children()) {
        if(node->tag() == "effect")
            addEffect(node->value<std::string>());
        else if(node->tag() == "reference-pos")
            setReferencePos(node->value<PointF>());
    }
}
