-- The sound tables as scripts see them: names, the audio switch, channels, playing, preloading and
-- the frames in which streamed files are opened.
dofile('testing.lua')

-- Tones made here, beside this script, which the search path's root holds.
local function makeTone(name, seconds)
  local command = string.format('sox -n -r 22050 -c 1 -b 16 %s.wav synth %s sine 440 vol 0.3 dcshift 0.4 && ' ..
                                'oggenc -Q -o %s.ogg %s.wav 2>/dev/null && rm %s.wav', name, seconds, name, name, name)
  assert(os.execute(command) == 0, 'making ' .. name)
end
makeTone('short', 0.5)
makeTone('long', 3)
makeTone('click', 0.05)
assert(os.execute('sox -n -r 22050 -c 1 -b 16 riff.wav synth 0.1 sine 440 && mv riff.wav riff.ogg') == 0)

local logged = {}
g_logger.setOnLog(keep(function(level, message) logged[#logged + 1] = message end))
local function loggedLine(text)
  for _, message in ipairs(logged) do
    if message:find(text, 1, true) then return true end
  end
  return false
end

test('names of the tables and classes', function()
  sameNames(g_sounds, { 'preload', 'play', 'getChannel', 'stopAll', 'enableAudio', 'disableAudio',
                        'setAudioEnabled', 'isAudioEnabled' }, 'g_sounds')
  sameNames(SoundChannel, { 'play', 'stop', 'enqueue', 'enable', 'disable', 'setGain', 'getGain', 'setEnabled',
                            'isEnabled', 'getId' }, 'SoundChannel')
  for _, name in ipairs({ 'SoundSource', 'CombinedSoundSource', 'StreamSoundSource' }) do
    sameNames(_G[name], {}, name)
  end
  check(getmetatable(g_sounds) == nil, 'g_sounds has no metatable')
  eq(StreamSoundSource.getClassName, LuaObject.getClassName, 'StreamSoundSource reaches LuaObject')
  eq(CombinedSoundSource.getUseCount, LuaObject.getUseCount, 'CombinedSoundSource reaches LuaObject')
  eq(SoundChannel.getFieldsTable, LuaObject.getFieldsTable, 'SoundChannel reaches LuaObject')
  for _, name in ipairs({ 'SoundSource', 'CombinedSoundSource', 'StreamSoundSource', 'SoundChannel' }) do
    eq(_G[name].create, nil, name .. '.create')
  end
end)

test('the audio switch', function()
  eq(g_sounds.isAudioEnabled(), true, 'on with the null device')
  g_sounds.disableAudio()
  eq(g_sounds.isAudioEnabled(), false, 'after disableAudio')
  eq(g_sounds.play('short'), nil, 'play while off')
  g_sounds.setAudioEnabled(false)
  eq(g_sounds.isAudioEnabled(), false, 'off twice')
  g_sounds.enableAudio()
  g_sounds.enableAudio()
  eq(g_sounds.isAudioEnabled(), true, 'on twice')
  g_sounds.setAudioEnabled(false)
  g_sounds.setAudioEnabled(true)
  eq(g_sounds.isAudioEnabled(), true, 'through setAudioEnabled')
end)

test('preloading and playing', function()
  g_sounds.preload('short')
  local cached = g_sounds.play('short', 0, 0)
  eq(cached:getClassName(), 'SoundSource', 'a preloaded file plays from its buffer')
  local streamed = g_sounds.play('long.ogg')
  eq(streamed:getClassName(), 'StreamSoundSource', 'a file not preloaded streams')
  check(streamed ~= cached, 'two sources')
  check(g_sounds.play('short', 0.5) ~= nil, 'the gain may be left out')

  raises(function() g_sounds.preload('missing') end, 'C++ call failed: ', "unable to open file '/missing.ogg': ")
  raises(function() g_sounds.preload('riff') end, 'C++ call failed: ', 'unknown sound file format /riff.ogg')
  g_sounds.stopAll()
end)

test('channels', function()
  local channel = g_sounds.getChannel(1)
  eq(g_sounds.getChannel(1), channel, 'the same channel for the same id')
  check(g_sounds.getChannel(2) ~= channel, 'another for another id')
  eq({ channel:getId(), channel:getGain(), channel:isEnabled() }, { 1, 1, true }, 'a new channel')
  channel:setGain(0.5)
  eq(channel:getGain(), 0.5, 'gain kept')
  channel:setGain(1)

  eq(channel:play('short'):getClassName(), 'SoundSource', 'a channel plays')
  channel:disable()
  eq(channel:isEnabled(), false, 'disabled')
  eq(channel:play('short'), nil, 'nothing while the channel is off')
  channel:enable()
  g_sounds.disableAudio()
  eq(channel:play('short'), nil, 'nothing while audio is off')
  g_sounds.enableAudio()
  channel:setEnabled(true)
  eq(channel:isEnabled(), true, 'setEnabled')
  channel:stop(0)

  raises(function() SoundChannel.getGain(nil) end, 'C++ call failed: ')
  raises(function() g_sounds.getChannel(3).play(nil, 'short') end, 'C++ call failed: ')
end)

local state = {}
local steps = {
  { name = 'finished sounds that a script still holds leave the manager able to play', fn = function()
    -- Batches of streamed clicks, each let finish before the next, until 300 are held here.
    state.held = state.held or {}
    for i = 1, #state.held do
      -- Once the manager lets go, this table and the call itself hold the only references.
      if state.held[i]:getUseCount() > 2 then return true end
    end
    if #state.held < 300 then
      if #state.held == 0 then logged = {} end
      for _ = 1, 100 do
        local source = g_sounds.play('click')
        if not source then error('play ' .. (#state.held + 1) .. ' gave nothing') end
        state.held[#state.held + 1] = source
      end
      return true
    end
    check(g_sounds.play('click') ~= nil, 'the 301st plays')
    check(not loggedLine('unable to play'), 'nothing refused')
    eq(state.held[300]:getClassName(), 'StreamSoundSource', 'a held source is still the object it was')
    state.held = nil
  end },
  { name = 'a streamed file that does not open is logged in a later frame', fn = function()
    if not state.started then
      logged = {}
      check(g_sounds.play('absent') ~= nil, 'a stream is made')
      check(not loggedLine("unable to open file '/absent.ogg'"), 'not while play runs')
      state.started = true
      return true
    end
    if not loggedLine("unable to open file '/absent.ogg'") then return true end
  end },
  { name = 'a disabled channel keeps its queue and starts it when enabled', fn = function()
    if not state.channel then
      logged = {}
      state.channel = g_sounds.getChannel(5)
      state.channel:disable()
      state.channel:enqueue('queued', 0, 0)
      state.since = g_clock.millis()
      return true
    end
    if not state.enabled then
      if g_clock.millis() - state.since < 500 then return true end
      check(not loggedLine('/queued.ogg'), 'nothing started while disabled')
      state.enabled = true
      state.channel:enable()
      return true
    end
    if not loggedLine("unable to open file '/queued.ogg'") then return true end
    state.channel:stop(0)
  end },
  { name = 'stopping a channel empties its queue', fn = function()
    -- A load started before the stop may still report; what comes after that counts.
    state.stopped = state.stopped or g_clock.millis()
    if g_clock.millis() - state.stopped < 300 then return true end
    if not state.cleared then
      logged = {}
      state.cleared = g_clock.millis()
      return true
    end
    if g_clock.millis() - state.cleared < 500 then return true end
    check(not loggedLine('/queued.ogg'), 'the queue did not start again')
    -- A stream still loading when the program ends.
    g_sounds.play('long')
  end },
}

g_dispatcher.scheduleEvent(keep(function() g_logger.fatal('sound script suite timed out') end), 60000)
runSteps(steps, finish)
