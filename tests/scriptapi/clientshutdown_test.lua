-- Shutdown with objects still held by scripts: the client stops between the scripts and the framework.
dofile('testing.lua')

-- Kept in globals, so that nothing but the end of the Lua state lets go of them. Each client
-- object goes in beside the framework objects it hangs from.
held = {}

test('objects are held when the scripts stop', function()
  local root = g_ui.getRootWidget()
  held.shown = UIWidget.create()
  root:addChild(held.shown)
  held.loose = UIWidget.create()
  held.shown.note = 'a field of its own'
  held.tile = g_map.createTile({ x = 100, y = 100, z = 7 })
  held.tile:addThing(Item.create(0), -1)
  held.event = g_dispatcher.scheduleEvent(keep(function() held.late = true end), 600000)
  eq(held.shown:getParent(), root, 'the widget is in the tree')
  check(held.event and not held.event:isExecuted(), 'the event waits')
  eq(#held.tile:getThings(), 1, 'the tile holds its item')
end)

test('a creature is held with its textures and timed effects', function()
  g_game.setClientVersion(1098)
  assert(g_resources.setWriteDir(g_resources.getWorkDir()))
  assert(g_things.loadDat('/world/world'))
  assert(g_sprites.loadSpr('/world/world.spr'))
  g_things.getThingType(100, 0):exportImage('shield.png')
  held.creature = Creature.create()
  held.creature:setShieldTexture('/shield.png', true)
  held.creature:setOutfitColor('#ff000080', 600000)
  held.creature:setNameBall(100)
  held.creature.note = 'a field of its own'
  check(held.creature:isRemoved(), 'off the map')
end)

test('game widgets are held, the minimap in the tree with a child on a square', function()
  local root = g_ui.getRootWidget()
  held.item = UIItem.create()
  held.item:setItemId(101)
  held.item:setItemCount(20)
  held.outfit = UICreature.create()
  held.outfit:setOutfit({ type = 1, auxType = 0, head = 0, body = 0, legs = 0, feet = 0 })
  -- A minimap and its layout hold each other until the tree destroys it.
  held.minimap = UIMinimap.create()
  root:addChild(held.minimap)
  held.minimap:setRect({ x = 0, y = 0, width = 100, height = 100 })
  held.minimap:setCameraPosition({ x = 100, y = 100, z = 7 })
  held.marker = UIWidget.create()
  held.minimap:addChild(held.marker)
  held.minimap:fillPosition(held.marker, { x = 101, y = 100, z = 7 })
  held.minimap.onCameraPositionChange = function() held.moved = true end
  eq(held.marker:getRect(), held.minimap:getTileRect({ x = 101, y = 100, z = 7 }), 'the child on its square')
  eq(held.item:getItemCount(), 20, 'the item widget holds its item')
end)

test('a house with tiles and doors and a spawn with creatures are held', function()
  held.house = House.create()
  held.house:setId(7)
  held.house:setTile(g_map.createTile({ x = 101, y = 100, z = 7 }))
  held.door = Item.create(0)
  held.house:addDoor(held.door)
  held.house:addDoor(Item.create(0))
  g_houses.addHouse(held.house)
  held.spawn = g_creatures.addSpawn({ x = 100, y = 100, z = 7 }, 3)
  local type = CreatureType.create()
  type:setName('rat')
  held.spawn:addCreature({ x = 102, y = 100, z = 7 }, type)
  held.spawn:addCreature({ x = 100, y = 101, z = 7 }, type)
  eq(#held.spawn:getCreatures(), 2, 'the spawn holds its creatures')
  check(held.house:getTile({ x = 101, y = 100, z = 7 }):isHouseTile(), 'the tile is the house\'s')
end)

test('a map widget drawing lights is held outside the tree', function()
  held.map = UIMap.create()
  held.map:setRect({ x = 0, y = 0, width = 200, height = 150 })
  held.map:setCameraPosition({ x = 100, y = 100, z = 7 })
  held.map:setDrawLights(true)
  held.map:drawSelf(3)
  held.map.note = 'a field of its own'
  check(held.map:isDrawingLights(), 'lights on')
  eq(held.map:getParent(), nil, 'outside the tree')
end)

-- A server of the script on the first free port of the hundred from first, and its port.
local function serverOnFreePort(first)
  for candidate = first, first + 99 do
    local server = Server.create(candidate)
    if server then return server, candidate end
  end
end

test('the session is logging in to a server of the script', function()
  held.server, held.port = serverOnFreePort(47400)
  check(held.server, 'a free port')
  held.server.onAccept = function(self, connection) held.accepted = connection end
  held.server:acceptNext()
  -- A version without challenge, checksum or encryption, so that the script can play the server.
  g_game.setClientVersion(760)
  g_game.setProtocolVersion(760)
  g_game.onGameEnd = function() held.ended = true end
  g_game.loginWorld('acc', 'pw', 'World', '127.0.0.1', held.port, 'Hero', '', '')
  check(g_game.isLogging(), 'logging in')
  eq(g_game.getLocalPlayer():getName(), 'Hero', 'the local player')
end)

-- A game protocol of the script's own at 740 (no challenge, no keys, plain frames) gets an outfit window from
-- the script's server; the window's preview creature is held. Then the session's server opens a container,
-- which a script holds as the client stops.
local steps = {
  { name = 'an outfit window preview is held', fn = function()
    if not held.outfitServer then
      held.outfitServer, held.outfitPort = serverOnFreePort(47500)
      check(held.outfitServer, 'a free port')
      held.outfitServer.onAccept = function(self, connection)
        local host = Protocol.create()
        held.outfitHost = host
        host:setConnection(connection)
        local out = OutputMessage.create()
        -- Look type 1 in four colours, then the range 1 to 1.
        out:addU8(0xC8)
        out:addU8(1)
        out:addU8(1) out:addU8(2) out:addU8(3) out:addU8(4)
        out:addU8(1) out:addU8(1)
        host:send(out)
      end
      held.outfitServer:acceptNext()
      g_game.onOpenOutfitWindow = function(preview, outfits, mount, mounts) held.preview = preview end
      g_game.setClientVersion(740)
      g_game.setProtocolVersion(740)
      held.outfitProtocol = ProtocolGame.create()
      held.outfitProtocol:login('acc', 'pw', '127.0.0.1', held.outfitPort, 'Hero', '', '')
    end
    if not held.preview then return true end
    -- Only the preview stays: the exchange is closed.
    held.outfitProtocol:disconnect()
    held.outfitHost:disconnect()
    held.outfitServer:close()
    check(held.preview:isRemoved(), 'the preview is off the map')
    eq(held.preview:getDirection(), 2, 'turned south')
  end },
  { name = 'the server took the connection', fn = function() return not held.accepted end },
  { name = 'the server opens a container', fn = function()
    held.serverSide = Protocol.create()
    held.serverSide:setConnection(held.accepted)
    local msg = OutputMessage.create()
    msg:addU8(0x6E) msg:addU8(0) msg:addU16(100) msg:addString('bag') msg:addU8(8) msg:addU8(0) msg:addU8(0)
    held.serverSide:send(msg)
  end },
  { name = 'a script holds the open container', fn = function()
    if not g_game.getContainer(0) then return true end
    held.container = g_game.getContainer(0)
    held.container.onClose = function() held.closed = true end
    eq(held.container:getName(), 'bag', 'the container the server opened')
    check(g_game.isOnline(), 'online')
    -- The server's side lets go of its connection; the client's stays as it is.
    held.serverSide:disconnect()
  end },
}

runSteps(steps, finish)
