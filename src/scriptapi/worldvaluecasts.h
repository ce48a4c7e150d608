// The script forms of the world's value types, beside the engine's own in lua/luavaluecasts.h.
#pragma once

#include "lua/luavaluecasts.h"
#include "world/light.h"
#include "world/marketdata.h"
#include "world/outfit.h"
#include "world/position.h"

// {x, y, z}; the invalid position is pushed as nil. Only a table reads back: its fields as
// integers (a missing one gives 0, z keeps its low 16 bits); nil and any other value fail.
int pushLuaValue(const Position& position);
bool castLuaValue(int index, Position& position);

// Written to scripts only: {intensity, color} and {category, name, requiredLevel, restrictVocation, showAs, tradeAs}.
int pushLuaValue(const Light& light);
int pushLuaValue(const MarketData& market);

// {type, auxType, head, body, legs, feet}, with addons while feature 44 is on and mount while
// feature 12 is. Only a table reads back, the same fields under the same features as integers,
// each colour index with its colour; the category and the fields not read stay as they were.
int pushLuaValue(const Outfit& outfit);
bool castLuaValue(int index, Outfit& outfit);
