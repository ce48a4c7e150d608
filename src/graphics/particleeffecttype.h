// A named effect read from a descriptor: its description and the node that every effect of it is built from.
#pragma once

#include <string>

#include "lua/luaobject.h"
#include "markup/declarations.h"

class ParticleEffectType : public LuaObject {
public:
    ParticleEffectType();
    ~ParticleEffectType() override;

    // Keeps a copy of the node: later changes to the document do not reach running effects' type.
    void load(const QVMLNodePtr& node);

    std::string getName() const { return m_name; }
    std::string getDescription() const { return m_description; }
    const QVMLNodePtr& getNode() const { return m_node; }

private:
    std::string m_name;
    std::string m_description;
    QVMLNodePtr m_node;
};
