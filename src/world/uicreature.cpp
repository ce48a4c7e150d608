// The creature widget: the outfit scaled into the padding rectangle, or at its own size when fixed.
#include "world/uicreature.h"

#include "graphics/painter.h"
#include "markup/qvmlnode.h"
#include "world/creature.h"

// Shows one creature, either handed in or made on demand by the first outfit. Style attributes are
// turned into an outfit one field at a time and go through setOutfit, so they share its rule of
// making a creature when there is none. Drawing takes place in the foreground pane, over what the
// base widget draws.
UICreature::~UICreature() = default;

void UICreature::setOutfit(const Outfit& outfit)
{
    if(!m_creature)
        m_creature = CreaturePtr(new Creature);
    // This changes the held creature itself, so one passed to setCreature is turned South and
    // dressed wherever else it is shown.
    m_creature->setDirection(Qvc::South);
    m_creature->setOutfit(outfit);
}

void UICreature::drawSelf(Fw::DrawPane drawPane)
{
    if(!(drawPane & Fw::ForegroundPane))
        return;
    UIWidget::drawSelf(drawPane);
    if(m_creature) {
        g_painter->setColor(getImageColor());
        m_creature->drawOutfitInRect(getPaddingRect(), !m_fixedCreatureSize);
    }
}

void UICreature::onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for(const QVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if(tag == "fixed-creature-size") {
            setFixedCreatureSize(node->value<bool>());
            continue;
        }
        // Other tags are skipped before the value is read as a number, since they may belong to
        // the base widget.
        if(tag != "outfit-id" && tag != "outfit-head" && tag != "outfit-body" && tag != "outfit-legs" &&
           tag != "outfit-feet")
            continue;
        // Each attribute replaces one field of the outfit shown so far.
        Outfit outfit = m_creature ? m_creature->getOutfit() : Outfit();
        const int value = node->value<int>();
        if(tag == "outfit-id")
            outfit.setId(value);
        else if(tag == "outfit-head")
            outfit.setHead(value);
        else if(tag == "outfit-body")
            outfit.setBody(value);
        else if(tag == "outfit-legs")
            outfit.setLegs(value);
        else
            outfit.setFeet(value);
        // Storing after each attribute lets the next one build on it: an outfit-head that follows
        // outfit-id keeps that id.
        setOutfit(outfit);
    }
}
