-- The session's versions, features and OS code as scripts see them: callbacks, refusals and the feature range.
dofile('testing.lua')

local calls = {}
local function record(name) return keep(function(version) calls[#calls + 1] = name .. ' ' .. version end) end
g_game.onClientVersionChange = record('client')
g_game.onProtocolVersionChange = record('protocol')
local function takeCalls()
  local taken = calls
  calls = {}
  return taken
end

local function featuresOn()
  local on = {}
  for n = 0, 100 do
    if g_game.getFeature(n) then on[#on + 1] = n end
  end
  return on
end

test('at start nothing is set and the OS code is the automatic one', function()
  eq(g_game.getClientVersion(), 0, 'client version')
  eq(g_game.getProtocolVersion(), 0, 'protocol version')
  eq(featuresOn(), {}, 'features')
  eq(g_game.getOs(), 11, 'OS code')
end)

test('each change fires its callback once; the same version fires nothing', function()
  g_game.setClientVersion(1098)
  g_game.setClientVersion(1098)
  g_game.setProtocolVersion(1098)
  g_game.setProtocolVersion(1098)
  eq(takeCalls(), { 'client 1098', 'protocol 1098' }, 'callbacks')
  eq(g_game.getClientVersion(), 1098, 'client version')
  eq(g_game.getProtocolVersion(), 1098, 'protocol version')
  check(g_game.getFeature(71) and g_game.getFeature(18), 'the features of 1098')
  check(not g_game.getFeature(56), 'no version switches on 56')
end)

test('unsupported versions raise and change nothing', function()
  for _, version in ipairs({ 739, 1100 }) do
    raises(function() g_game.setClientVersion(version) end, 'C++ call failed: ',
           'Client version ' .. version .. ' not supported')
    raises(function() g_game.setProtocolVersion(version) end, 'C++ call failed: ',
           'Protocol version ' .. version .. ' not supported')
  end
  eq(takeCalls(), {}, 'callbacks')
  eq(g_game.getClientVersion(), 1098, 'client version')
  eq(g_game.getProtocolVersion(), 1098, 'protocol version')
end)

test('a feature a script switches survives re-setting the version, not another version', function()
  g_game.enableFeature(90)
  g_game.disableFeature(71)
  g_game.setClientVersion(1098)
  check(g_game.getFeature(90) and not g_game.getFeature(71), 'kept')
  g_game.setClientVersion(1097)
  check(not g_game.getFeature(90) and g_game.getFeature(71), 'rebuilt')
  g_game.setFeature(90, true)
  check(g_game.getFeature(90), 'setFeature true')
  g_game.setFeature(90, false)
  check(not g_game.getFeature(90), 'setFeature false')
  eq(takeCalls(), { 'client 1097' }, 'callbacks')
end)

test('version 0 after another leaves only feature 22', function()
  g_game.setClientVersion(0)
  eq(featuresOn(), { 22 }, 'features')
  eq(takeCalls(), { 'client 0' }, 'callbacks')
  g_game.setClientVersion(740)
  eq(featuresOn(), { 22 }, 'features at 740')
  g_game.setProtocolVersion(0)
  eq(g_game.getProtocolVersion(), 0, 'protocol version')
  eq(takeCalls(), { 'client 740', 'protocol 0' }, 'callbacks')
end)

test('feature numbers outside 0 to 100 raise and change nothing', function()
  g_game.setClientVersion(1099)
  local before = featuresOn()
  check(not g_game.getFeature(0) and not g_game.getFeature(100), '0 and 100 answer')
  local calls = {
    function() return g_game.getFeature(101) end,
    function() return g_game.getFeature(-1) end,
    function() g_game.setFeature(101, true) end,
    function() g_game.setFeature(-1, true) end,
    function() g_game.enableFeature(1000) end,
    function() g_game.disableFeature(-5) end,
  }
  for _, call in ipairs(calls) do raises(call, 'C++ call failed: ', 'invalid bitset position') end
  eq(featuresOn(), before, 'features')
  takeCalls()
end)

test('a custom OS of 0 or more is the code; a negative one gives the automatic code', function()
  for _, case in ipairs({ { 0, 0 }, { 5, 5 }, { -2, 11 }, { 12, 12 }, { -1, 11 } }) do
    g_game.setCustomOs(case[1])
    eq(g_game.getOs(), case[2], 'custom OS ' .. case[1])
  end
end)

finish()
