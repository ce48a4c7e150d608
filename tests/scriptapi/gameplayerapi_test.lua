-- The session's walking, target and mode functions as scripts see them before any login.
dofile('testing.lua')

local calls = {}
for _, name in ipairs({ 'onWalk', 'onForceWalk', 'onAutoWalk', 'onAttackingCreatureChange',
                        'onFollowingCreatureChange', 'onCancelAttackAndFollow', 'onFightModeChange',
                        'onChaseModeChange', 'onSafeFightChange', 'onPVPModeChange' }) do
  g_game[name] = keep(function() calls[#calls + 1] = name end)
end

test('before the first step and target the start values are read back', function()
  eq(g_game.getLastWalkDir(), 0, 'last walk direction')
  eq({ g_game.isAttacking(), g_game.isFollowing() }, { false, false }, 'attacking, following')
  eq({ g_game.getAttackingCreature(), g_game.getFollowingCreature() }, {}, 'no targets')
end)

test('offline every action does nothing and walking answers false', function()
  local creature = Creature.create()
  eq({ g_game.walk(1, false), g_game.walk(1, true), g_game.dashWalk(1), g_game.walk(8) }, { false, false, false, false },
     'walk and dashWalk')
  g_game.forceWalk(8)
  g_game.turn(1)
  g_game.autoWalk({ 1, 1, 2 })
  g_game.stop()
  g_game.attack(creature)
  g_game.follow(creature)
  g_game.cancelAttack()
  g_game.cancelFollow()
  g_game.cancelAttackAndFollow()
  g_game.setFightMode(1)
  g_game.setChaseMode(1)
  g_game.setSafeFight(false)
  g_game.setPVPMode(1)
  g_game.look(creature, true)
  g_game.move(creature, { x = 1, y = 2, z = 7 }, 1)
  g_game.moveToParentContainer(creature, 1)
  g_game.rotate(creature)
  -- Nil things are refused, not raised.
  g_game.look(nil, false)
  g_game.attack(nil)
  eq(calls, {}, 'no callback')
  eq({ g_game.getFightMode(), g_game.getChaseMode(), g_game.isSafeFight(), g_game.getPVPMode() }, { 2, 0, true, 0 },
     'modes kept')
  eq(g_game.getAttackingCreature(), nil, 'no target')
  eq(g_game.getLastWalkDir(), 0, 'no step')
end)

finish()
