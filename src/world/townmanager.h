// The towns of the map, in a list, with the null town that scripts' lookups answer until the map lets go of it.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "world/town.h"

class TownManager {
public:
    TownManager();

    void addTown(const TownPtr& town);
    void removeTown(uint32_t id);
    // Null when no town matches.
    TownPtr getTown(uint32_t id) const;
    TownPtr getTownByName(const std::string& name) const;
    const std::list<TownPtr>& getTowns() const { return m_towns; }
    // Stable: towns of one name keep their order.
    void sort();
    void clear() { m_towns.clear(); }

    // What scripts' lookups answer when no town matches; null once released.
    const TownPtr& getNullTown() const { return m_nullTown; }
    void releaseNullTown() { m_nullTown = nullptr; }

private:
    std::list<TownPtr> m_towns;
    TownPtr m_nullTown;
};

extern TownManager g_towns;
