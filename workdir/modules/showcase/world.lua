-- The showcase's world page: a small map of its own data read from its map file, lit by a lamp under a dim sky, and
-- three named creatures.
ShowcaseWorld = {}

local centre = { x = 109, y = 107, z = 7 }

function ShowcaseWorld.init(map)
  g_game.setClientVersion(1098)
  if not g_things.loadDat('/showcase/world/world') or not g_sprites.loadSpr('/showcase/world/world.spr') then
    return
  end
  -- The map file names its items by the item types' ids.
  g_things.loadQvb('/showcase/world/world.qvb')
  g_map.loadQvbm('/showcase/world.qvbm')
  g_houses.load(g_map.getHouseFile())

  local outfit = { type = 1, auxType = 0, addons = 0, head = 0, body = 0, legs = 0, feet = 0 }
  for _, one in ipairs({ { 'Rowan', 0, 0, 2 }, { 'Moss', 3, 1, 3 }, { 'Wren', -2, -2, 1 } }) do
    local kind = CreatureType.create()
    kind:setName(one[1])
    kind:setOutfit(outfit)
    local creature = kind:cast()
    creature:setDirection(one[4])
    g_map.addThing(creature, { x = centre.x + one[2], y = centre.y + one[3], z = centre.z }, -1)
  end

  map:setCameraPosition(centre)
  -- The sky gives no light of its own here: the minimum keeps the map dimly visible.
  map:setMinimumAmbientLight(0.3)
end

function ShowcaseWorld.terminate()
  g_map.clean()
end
