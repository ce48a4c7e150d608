// One town of the map: its id, name and temple position.
#pragma once

#include <cstdint>
#include <string>

#include "lua/luaobject.h"
#include "world/position.h"

// Holds plain values: the constructor leaves the temple position at its default when it is given
// an invalid one, while setPos stores what it gets without a check.
class Town : public LuaObject {
public:
    Town() = default;
    Town(uint32_t id, const std::string& name, const Position& templePos);

    // TownManager compares ids when a town is added, so set the id before adding it.
    void setId(uint32_t id) { m_id = id; }
    void setName(const std::string& name) { m_name = name; }
    void setPos(const Position& pos) { m_templePos = pos; }
    uint32_t getId() const { return m_id; }
    const std::string& getName() const { return m_name; }
    const Position& getPos() const { return m_templePos; }

private:
    uint32_t m_id = 0;
    std::string m_name;
    Position m_templePos;
};

using TownPtr = stdext::shared_object_ptr<Town>;
