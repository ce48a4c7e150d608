-- The map and its tiles as scripts see them over the world files: lookups, tiles made, path finding and counts.
dofile('testing.lua')

g_game.setClientVersion(1098)
assert(g_things.loadDat('/world/world'))

local GROUND, COIN = 100, 101

local function groundAt(pos)
  local tile = g_map.createTile(pos)
  tile:addThing(Item.create(GROUND), 0)
  return tile
end

test('squares off the map answer nil', function()
  for _, pos in ipairs({ { x = 65535, y = 100, z = 7 }, { x = -1, y = 100, z = 7 }, { x = 100, y = 100, z = 16 } }) do
    eq(g_map.getTile(pos), nil, 'getTile ' .. testing.describe(pos))
    eq(g_map.createTile(pos), nil, 'createTile ' .. testing.describe(pos))
  end
  eq(#g_map.getTiles(-1), 0, 'nothing made')
end)

test('createTile answers the tile there, its things kept', function()
  local pos = { x = 100, y = 100, z = 7 }
  eq(g_map.getTile(pos), nil, 'no tile yet')
  local tile = groundAt(pos)
  local coin = Item.create(COIN)
  tile:addThing(coin, -1)
  eq(g_map.createTile(pos), tile, 'the same tile')
  eq(tile:getThings(), { tile:getGround(), coin }, 'things kept')
  eq(g_map.getTile(pos):getPosition(), pos, 'at its position')
  eq(coin:getTile(), tile, 'the coin knows its tile')
  g_map.clean()
  eq(g_map.getTile(pos), nil, 'cleaned')
end)

test('house tiles and flags', function()
  local tile = groundAt({ x = 100, y = 100, z = 7 })
  tile:setFlag(0x40)
  check(tile:hasFlag(0x40), 'flag 0x40 set')
  check(not tile:isHouseTile(), 'not a house tile with house id 0')
  tile:setFlags(5)
  eq({ tile:getFlags(), tile:hasFlag(1), tile:hasFlag(3) }, { 5, true, false }, 'every bit asked')
  tile:remFlag(1)
  eq(tile:getFlags(), 4, 'removed')
  tile:select()
  check(tile:isSelected(), 'selected')
  g_map.clean()
end)

test('getThingCount counts effects', function()
  local tile = groundAt({ x = 100, y = 100, z = 7 })
  local effect = Effect.create()
  effect:setId(1)
  tile:addThing(effect, 0)
  eq(tile:getThingCount(), 2, 'the ground and the effect')
  eq(#tile:getThings(), 1, 'the stack alone')
  eq(tile:getThing(1), nil, 'effects have no stack position')
  check(tile:removeThing(effect), 'the effect was there')
  check(not tile:removeThing(effect), 'not any more')
  eq(tile:getThingCount(), 1, 'one left')
  g_map.clean()
end)

test('findPath gives two values', function()
  g_map.setCentralPosition({ x = 100, y = 100, z = 7 })
  for x = 100, 102 do groundAt({ x = x, y = 100, z = 7 }) end
  local dirs, result = g_map.findPath({ x = 100, y = 100, z = 7 }, { x = 102, y = 100, z = 7 }, 1000, 0)
  eq({ dirs, result }, { { 1, 1 }, 0 }, 'two steps east, ok')
  dirs, result = g_map.findPath({ x = 100, y = 100, z = 7 }, { x = 100, y = 100, z = 7 }, 1000, 0)
  eq({ dirs, result }, { {}, 1 }, 'the same square')
  dirs, result = g_map.findPath({ x = 100, y = 100, z = 7 }, { x = 101, y = 100, z = 7 }, 0, 0)
  eq(result, 3, 'complexity 0')
  g_map.clean()
end)

test('zones, attributes and items by id', function()
  g_map.setShowZones(true)
  check(g_map.showZone(64) and g_map.showZone(1), 'zones 64 and 1 shown')
  g_map.setShowZones(false)
  check(not g_map.showZones(), 'none shown')
  g_map.setWidth(300)
  g_map.setHeight(200)
  eq(g_map.getSize(), { width = 300, height = 200 }, 'size')
  g_map.setDescription('a\nb')
  eq(g_map.getDescriptions(), { 'a', 'b' }, 'split at newlines')
  for x = 100, 102 do groundAt({ x = x, y = 100, z = 7 }):addThing(Item.create(COIN), -1) end
  local count = 0
  for pos, item in pairs(g_map.findItemsById(COIN, 0)) do
    count = count + 1
    eq(item:getPosition(), pos, 'keyed by position')
  end
  eq(count, 3, 'no limit with 0')
  g_map.clean()
end)

finish()
