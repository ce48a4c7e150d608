-- Resource calls from a finaliser that runs while the Lua state closes, after the file system is gone.
dofile('testing.lua')

g_resources.setWriteDir(g_resources.getWorkDir())
local files = {
  ['/late.qvui'] = 'UIWidget\n  id: late\n',
  ['/late.qvstyle'] = 'LateStyle < UIWidget\n',
  ['/late.qvfont'] = 'Font\n  name: late\n  texture: late.png\n',
  ['/late.qvcursors'] = 'Cursors\n',
  ['/late.qvps'] = 'Particle\n  name: late\n',
}
for path, text in pairs(files) do
  eq(g_resources.writeFileContents(path, text), true, 'wrote ' .. path)
end

test('resource calls work while the file system runs', function()
  eq(g_resources.fileExists('/late.qvui'), true, 'exists')
  eq(g_resources.readFileContents('/late.qvui'), files['/late.qvui'], 'contents')
end)

-- Every call fails with the same clear error, raised to the script; the callers that log their own
-- failure log it. A crash or a wrong text ends the run with a non-zero exit code.
local notRunning = 'the file system is not running'
local function lateCalls()
  local failures = {}
  local function expectError(what, fn)
    local ok, err = pcall(fn)
    if ok or not tostring(err):find(notRunning, 1, true) then
      failures[#failures + 1] = what .. ': ' .. tostring(err)
    end
  end
  expectError('fileExists', function() return g_resources.fileExists('/late.qvui') end)
  expectError('readFileContents', function() return g_resources.readFileContents('/late.qvui') end)
  expectError('directoryExists', function() return g_resources.directoryExists('/') end)
  expectError('listDirectoryFiles', function() return g_resources.listDirectoryFiles('/') end)
  expectError('writeFileContents', function() return g_resources.writeFileContents('/x.txt', 'x') end)
  expectError('addSearchPath', function() return g_resources.addSearchPath(g_resources.getUserDir()) end)
  for _, call in ipairs({
    function() g_textures.preload('/late.png') end,
    function() g_ui.displayUI('/late.qvui') end,
    function() g_ui.importStyle('/late.qvstyle') end,
    function() g_fonts.importFont('/late.qvfont') end,
    function() g_mouse.loadCursors('/late.qvcursors') end,
    function() g_particles.importParticle('/late.qvps') end,
  }) do
    pcall(call)
  end
  if #failures > 0 then
    g_logger.fatal('resource calls after terminate: ' .. table.concat(failures, '; '))
  end
end

-- Held by a global, so that only closing the state collects it.
lateFinaliser = newproxy(true)
getmetatable(lateFinaliser).__gc = lateCalls

finish()
