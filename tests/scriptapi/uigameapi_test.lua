-- The game widgets as scripts see them over the world files: items, sprites, creatures, pies and the minimap.
dofile('testing.lua')

g_game.setClientVersion(1098)
assert(g_things.loadDat('/world/world'))
assert(g_resources.setWriteDir(g_resources.getWorkDir()))

local COIN, STONE, BIG = 101, 103, 104

-- Widgets made here are destroyed at the end of each test: a widget and its layout hold each other.
local made = {}
local function make(class)
  local w = class.create()
  made[#made + 1] = w
  return w
end
local function wtest(name, fn)
  test(name, function()
    local ok, err = pcall(fn)
    for _, w in ipairs(made) do w:destroy() end
    made = {}
    if not ok then error(err, 0) end
  end)
end

local function styled(name, lines)
  check(g_resources.writeFileContents('/' .. name .. '.qvui', name .. ' < UIWidget\n' .. table.concat(lines, '\n') .. '\n'),
        'style file')
  check(g_ui.importStyle('/' .. name), 'imported')
end

wtest('sprites are ignored until a sprite file was loaded', function()
  local w = make(UISprite)
  w:setSpriteId(7)
  eq({ w:getSpriteId(), w:hasSprite() }, { 0, false }, 'before loadSpr')
  w:clearSprite()
  eq(w:getSpriteId(), 0, 'clearSprite too')
  assert(g_sprites.loadSpr('/world/world.spr'))
  w:setSpriteId(1)
  eq({ w:getSpriteId(), w:hasSprite() }, { 1, true }, 'a decoded sprite')
  w:setSpriteId(7)
  eq({ w:getSpriteId(), w:hasSprite() }, { 7, false }, 'above the sprite count: the id, no sprite')
  w:setSpriteId(65536 + 1)
  eq({ w:getSpriteId(), w:hasSprite() }, { 1, true }, 'the low 16 bits are stored')
  w:clearSprite()
  eq({ w:getSpriteId(), w:hasSprite() }, { 0, false }, 'cleared')
  w:setSpriteColor('#ff0000')
end)

wtest('an item widget: created empty, ids create or change the one item, counts cut to a byte', function()
  local w = make(UIItem)
  local other = UIItem.create(5)
  made[#made + 1] = other
  eq({ other:getItemId(), other:getItem(), other:isDraggable() }, { 0, nil, true }, 'create(5) is empty and draggable')
  eq({ w:isVirtual(), w:isItemVisible(), w:getItemCount(), w:getItemSubType() }, { false, true, 0, 0 }, 'defaults')
  w:setItemId(0)
  eq(w:getItem(), nil, 'setItemId(0) on an empty widget')
  w:setItemCount(9)
  eq(w:getItemCount(), 0, 'a count without an item changes nothing')
  w:setItemId(COIN)
  local first = w:getItem()
  check(first ~= nil, 'an id creates an item')
  w:setItemCount(300)
  eq(w:getItemCount(), 44, '300 cut to 8 bits on a stackable type')
  w:setItemSubType(5)
  eq({ w:getItemCount(), w:getItemSubType() }, { 5, w:getItem():getSubType() }, 'the same byte, the last call wins')
  w:setItemId(BIG)
  eq({ w:getItem() == first, first:getId(), w:getItemCount() }, { true, BIG, 5 }, 'the same item changed, count kept')
  w:clearItem()
  eq(w:getItem(), nil, 'clearItem drops it')
  w:setItemId(COIN)
  check(w:getItem() ~= first, 'a fresh item after clearing')

  local shared = Item.create(STONE)
  w:setItem(shared)
  check(w:getItem() == shared, 'setItem shows the object itself')
  w:setItemId(COIN)
  eq(shared:getId(), COIN, 'setItemId changes a shared item in place')
  w:setItem(nil)
  eq(w:getItemId(), 0, 'nil shows none')
  w:setVirtual(true)
  w:setItemVisible(false)
  eq({ w:isVirtual(), w:isItemVisible() }, { true, false }, 'flags stored')
end)

wtest('a creature widget: setOutfit on the shown creature, or on a fresh one', function()
  local w = make(UICreature)
  eq({ w:getCreature(), w:isFixedCreatureSize() }, { nil, false }, 'defaults')
  local c = Creature.create()
  c:setDirection(0)
  w:setCreature(c)
  w:setOutfit({ type = 1, auxType = 0, head = 3, body = 4, legs = 5, feet = 6 })
  check(w:getCreature() == c, 'the same creature')
  eq({ c:getOutfit().type, c:getOutfit().head, c:getDirection() }, { 1, 3, 2 }, 'outfit changed, facing South')
  local empty = make(UICreature)
  empty:setOutfit({ type = 1, auxType = 0, head = 0, body = 0, legs = 0, feet = 0 })
  check(empty:getCreature() ~= nil and empty:getCreature() ~= c, 'a creature made for it')
  eq({ empty:getCreature():getOutfit().type, empty:getCreature():getDirection() }, { 1, 2 }, 'wearing it, South')
  w:setFixedCreatureSize(true)
  eq(w:isFixedCreatureSize(), true, 'fixed size stored')
  w:setCreature(nil)
  eq(w:getCreature(), nil, 'nil shows none')
end)

wtest('a progress pie keeps its percent within 0..100, NaN as 0', function()
  local w = make(UIProgressRect)
  eq(w:getPercent(), 0, 'fresh')
  for _, case in ipairs({ { 150, 100 }, { -5, 0 }, { 42.5, 42.5 }, { 0 / 0, 0 }, { math.huge, 100 }, { -math.huge, 0 } }) do
    w:setPercent(case[1])
    eq(w:getPercent(), case[2], 'setPercent(' .. tostring(case[1]) .. ')')
  end
end)

wtest('style attributes of the four widgets, in their order', function()
  styled('GameItem', { '  item-id: 101', '  item-count: 7', '  item-visible: false', '  virtual: true',
                       '  show-id: true' })
  local item = make(UIItem)
  item:setStyle('GameItem')
  eq({ item:getItemId(), item:getItemCount(), item:isItemVisible(), item:isVirtual() }, { COIN, 7, false, true },
     'item attributes')

  styled('GameCreature', { '  fixed-creature-size: true', '  outfit-id: 1', '  outfit-head: 5', '  outfit-feet: 9' })
  local creature = make(UICreature)
  creature:setStyle('GameCreature')
  local outfit = creature:getCreature():getOutfit()
  eq({ creature:isFixedCreatureSize(), outfit.type, outfit.head, outfit.feet, creature:getCreature():getDirection() },
     { true, 1, 5, 9, 2 }, 'each outfit attribute on the outfit so far')

  styled('GameSprite', { '  sprite-id: 1', '  sprite-visible: false', '  sprite-color: red' })
  local sprite = make(UISprite)
  sprite:setStyle('GameSprite')
  eq({ sprite:getSpriteId(), sprite:hasSprite() }, { 1, true }, 'sprite attributes')

  styled('GamePie', { '  percent: 150' })
  local pie = make(UIProgressRect)
  pie:setStyle('GamePie')
  eq(pie:getPercent(), 100, 'percent limited')

  styled('GameMinimap', { '  zoom: 4', '  max-zoom: 8', '  min-zoom: -8' })
  local minimap = make(UIMinimap)
  minimap:setStyle('GameMinimap')
  eq({ minimap:getZoom(), minimap:getMaxZoom(), minimap:getMinZoom() }, { 4, 8, -8 }, 'minimap attributes')
  styled('LateLimits', { '  zoom: 7', '  max-zoom: 9' })
  local late = make(UIMinimap)
  late:setStyle('LateLimits')
  eq({ late:getZoom(), late:getMaxZoom() }, { 0, 9 }, 'a zoom before the limits is checked against the old ones')
  styled('LateMinimum', { '  zoom: -7', '  min-zoom: -9' })
  late:setStyle('LateMinimum')
  eq({ late:getZoom(), late:getMinZoom() }, { 0, -9 }, 'and so before min-zoom')

  -- A value that does not cast stops the style; the manager logs why.
  local function failure(style, class)
    local mark = logMark()
    make(class):setStyle(style)
    return table.concat(loggedSince(mark), '\n')
  end
  styled('BadBoolean', { '  item-visible: maybe' })
  check(failure('BadBoolean', UIItem):find("failed to cast node value 'maybe' to type 'bool'", 1, true), 'a bad boolean')
  styled('BadInteger', { '  item-id: 1x' })
  check(failure('BadInteger', UIItem):find("failed to cast node value '1x' to type 'int'", 1, true), 'a bad integer')
  styled('BadFixed', { '  fixed-creature-size: 1' })
  check(failure('BadFixed', UICreature):find("failed to cast node value '1' to type 'bool'", 1, true),
        'a boolean given as a digit')
  g_ui.clearStyles()
end)

local CAMERA = { x = 1000, y = 1000, z = 7 }

wtest('a minimap: zoom within its limits, callbacks on changes', function()
  local m = make(UIMinimap)
  eq({ m:getCameraPosition(), m:getScale(), m:getZoom(), m:getMinZoom(), m:getMaxZoom() }, { nil, 1, 0, -5, 5 },
     'fresh')
  check(m:getLayout():isUIAnchorLayout(), 'its layout anchors')
  local calls = {}
  m.onZoomChange = function(self, new, old) calls[#calls + 1] = { self == m, new, old } end
  eq(m:setZoom(3), true, 'setZoom(3)')
  eq({ m:getScale(), calls }, { 8, { { true, 3, 0 } } }, 'scale 8, one call')
  eq(m:setZoom(3), true, 'the same zoom again')
  eq(#calls, 1, 'silent')
  eq(m:setZoom(6), false, 'above the largest')
  eq(m:zoomIn(), true, 'zoomIn to 4')
  eq(m:zoomIn(), true, 'zoomIn to 5')
  eq({ m:zoomIn(), #calls, m:getZoom() }, { false, 3, 5 }, 'zoomIn at the largest: false, no call')
  m:setZoom(-5)
  eq({ m:zoomOut(), m:getZoom(), m:getScale() }, { false, -5, 1 / 32 }, 'zoomOut at -5')
  m:setMixZoom(-2)
  eq({ m:getMinZoom(), m:getZoom() }, { -2, -5 }, 'setMixZoom keeps the zoom')

  m:setMaxZoom(200)
  eq(m:setZoom(200), true, 'a zoom far out of the usual range')
  eq(m:getScale(), math.huge, 'an infinite scale')
  m:setRect({ x = 0, y = 0, width = 100, height = 100 })
  m:setCameraPosition(CAMERA)
  eq(m:getTileRect(CAMERA), { x = 0, y = 0, width = 0, height = 0 }, 'no tile rectangle')
  eq(m:getTilePoint(CAMERA), { x = -1, y = -1 }, 'no tile point')
  m:setMixZoom(-200)
  eq(m:setZoom(-200), true, 'a zoom far below')
  eq({ m:getScale(), m:getTileRect(CAMERA).width }, { 0, 0 }, 'a zero scale: nothing either')
end)

wtest('a minimap camera: floors within 0..15, a call also for an unchanged position', function()
  local m = make(UIMinimap)
  local calls = {}
  m.onCameraPositionChange = function(self, new, old) calls[#calls + 1] = { new, old } end
  eq({ m:floorUp(), m:floorDown(), #calls }, { false, false, 0 }, 'both false with the invalid camera')
  m:setCameraPosition(CAMERA)
  m:setCameraPosition(CAMERA)
  eq(calls, { { CAMERA, nil }, { CAMERA, CAMERA } }, 'the same camera twice fires twice')
  calls = {}
  eq(m:floorUp(), true, 'floorUp from 7')
  eq(calls, { { { x = 1000, y = 1000, z = 6 }, CAMERA } }, 'the new floor and the old')
  m:setCameraPosition({ x = 1000, y = 1000, z = 0 })
  eq(m:floorUp(), false, 'floorUp at 0')
  m:setCameraPosition({ x = 1000, y = 1000, z = 15 })
  calls = {}
  eq({ m:floorDown(), #calls, m:getCameraPosition().z }, { false, 0, 15 }, 'floorDown at 15')
  eq(m:floorUp(), true, 'floorUp from 15')
end)

local function sameRect(a, b, what) eq({ a.x, a.y, a.width, a.height }, { b.x, b.y, b.width, b.height }, what) end

wtest('children pinned to squares follow the camera and the zoom', function()
  local m = make(UIMinimap)
  m:setRect({ x = 10, y = 20, width = 200, height = 160 })
  m:setCameraPosition(CAMERA)
  m:setZoom(2)
  local filled, centred, mixed = UIWidget.create(), UIWidget.create(), UIWidget.create()
  for _, child in ipairs({ filled, centred, mixed }) do
    child:setRect({ x = 0, y = 0, width = 6, height = 4 })
    m:addChild(child)
  end
  local square = { x = 1002, y = 999, z = 7 }
  m:fillPosition(filled, square)
  m:centerInPosition(centred, square)
  m:anchorPosition(mixed, 3, square, 4)
  m:anchorPosition(mixed, 2, square, 1)
  local function expectPlaced(what)
    local r = m:getTileRect(square)
    check(r.width > 0, what .. ': a tile rectangle')
    sameRect(filled:getRect(), r, what .. ': filled')
    local cr = centred:getRect()
    -- The centre of a 6 x 4 child, as anchors take it, is 2 and 1 pixels in.
    eq({ cr.x, cr.y, cr.width, cr.height },
       { r.x + math.floor((r.width - 1) / 2) - 2, r.y + math.floor((r.height - 1) / 2) - 1, 6, 4 },
       what .. ': centred on the tile point')
    local mr = mixed:getRect()
    eq({ mr.x, mr.y + mr.height - 1, mr.width, mr.height }, { r.x + r.width - 1, r.y, 6, 4 },
       what .. ': left to the right edge, bottom to the top edge')
  end
  expectPlaced('at first')
  m:setCameraPosition({ x = 1010, y = 1000, z = 7 })
  expectPlaced('camera moved')
  m:setZoom(4)
  expectPlaced('zoomed in')
  m:setCameraPosition({ x = 1200, y = 1000, z = 7 })
  check(filled:getRect().x + filled:getRect().width < m:getRect().x, 'the square is off the widget')
  expectPlaced('off the widget')

  -- Once another layout took the children, the three calls change nothing.
  m:setLayout(UIVerticalLayout.create(m))
  m:getLayout():update()
  local before = { filled:getRect(), centred:getRect(), mixed:getRect() }
  m:fillPosition(centred, CAMERA)
  m:centerInPosition(filled, CAMERA)
  m:anchorPosition(mixed, 1, CAMERA, 1)
  m:setCameraPosition(CAMERA)
  eq({ filled:getRect(), centred:getRect(), mixed:getRect() }, before, 'nothing moved')
  check(not m:getLayout():isUIAnchorLayout(), 'the other layout stays')
end)

finish()
