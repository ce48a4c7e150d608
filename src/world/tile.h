// One square of the map with the things on it; so far only what the things ask of it.
#pragma once

#include <vector>

#include "lua/luaobject.h"
#include "world/declarations.h"
#include "world/position.h"

class Tile : public LuaObject {
public:
    explicit Tile(const Position& position);
    ~Tile() override;

    // The index of the thing among the tile's things, -1 when it is not there.
    int getThingStackPos(const ThingPtr& thing) const;
    // Whether a thing on the tile hooks south or east; hangable items turn to it.
    bool mustHookSouth() const;
    bool mustHookEast() const;

    const Position& getPosition() const { return m_position; }

private:
    Position m_position;
    std::vector<ThingPtr> m_things;
};
