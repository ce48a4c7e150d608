-- The particle registry's table and the effect type class as scripts see them.
dofile('testing.lua')

local logged = {}
g_logger.setOnLog(keep(function(level, message) logged[#logged + 1] = message end))

local function write(name, text)
  local file = assert(io.open(name, 'wb'))
  file:write(text)
  file:close()
end

test('names of the table and the class', function()
  sameNames(g_particles, { 'importParticle', 'getEffectsTypes' }, 'g_particles')
  sameNames(ParticleEffectType, { 'create', 'getName', 'getDescription' }, 'ParticleEffectType')
  sameNames(UIParticles, { 'create', 'addEffect' }, 'UIParticles')
  eq(UIParticles.getId, UIWidget.getId, 'UIParticles stands on UIWidget')
  local widget = UIParticles.create()
  widget:addEffect('no such effect')
  widget:destroy()
  check(getmetatable(g_particles) == nil, 'g_particles is a plain table')
  eq(ParticleEffectType.getUseCount, LuaObject.getUseCount, 'ParticleEffectType stands on LuaObject')
end)

test('created types are empty and stay outside the registry', function()
  local created = ParticleEffectType.create('ignored', 1)
  eq(created:getClassName(), 'ParticleEffectType', 'class')
  eq({ created:getName(), created:getDescription() }, { '', '' }, 'empty')
  eq(g_particles.getEffectsTypes(), {}, 'nothing registered')
end)

test('imported effect types by name', function()
  write('sparks.qvps', table.concat({
    'Particle',
    '  name: dot',
    'Effect',
    '  name: glow',
    '  description: a soft light',
    '  System',
    '    Emitter',
    '      particle-type: dot',
    'Effect',
    '  name: burst',
  }, '\n') .. '\n')
  eq(g_particles.importParticle('sparks'), true, 'the extension is guessed')
  local types = g_particles.getEffectsTypes()
  local names = {}
  for name, effectType in pairs(types) do
    names[#names + 1] = name
    eq(effectType:getName(), name, 'named after its key')
  end
  table.sort(names)
  eq(names, { 'burst', 'glow' }, 'names')
  eq(types.glow:getDescription(), 'a soft light', 'description')
  eq(types.burst:getDescription(), '', 'no description')
end)

test('a failed import answers false and logs why', function()
  write('broken.qvps', 'Particle\n  name: odd\n  colors: red blue\n')
  logged = {}
  eq(g_particles.importParticle('broken.qvps'), false, 'refused')
end)

runSteps({
  { name = 'the failure reached the log callback', fn = function()
    local found = false
    for _, message in ipairs(logged) do
      found = found or message:find('could not load particles file broken.qvps: particle colors must be equal to '
                                    .. 'colorstops-1', 1, true) ~= nil
    end
    check(found, 'logged: ' .. table.concat(logged, ' | '))
  end },
}, finish)
