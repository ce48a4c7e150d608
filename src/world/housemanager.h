// The houses of the map in a list, and the houses XML file.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "world/house.h"

class HouseManager {
public:
    void addHouse(const HousePtr& house);
    void removeHouse(uint32_t id);
    HousePtr getHouse(uint32_t id) const;
    HousePtr getHouseByName(const std::string& name) const;
    const std::list<HousePtr>& getHouseList() const { return m_houses; }
    std::list<HousePtr> filterHouses(uint32_t townId) const;
    // Stable: houses of one name keep their order.
    void sort();
    void clear() { m_houses.clear(); }

    void load(const std::string& file);
    void save(const std::string& file);

private:
    void read(const std::string& file);
    void write(const std::string& file);

    std::list<HousePtr> m_houses;
};

extern HouseManager g_houses;
