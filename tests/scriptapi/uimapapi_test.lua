-- The map widget as scripts see it: zoom steps and limits, the map rectangle, squares under points, styles.
dofile('testing.lua')

g_game.setClientVersion(1098)
assert(g_things.loadDat('/world/world'))

local GROUND = 100
local camera = { x = 100, y = 100, z = 7 }

local function groundAt(pos)
  local tile = g_map.createTile(pos)
  tile:addThing(Item.create(GROUND), 0)
  return tile
end

test('a new map widget', function()
  local map = UIMap.create()
  eq({ map:getZoom(), map:getMaxZoomIn(), map:getMaxZoomOut() }, { 11, 3, 513 }, 'zoom and limits')
  eq(map:getVisibleDimension(), { width = 15, height = 11 }, 'visible dimension')
  eq({ map:isKeepAspectRatioEnabled(), map:isLimitVisibleRangeEnabled() }, { true, false }, 'widget flags')
  eq({ map:isMultifloor(), map:isAutoViewModeEnabled(), map:isDrawingTexts(), map:isDrawingNames(),
       map:isDrawingHealthBars(), map:isDrawingLights(), map:isDrawingManaBar(), map:isAnimating() },
     { true, true, true, true, true, false, true, true }, 'view flags')
  eq({ map:getViewMode(), map:getDrawFlags(), map:getMinimumAmbientLight() }, { 0, 0, 0 }, 'view values')
  eq(map:getCameraPosition(), nil, 'no camera')
  eq(map:getFollowingCreature(), nil, 'nobody followed')
  check(map:isDraggable(), 'draggable')
end)

test('zoom steps by two, by one at the limits, and stays within them', function()
  local map = UIMap.create()
  local cases = {
    { from = 5, call = 'zoomIn', result = true, to = 3 },
    { from = 4, call = 'zoomIn', result = true, to = 3 },
    { from = 3, call = 'zoomIn', result = false, to = 3 },
    { from = 511, call = 'zoomOut', result = true, to = 513 },
    { from = 512, call = 'zoomOut', result = true, to = 513 },
    { from = 513, call = 'zoomOut', result = false, to = 513 },
  }
  for _, c in ipairs(cases) do
    map:setZoom(c.from)
    eq(map[c.call](map), c.result, c.call .. ' from ' .. c.from)
    eq(map:getZoom(), c.to, 'zoom after ' .. c.call .. ' from ' .. c.from)
  end
  eq(map:setZoom(1000), false, 'setZoom answers false')
  eq(map:getZoom(), 513, 'at most the limit')
  eq(map:setZoom(-5), false, 'setZoom answers false')
  eq(map:getZoom(), 3, 'at least the limit')
  map:setMaxZoomIn(7)
  eq(map:getZoom(), 3, 'a new limit moves nothing')
  map:setZoom(12)
  eq(map:getVisibleDimension(), { width = 17, height = 13 }, 'zoom 12 on 15 / 11, each side made odd')
end)

test('a refused visible dimension keeps a usable aspect ratio', function()
  local map = UIMap.create()
  map:setRect({ x = 0, y = 0, width = 402, height = 302 })
  for _, size in ipairs({ { width = 15, height = 0 }, { width = -15, height = 11 }, { width = 0, height = 0 } }) do
    map:setVisibleDimension(size)
    eq(map:getVisibleDimension(), { width = 15, height = 11 }, 'refused ' .. testing.describe(size))
    map:setZoom(21)
    eq(map:getVisibleDimension(), { width = 29, height = 21 }, 'the old ratio after ' .. testing.describe(size))
    map:setZoom(11)
  end
  -- A huge ratio saturates instead of overflowing, and is refused by the view.
  map:setVisibleDimension({ width = 2147483647, height = 1 })
  map:setZoom(513)
  eq(map:getVisibleDimension(), { width = 15, height = 11 }, 'refused as too far out')
  map:setVisibleDimension({ width = 17, height = 11 })
  eq(map:getVisibleDimension(), { width = 17, height = 11 }, 'taken')
end)

test('style attributes take booleans only', function()
  local map = UIMap.create()
  map:applyStyle({ multifloor = 'false', ['draw-texts'] = 'false', ['draw-lights'] = 'true', animated = 'false',
                   ['auto-view-mode'] = 'false' })
  eq({ map:isMultifloor(), map:isDrawingTexts(), map:isDrawingLights(), map:isAnimating(),
       map:isAutoViewModeEnabled() }, { false, false, true, false, false }, 'applied')
  local mark = logMark()
  map:applyStyle({ multifloor = 'maybe' })
  local logged = loggedSince(mark)
  check(#logged == 1 and logged[1]:find("failed to cast node value 'maybe' to type 'bool'", 1, true),
        'the cast error is logged: ' .. tostring(logged[1]))
  eq(map:isMultifloor(), false, 'unchanged')
end)

test('setters reach the view', function()
  local map = UIMap.create()
  map:setDrawFlags(31)
  map:setViewMode(2)
  map:setMinimumAmbientLight(2.5)
  map:setDrawNames(false)
  eq({ map:getDrawFlags(), map:getViewMode(), map:getMinimumAmbientLight(), map:isDrawingNames() },
     { 31, 2, 2.5, false }, 'stored')
  map:setAddLightMethod(false)
  map:setDrawLights(true)
  check(map:isDrawingLights(), 'lights on')
  local creature = Creature.create()
  map:followCreature(creature)
  eq(map:getFollowingCreature(), creature, 'followed')
  map:setCameraPosition(camera)
  eq(map:getCameraPosition(), camera, 'the fixed camera once following stops')
  eq(map:getFollowingCreature(), creature, 'still kept')
end)

test('the map shader fades out first', function()
  local map = UIMap.create()
  local old = map:getMapShader()
  local next = g_shaders.getDefaultItemShader()
  if old and next then
    map:setMapShader(next, 1.5, 0.5)
    eq(map:getMapShader(), old, 'the old shader while it fades out')
    map:setMapShader(next, 0, 0)
    eq(map:getMapShader(), old, 'already next: nothing changes')
  end
end)

-- Geometry changes reach the widget in a later dispatcher poll: these checks run as steps.
local shaped = UIMap.create()
shaped:setCameraPosition(camera)
local looking = UIMap.create()
looking:setCameraPosition(camera)
local point = { x = 1 + 3 * 32 + 16, y = 1 + 2 * 32 + 16 }

runSteps({
  { name = 'widgets take their rectangles', fn = function()
    shaped:setRect({ x = 0, y = 0, width = 402, height = 302 })
    looking:setRect({ x = 0, y = 0, width = 482, height = 354 })
  end },
  { name = 'the map rectangle keeps the aspect ratio inside the padding', fn = function()
    -- 400 x 300 available: 400 x 293, centred at (200, 150): x 1..400, y 4..296.
    for _, c in ipairs({
      { point = { x = 0, y = 150 }, inside = false }, { point = { x = 1, y = 150 }, inside = true },
      { point = { x = 400, y = 150 }, inside = true }, { point = { x = 401, y = 150 }, inside = false },
      { point = { x = 200, y = 3 }, inside = false }, { point = { x = 200, y = 4 }, inside = true },
      { point = { x = 200, y = 296 }, inside = true }, { point = { x = 200, y = 297 }, inside = false },
    }) do
      eq(shaped:getPosition(c.point) ~= nil, c.inside, 'inside at ' .. testing.describe(c.point))
    end
    eq(shaped:getPosition({ x = 1, y = 4 }), { x = 93, y = 95, z = 7 }, 'the top-left corner is camera - (7, 5)')
  end },
  { name = 'getTile looks from the first visible floor down to the last', fn = function()
    local square = looking:getPosition(point)
    eq(square, { x = 96, y = 97, z = 7 }, 'the square under the point')
    local low = groundAt(square)
    looking:drawSelf(2)
    eq(looking:getTile(point), low, 'the camera floor')
    local high = groundAt({ x = square.x + 2, y = square.y + 2, z = 5 })
    looking:drawSelf(2)
    eq(looking:getTile(point), high, 'a floor above, along the diagonal')
    looking:lockVisibleFloor(7)
    looking:drawSelf(2)
    eq(looking:getTile(point), low, 'floors above the first are not looked at')
    eq(looking:getTile({ x = 0, y = 0 }), nil, 'outside the map')
    g_map.clean()
  end },
}, finish)
