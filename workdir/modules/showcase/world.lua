-- The showcase's world page: a small map of its own data, lit by a lamp under a dim sky, and three creatures.
ShowcaseWorld = {}

local GRASS, WATER, WALL, TREE, LAMP = 100, 101, 102, 103, 104
local centre = { x = 1000, y = 1000, z = 7 }

local function put(id, x, y)
  local pos = { x = centre.x + x, y = centre.y + y, z = centre.z }
  local tile = g_map.getTile(pos) or g_map.createTile(pos)
  tile:addThing(Item.create(id), -1)
end

function ShowcaseWorld.init(map)
  g_game.setClientVersion(1098)
  if not g_things.loadDat('/showcase/world/world') or not g_sprites.loadSpr('/showcase/world/world.spr') then
    return
  end
  for y = -7, 7 do
    for x = -9, 9 do
      -- A pond in the north-east, grass elsewhere.
      local pond = (x - 4) ^ 2 + (y + 3) ^ 2 < 7
      put(pond and WATER or GRASS, x, y)
    end
  end
  for x = -6, -1 do put(WALL, x, 2) end
  for y = 2, 5 do put(WALL, -6, y) end
  for _, t in ipairs({ { -3, -4 }, { -5, -2 }, { 6, 3 }, { 2, 5 }, { 7, -5 } }) do put(TREE, t[1], t[2]) end
  put(LAMP, -3, 4)

  local outfit = { type = 1, auxType = 0, addons = 0, head = 0, body = 0, legs = 0, feet = 0 }
  for i, spot in ipairs({ { 0, 0, 2 }, { 3, 1, 3 }, { -2, -2, 1 } }) do
    local creature = Creature.create()
    creature:setOutfit(outfit)
    creature:setDirection(spot[3])
    g_map.addThing(creature, { x = centre.x + spot[1], y = centre.y + spot[2], z = centre.z }, -1)
  end

  map:setCameraPosition(centre)
  -- The sky gives no light of its own here: the minimum keeps the map dimly visible.
  map:setMinimumAmbientLight(0.3)
end

function ShowcaseWorld.terminate()
  g_map.clean()
end
