// The towns of the map.
#include "world/townmanager.h"

#include <algorithm>

// Keeps the towns in a list and answers lookups by walking it from the front. Adding refuses null
// and an id already listed, so the first town with an id stays. The empty town made here, with id
// 0, is kept outside the list, so the lookups and getTowns do not meet it.
TownManager::TownManager() : m_nullTown(new Town) {}

void TownManager::addTown(const TownPtr& town)
{
    if(!town)
        return;
    const uint32_t id = town->getId();
    if(std::none_of(m_towns.begin(), m_towns.end(), [id](const TownPtr& t) { return t->getId() == id; }))
        m_towns.push_back(town);
}

void TownManager::removeTown(uint32_t id)
{
    const auto it = std::find_if(m_towns.begin(), m_towns.end(), [id](const TownPtr& t) { return t->getId() == id; });
    if(it != m_towns.end())
        m_towns.erase(it);
}

TownPtr TownManager::getTown(uint32_t id) const
{
    for(const TownPtr& town : m_towns)
        if(town->getId() == id)
            return town;
    return nullptr;
}

TownPtr TownManager::getTownByName(const std::string& name) const
{
    // Names are not kept unique: the first match in list order is returned.
    for(const TownPtr& town : m_towns)
        if(town->getName() == name)
            return town;
    return nullptr;
}

void TownManager::sort()
{
    m_towns.sort([](const TownPtr& a, const TownPtr& b) { return a->getName() < b->getName(); });
}
