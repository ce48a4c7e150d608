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

test('before any login the session is idle with its start values', function()
  eq({ g_game.isOnline(), g_game.isLogging(), g_game.isDead(), g_game.canReportBugs(), g_game.isGM(),
       g_game.canPerformGameAction(), g_game.isConnectionOk(), g_game.checkBotProtection(), g_game.isSafeFight() },
     { false, false, false, false, false, false, false, true, true }, 'flags')
  eq({ g_game.getPing(), g_game.getServerBeat(), g_game.getFightMode(), g_game.getChaseMode(), g_game.getPVPMode(),
       g_game.getOpenPvpSituations() }, { -1, 50, 2, 0, 0, 0 }, 'numbers')
  eq({ g_game.getLocalPlayer(), g_game.getProtocolGame() }, {}, 'no player, no protocol')
  eq({ g_game.getCharacterName(), g_game.getWorldName() }, { '', '' }, 'names')
  eq(g_game.getGMActions(), {}, 'GM actions')
  eq(g_game.getUnjustifiedPoints(), { killsDay = 0, killsDayRemaining = 0, killsWeek = 0, killsWeekRemaining = 0,
                                      killsMonth = 0, killsMonthRemaining = 0, skullTime = 0 }, 'unjustified points')
  -- Without a protocol none of these does anything.
  g_game.debugReport('a', 'b', 'c', 'd')
  g_game.ping()
  g_game.safeLogout()
  g_game.forceLogout()
  g_game.cancelLogin()
  g_game.setPingDelay(250)
  eq({ g_game.isLogging(), g_game.getPing(), takeCalls() }, { false, -1, {} }, 'still idle')
end)

test('loginWorld refuses without a protocol version and while logging in, changing nothing', function()
  g_game.setProtocolVersion(0)
  raises(function() g_game.loginWorld('acc', 'pw', 'World', '127.0.0.1', 1, 'Hero', '', '') end,
         'C++ call failed: ', 'Must set a valid game protocol version before logging.')
  eq({ g_game.getLocalPlayer(), g_game.getProtocolGame(), g_game.getCharacterName() }, { nil, nil, '' }, 'nothing made')
  g_game.setProtocolVersion(860)
  takeCalls()
  g_game.loginWorld('acc', 'pw', 'World', '127.0.0.1', 1, 'Hero', '', '')
  check(g_game.isLogging() and not g_game.isOnline(), 'logging in')
  local player, protocol = g_game.getLocalPlayer(), g_game.getProtocolGame()
  eq({ player:getName(), protocol:getClassName() }, { 'Hero', 'ProtocolGame' }, 'the player and the protocol')
  eq({ g_game.getCharacterName(), g_game.getWorldName() }, { 'Hero', 'World' }, 'names')
  raises(function() g_game.loginWorld('b', 'pw', 'Other', '127.0.0.1', 1, 'Villain', '', '') end,
         'C++ call failed: ', 'Unable to login into a world while already online or logging.')
  eq({ g_game.getCharacterName(), g_game.getWorldName(), g_game.getLocalPlayer():getName(), g_game.isLogging() },
     { 'Hero', 'World', 'Hero', true }, 'unchanged')
  g_game.cancelLogin()
  eq({ g_game.isLogging(), g_game.getProtocolGame() }, { false }, 'cancelled')
  eq(takeCalls(), {}, 'no game end')
end)

test('offline the talk, channel, party, VIP, report and dialog actions do nothing', function()
  takeCalls()
  g_game.talk('hello')
  g_game.talkChannel(7, 3, 'yo')
  g_game.talkPrivate(5, 'bob', 'psst')
  g_game.openPrivateChannel('bob')
  g_game.requestChannels()
  g_game.joinChannel(5)
  g_game.leaveChannel(5)
  g_game.closeNpcChannel()
  g_game.openOwnChannel()
  g_game.inviteToOwnChannel('ann')
  g_game.excludeFromOwnChannel('ann')
  g_game.partyInvite(1)
  g_game.partyJoin(1)
  g_game.partyRevokeInvitation(1)
  g_game.partyPassLeadership(1)
  g_game.partyLeave()
  g_game.partyShareExperience(true)
  g_game.requestOutfit()
  g_game.changeOutfit({ type = 2, auxType = 0, head = 1, body = 2, legs = 3, feet = 4 })
  g_game.mount(true)
  g_game.addVip('ann')
  g_game.removeVip(1)
  g_game.editVip(1, 'd', 2, true)
  g_game.openRuleViolation('ann')
  g_game.closeRuleViolation('ann')
  g_game.cancelRuleViolation()
  g_game.reportBug('bug')
  g_game.reportRuleViolation('bob', 1, 2, 'rude', 'said', 3, true)
  g_game.editText(5, 'words')
  g_game.editList(5, 3, 'ann')
  g_game.requestQuestLog()
  g_game.requestQuestLine(4)
  g_game.answerModalDialog(9, 1, 2)
  eq({ g_game.getVips(), takeCalls() }, { {}, {} }, 'no VIP, no callback')
  eq(type(g_game.getVips()), 'table', 'the list is a table')
end)

finish()
