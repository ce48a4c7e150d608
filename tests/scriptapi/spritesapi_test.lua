-- The sprite table as scripts see it: the world file loaded, written back and released, and the failures logged.
dofile('testing.lua')

-- The world files are written at 1098, whose sprite counts are 32-bit.
g_game.setClientVersion(1098)
assert(g_resources.setWriteDir(g_resources.getWorkDir()))

local loads = {}
g_sprites.onLoadSpr = keep(function(file) loads[#loads + 1] = file end)

test('nothing is held at start', function()
  check(getmetatable(g_sprites) == nil, 'no metatable')
  check(not g_sprites.isLoaded(), 'isLoaded')
  eq(g_sprites.getSpritesCount(), 0, 'count')
  eq(g_sprites.getSprSignature(), 0, 'signature')
end)

test('the world file loads, its name completed', function()
  check(g_sprites.loadSpr('/world/world'), 'loadSpr')
  eq(loads, { '/world/world.spr' }, 'onLoadSpr')
  check(g_sprites.isLoaded(), 'isLoaded')
  eq(g_sprites.getSpritesCount(), 4, 'count')
  eq(g_sprites.getSprSignature(), 0x5A17C0DE, 'signature')
end)

test('the file written back is the file read', function()
  g_sprites.saveSpr('copy.spr')
  eq(g_resources.readFileContents('/copy.spr') == g_resources.readFileContents('/world/world.spr'), true, 'bytes')
  check(g_sprites.loadSpr('/copy.spr'), 'the copy loads')
  eq(loads[#loads], '/copy.spr', 'onLoadSpr of the copy')
  eq(g_sprites.getSpritesCount(), 4, 'count of the copy')
end)

test('a missing file is logged, answers false and leaves nothing loaded', function()
  local mark = logMark()
  check(not g_sprites.loadSpr('/missing'), 'loadSpr')
  local logged = loggedSince(mark)
  eq(#logged, 1, 'one line')
  check(logged[1]:find("ERROR: Failed to load sprites from '/missing.spr': ", 1, true), logged[1])
  check(not g_sprites.isLoaded(), 'isLoaded')
  eq(g_sprites.getSpritesCount(), 0, 'count')
  eq(#loads, 2, 'no onLoadSpr')
end)

test('unload releases the file and clears the loaded flag', function()
  check(g_sprites.loadSpr('/world/world.spr'), 'loadSpr')
  g_sprites.unload()
  check(not g_sprites.isLoaded(), 'isLoaded')
  eq(g_sprites.getSpritesCount(), 0, 'count')
  eq(g_sprites.getSprSignature(), 0, 'signature')
  local mark = logMark()
  g_sprites.saveSpr('after.spr')
  eq(loggedSince(mark), { "ERROR: Failed to save 'after.spr': failed to save, spr is not loaded" }, 'saveSpr')
  check(not g_resources.fileExists('/after.spr'), 'no file written')
end)

finish()
