// Reading an effect type: its name, its description and a private copy of its node.
#include "graphics/particleeffecttype.h"

#include "markup/qvmlnode.h"

ParticleEffectType::ParticleEffectType() = default;
ParticleEffectType::~ParticleEffectType() = default;

void ParticleEffectType::load(const QVMLNodePtr& node)
{
    m_node = node->clone();
    for(const QVMLNodePtr& child : node->children()) {
        if(child->tag() == "name")
            m_name = child->value();
        else if(child->tag() == "description")
            m_description = child->value();
    }
}
