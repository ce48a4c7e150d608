-- The minimap table as scripts see it: what the map shows it saved and read back, pictures, and the failures logged.
dofile('testing.lua')

g_game.setClientVersion(1098)
assert(g_resources.setWriteDir(g_resources.getWorkDir()))
assert(g_things.loadDat('/world/world'))

-- Header and end record only.
local emptyFile = 'QVMM' .. string.char(22, 0, 1, 0, 0, 0, 0, 0, 8, 0) .. 'QVMM 1.0' ..
  string.char(255, 255, 255, 255, 255)

test('a square the map shows is saved, and what is loaded saves to the same bytes', function()
  g_minimap.saveQvmm('/empty.qvmm')
  eq(g_resources.readFileContents('/empty.qvmm'), emptyFile, 'nothing seen yet')

  g_map.addThing(Item.create(100), { x = 100, y = 100, z = 7 })
  g_minimap.saveQvmm('/seen.qvmm')
  local seen = g_resources.readFileContents('/seen.qvmm')
  check(#seen > #emptyFile, 'one block')

  g_minimap.clean()
  g_minimap.saveQvmm('/cleaned.qvmm')
  eq(g_resources.readFileContents('/cleaned.qvmm'), emptyFile, 'clean drops it')
  eq(g_minimap.loadQvmm('/seen.qvmm'), true, 'loadQvmm')
  g_minimap.saveQvmm('/again.qvmm')
  eq(g_resources.readFileContents('/again.qvmm') == seen, true, 'the same bytes')
  g_map.clean()
  g_minimap.clean()
end)

test('saveImage takes its arguments, writes nothing and answers nothing', function()
  eq(select('#', g_minimap.saveImage('/shot.png', { x = 0, y = 0, width = 8, height = 8 })), 0, 'results')
  check(not g_resources.fileExists('/shot.png'), 'no file')
end)

test('failures are logged and answer false', function()
  g_resources.writeFileContents('/bad.qvmm', 'QVMX' .. string.rep('\0', 30))
  g_resources.writeFileContents('/new.qvmm', 'QVMM' .. string.char(22, 0, 2, 0) .. string.rep('\0', 30))
  local cases = {
    { function() return g_minimap.loadQvmm('/missing.qvmm') end, 'ERROR: failed to load QVMM minimap: ' },
    { function() return g_minimap.loadQvmm('/bad.qvmm') end, 'ERROR: failed to load QVMM minimap: invalid QVMM file' },
    { function() return g_minimap.loadQvmm('/new.qvmm') end,
      'ERROR: failed to load QVMM minimap: QVMM version not supported' },
    { function() return g_minimap.loadImage('/missing.png', { x = 1, y = 2, z = 7 }, 1.0) end,
      'ERROR: failed to load QVMM minimap: ' },
  }
  for i, c in ipairs(cases) do
    local mark = logMark()
    eq(c[1](), false, 'case ' .. i)
    local logged = loggedSince(mark)
    check(logged[#logged] and logged[#logged]:find(c[2], 1, true), 'case ' .. i .. ': ' .. tostring(logged[#logged]))
  end
end)

finish()
