// One town of the map.
#include "world/town.h"

Town::Town(uint32_t id, const std::string& name, const Position& templePos) : m_id(id), m_name(name)
{
    if(templePos.isValid())
        m_templePos = templePos;
}
