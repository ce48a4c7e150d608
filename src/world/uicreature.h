// The creature widget: one creature's outfit drawn into the padding rectangle.
#pragma once

#include "ui/uiwidget.h"
#include "world/creature.h"
#include "world/outfit.h"

class UICreature : public UIWidget {
public:
    ~UICreature() override;

    void drawSelf(Fw::DrawPane drawPane) override;

    void setCreature(const CreaturePtr& creature) { m_creature = creature; }
    // Makes a creature when there is none, and shows it facing South.
    void setOutfit(const Outfit& outfit);
    void setFixedCreatureSize(bool fixed) { m_fixedCreatureSize = fixed; }

    const CreaturePtr& getCreature() const { return m_creature; }
    bool isFixedCreatureSize() const { return m_fixedCreatureSize; }

protected:
    void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode) override;

private:
    CreaturePtr m_creature;
    bool m_fixedCreatureSize = false;
};

typedef stdext::shared_object_ptr<UICreature> UICreaturePtr;
