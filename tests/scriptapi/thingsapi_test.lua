-- The thing types as scripts see them: g_things over the world files, item types and thing types, and their edges.
dofile('testing.lua')

g_game.setClientVersion(1098)
assert(g_resources.setWriteDir(g_resources.getWorkDir()))

local datLoads, qvbLoads = {}, {}
g_things.onLoadDat = keep(function(file) datLoads[#datLoads + 1] = file end)
g_things.onLoadQvb = keep(function(file) qvbLoads[#qvbLoads + 1] = file end)

local ITEM, CREATURE, EFFECT, MISSILE = 0, 1, 2, 3

test('nothing is loaded at start', function()
  check(getmetatable(g_things) == nil, 'no metatable')
  check(not g_things.isDatLoaded(), 'isDatLoaded')
  check(not g_things.isQvbLoaded(), 'isQvbLoaded')
  eq(g_things.getDatSignature(), 0, 'signature')
  eq(g_things.getContentRevision(), 0, 'revision')
end)

test('the world data file loads, its name completed', function()
  check(g_things.loadDat('/world/world'), 'loadDat')
  eq(datLoads, { '/world/world.dat' }, 'onLoadDat')
  check(g_things.isDatLoaded(), 'isDatLoaded')
  eq(g_things.getDatSignature(), 0x7E5A0101, 'signature')
  eq(g_things.getContentRevision(), 0x0101, 'revision')
  eq(#g_things.getThingTypes(ITEM), 105, 'item slots, 0 to 104')
  eq(#g_things.getThingTypes(CREATURE), 2, 'creature slots')
end)

test('thing types answer their fields and attributes', function()
  local ground = g_things.getThingType(100, ITEM)
  eq(ground:getId(), 100, 'id')
  eq(ground:getCategory(), ITEM, 'category')
  check(ground:isGround(), 'isGround')
  eq(ground:getGroundSpeed(), 150, 'ground speed')
  check(ground:hasMiniMapColor(), 'hasMiniMapColor')
  eq(ground:getMinimapColor(), 210, 'minimap colour')
  eq(ground:getLight(), { intensity = 0, color = 215 }, 'no light')
  eq(ground:getMarketData(), { name = '', category = 0, requiredLevel = 0, restrictVocation = 0, showAs = 0, tradeAs = 0 },
     'no market')
  eq(ground:getSize(), { width = 1, height = 1 }, 'size')
  eq(ground:getSprites(), { 1 }, 'sprites')

  local coin = g_things.getThingType(101, ITEM)
  check(coin:isStackable() and coin:isWritable() and coin:isWritableOnce(), 'flags')
  eq(coin:getMaxTextLength(), 50, 'writable once wins')
  eq(coin:getLight(), { intensity = 7, color = 30 }, 'light')
  check(coin:hasLight(), 'hasLight')
  eq(coin:getClothSlot(), 4, 'cloth slot')
  check(coin:isCloth() and coin:isMarketable(), 'cloth, marketable')
  eq(coin:getMarketData(),
     { name = 'gold coin', category = 3, requiredLevel = 8, restrictVocation = 1, showAs = 102, tradeAs = 101 }, 'market')

  local chest = g_things.getThingType(102, ITEM)
  check(chest:isContainer() and chest:hasDisplacement() and chest:hasElevation(), 'container flags')
  eq(chest:getDisplacement(), { x = 8, y = 8 }, 'displacement')
  eq({ chest:getDisplacementX(), chest:getDisplacementY() }, { 8, 8 }, 'displacement parts')
  eq(chest:getElevation(), 16, 'elevation')
  eq({ chest:getWidth(), chest:getHeight(), chest:getRealSize() }, { 2, 2, 64 }, 'geometry')
  eq(chest:getAnimationPhases(), 3, 'phases')
  eq(#chest:getSprites(), 12, 'sprites')

  local creature = g_things.getThingType(1, CREATURE)
  eq(creature:getAnimationPhases(), 3, 'phases of both groups')
  eq({ creature:getLayers(), creature:getNumPatternX(), creature:getNumPatternY(), creature:getNumPatternZ() },
     { 2, 4, 1, 1 }, 'patterns of the last group')
  eq(g_things.getThingType(1, MISSILE):getNumPatternY(), 3, 'missile patterns')
  eq(#g_things.findThingTypeByAttr(21, ITEM), 1, 'items with light')
  eq(#g_things.findThingTypeByAttr(21, EFFECT), 1, 'effects with light')
end)

test('hasAttribute takes one byte', function()
  local ground = g_things.getThingType(100, ITEM)
  check(ground:hasAttribute(0), 'ground')
  check(ground:hasAttribute(256), '256 is 0')
  check(not ground:hasAttribute(200), 'beyond the attributes')
  check(not g_things.getThingType(103, ITEM):hasAttribute(0), 'an entry without attributes')
end)

test('unknown ids answer the null type, logged, and the null type is no nil', function()
  local mark = logMark()
  local null = g_things.getThingType(500, ITEM)
  check(null ~= nil, 'not nil')
  eq(null:getId(), 0, 'null id')
  eq(null:getCategory(), 4, 'null category')
  eq(loggedSince(mark), { 'ERROR: invalid thing type client id 500 in category 0' }, 'logged')
  mark = logMark()
  eq(g_things.getThingType(50, ITEM):getCategory(), 4, 'item ids below 100 hold the null type')
  eq(loggedSince(mark), {}, 'without a line')
  raises(function() g_things.getThingTypes(4) end, 'invalid thing type category 4')
end)

test('results are references: a table already returned does not follow the lists', function()
  local items = g_things.getThingTypes(ITEM)
  check(items[101] == g_things.getThingType(100, ITEM), 'the same object')
  items[101] = nil
  check(g_things.getThingType(100, ITEM) ~= nil, 'the manager keeps its type')
  local sprites = g_things.getThingType(100, ITEM):getSprites()
  sprites[1] = 99
  eq(g_things.getThingType(100, ITEM):getSprites(), { 1 }, 'sprites are a copy')
end)

test('setPathable adds and removes its attribute', function()
  local ground = g_things.getThingType(100, ITEM)
  check(not ground:isNotPathable(), 'pathable')
  ground:setPathable(false)
  check(ground:isNotPathable() and ground:hasAttribute(15), 'not pathable')
  ground:setPathable(true)
  check(not ground:isNotPathable(), 'pathable again')
end)

test('a created thing type is null and ignores its arguments', function()
  for _, made in ipairs({ ThingType.create(), ThingType.create(7) }) do
    eq(made:getCategory(), 4, 'category')
    eq(made:getId(), 0, 'id')
    eq(made:getSize(), { width = -1, height = -1 }, 'size')
    eq(made:getExactSize(0, 0, 0, 0, 0), 0, 'exact size')
    for _, name in ipairs({ 'isGround', 'isContainer', 'isStackable', 'hasLight', 'isMarketable', 'isChargeable' }) do
      check(not made[name](made), name)
    end
    raises(function() made:exportImage('null.png') end, 'cannot export null thingtype')
  end
  check(ThingType.getClothSlot ~= nil, 'getClothSlot is one function')
end)

test('a thing type exports its sprites as a PNG file', function()
  check(g_sprites.loadSpr('/world/world.spr'), 'sprites')
  g_things.getThingType(102, ITEM):exportImage('chest.png')
  local png = g_resources.readFileContents('/chest.png')
  eq(png:sub(2, 4), 'PNG', 'a PNG')
  g_sprites.unload()
end)

test('the data file written back is the file read', function()
  g_things.saveDat('copy.dat')
  eq(g_resources.readFileContents('/copy.dat') == g_resources.readFileContents('/world/world.dat'), true, 'bytes')
end)

test('the QVB file loads item types by server and client id', function()
  g_things.loadQvb('/world/world.qvb')
  eq(qvbLoads, { '/world/world.qvb' }, 'onLoadQvb with the name as given')
  check(g_things.isQvbLoaded(), 'isQvbLoaded')
  local coin = g_things.getItemType(101)
  eq({ coin:getServerId(), coin:getClientId(), coin:isWritable() }, { 101, 101, false }, 'coin')
  check(g_things.getItemType(102):isWritable(), 'chest writable')
  check(g_things.findItemTypeByClientId(103) == g_things.getItemType(104), 'stone by client id')
  check(g_things.findItemTypeByName('gold coin') == coin, 'by name')
  eq(#g_things.findItemTypesByName('gold coin'), 1, 'all by name')
  eq(#g_things.findItemTypesByString(''), 105, 'the empty text matches every slot')
  eq(#g_things.findItemTypesByString('o'), 2, 'gold coin and stone')
  local placeholder = g_things.getItemType(103)
  eq(placeholder:getServerId(), 103, 'placeholder between 102 and 104')
  local mark = logMark()
  eq(g_things.getItemType(5000):getServerId(), 0, 'the null item type')
  eq(loggedSince(mark), { 'ERROR: invalid thing type, server id: 5000' }, 'logged')
  eq(g_things.findItemTypeByClientId(0):getServerId(), 0, 'client id 0')
end)

test('the items XML names and sorts item types', function()
  assert(g_resources.writeFileContents('items.xml', [[<?xml version="1.0"?>
<items>
  <item id="100-101;104" name="renamed"><attribute key="type" value="key"/></item>
  <item fromid="100" toid="101;102" name="never"/>
</items>]]))
  g_things.loadXml('/items.xml')
  local ids = {}
  for _, itemType in ipairs(g_things.findItemTypesByName('renamed')) do ids[#ids + 1] = itemType:getServerId() end
  eq(ids, { 100, 101, 104 }, 'renamed, in server id order')
  eq(#g_things.findItemTypeByCategory(10), 3, 'three keys')
  eq(#g_things.findItemTypesByName('never'), 0, 'lists of different lengths read nothing')
end)

test('markup overrides change named types only', function()
  assert(g_resources.writeFileContents('things.qvml', 'items\n  100\n    full-ground: true\n  9\n    full-ground: true\n'))
  check(g_things.loadQvml('/things'), 'loadQvml')
  check(g_things.getThingType(100, ITEM):isFullGround(), 'overridden')
  check(not g_things.getThingType(9, ITEM):isFullGround(), 'the null type unchanged')
  check(not g_things.loadQvml('/missing'), 'a missing file')
end)

finish()
