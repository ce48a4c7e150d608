-- The graphics device's and the texture cache's tables and the shader program classes as scripts see them.
dofile('testing.lua')

test('names of the tables and classes', function()
  sameNames(g_graphics, { 'isPainterEngineAvailable', 'selectPainterEngine', 'canCacheBackbuffer', 'canUseShaders',
                          'shouldUseShaders', 'setShouldUseShaders', 'getPainterEngine', 'getViewportSize',
                          'getVendor', 'getRenderer', 'getVersion' }, 'g_graphics')
  sameNames(g_textures, { 'preload', 'clearCache', 'liveReload' }, 'g_textures')
  sameNames(ShaderProgram, {}, 'ShaderProgram')
  sameNames(PainterShaderProgram, { 'addMultiTexture' }, 'PainterShaderProgram')
  check(getmetatable(g_graphics) == nil and getmetatable(g_textures) == nil, 'singleton tables are plain tables')
  eq(PainterShaderProgram.getUseCount, LuaObject.getUseCount, 'PainterShaderProgram stands on LuaObject')
  eq(PainterShaderProgram.create, nil, 'no PainterShaderProgram.create')
end)

test('painter engines', function()
  eq(g_graphics.getPainterEngine(), 2, 'the shader painter is chosen where it can be')
  eq({ g_graphics.isPainterEngineAvailable(0), g_graphics.isPainterEngineAvailable(1),
       g_graphics.isPainterEngineAvailable(2) }, { false, true, true }, 'available engines')
  eq(g_graphics.selectPainterEngine(1), true, 'the fixed-function painter')
  eq(g_graphics.getPainterEngine(), 1, 'selected')
  eq(g_graphics.selectPainterEngine(0), true, 'any engine')
  eq(g_graphics.getPainterEngine(), 2, 'any prefers shaders')
  eq(g_graphics.selectPainterEngine(7), false, 'no such engine')
  eq(g_graphics.getPainterEngine(), 1, 'the fallback is the fixed-function painter')
  g_graphics.selectPainterEngine(2)
  eq(g_graphics.canUseShaders(), true, 'shaders')
end)

test('device facts', function()
  eq(g_graphics.getViewportSize(), { width = 600, height = 480 }, 'the window size')
  check(g_graphics.getRenderer() ~= '' and g_graphics.getVendor() ~= '', 'GL strings')
  check(g_graphics.getVersion():find('^%d+%.%d+'), 'GL version ' .. g_graphics.getVersion())
  eq(g_graphics.shouldUseShaders(), true, 'shaders by default')
  g_graphics.setShouldUseShaders(false)
  eq(g_graphics.shouldUseShaders(), false, 'stored')
  g_graphics.setShouldUseShaders(true)
  eq(type(g_graphics.canCacheBackbuffer()), 'boolean', 'caching answers')
end)

test('the texture cache', function()
  eq(select('#', g_textures.preload('/no-such-picture')), 0, 'preload returns nothing')
  g_textures.liveReload()
  g_textures.liveReload()
  g_textures.clearCache()
end)

finish()
