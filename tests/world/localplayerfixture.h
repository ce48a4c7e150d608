// The local player on the map fixture, with no session: a spy on its callbacks, time driven by the test.
#pragma once

#include <string>

#include "scriptapi/localplayerapi.h"
#include "support/mapfixture.h"
#include "world/localplayer.h"
#include "world/minimap.h"

namespace qvtest {

// Script helpers of the local player's fixtures: spyPlayerFields(p, into) records every callback of the
// local player p, with its class and arguments, as one line in the list `into`.
inline const char* const kPlayerSpies = R"(
    local function show(v)
      if type(v) == 'userdata' then return 'item' .. v:getId() end
      if type(v) == 'table' then
        if v.x then return v.x .. ',' .. v.y .. ',' .. v.z end
        return '{' .. table.concat(v, ',') .. '}'
      end
      return tostring(v)
    end
    local fields = {
      'onHealthChange', 'onManaChange', 'onLevelChange', 'onMagicLevelChange', 'onBaseMagicLevelChange',
      'onFreeCapacityChange', 'onTotalCapacityChange', 'onExperienceChange', 'onSoulChange', 'onStaminaChange',
      'onRegenerationChange', 'onOfflineTrainingChange', 'onStatesChange', 'onVocationChange',
      'onBlessingsChange', 'onPremiumChange', 'onSpellsChange', 'onSkillChange', 'onBaseSkillChange',
      'onInventoryChange', 'onCancelWalk', 'onAutoWalkFail', 'onWalk', 'onPositionChange' }
    function spyPlayerFields(p, into)
      for _, name in ipairs(fields) do
        p[name] = function(self, ...)
          local parts = { name, self:getClassName() }
          for i = 1, select('#', ...) do parts[#parts + 1] = show((select(i, ...))) end
          into[#into + 1] = table.concat(parts, ' ')
        end
      end
    end
)";

class LocalPlayerTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        registerItemClassesApi();
        registerLocalPlayerApi();
        g_lua.loadBuffer(std::string(kPlayerSpies) + R"(
            calls = {}
            function takeCalls()
              local out = table.concat(calls, '; ')
              for i = #calls, 1, -1 do calls[i] = nil end
              return out
            end
        )",
                         "@spies.lua");
        g_lua.protectedCall(0, 0);
        player = LocalPlayerPtr(new LocalPlayer);
        player->setId(1);
        player->setSpeed(220);
        spyOn(player);
        SessionLink::setLocalPlayerLookup([this] { return CreaturePtr(player); });
    }
    void TearDown() override
    {
        if(player) {
            player->stopAutoWalk();
            player->stopWalk();
        }
        player = nullptr;
        g_map.resetAwareRange();
        MapTest::TearDown();
    }

    // Every callback of the player is recorded with its arguments.
    static void spyOn(const LocalPlayerPtr& p)
    {
        g_lua.getGlobal("spyPlayerFields");
        g_lua.pushObject(p);
        g_lua.getGlobal("calls");
        g_lua.protectedCall(2, 0);
    }
    static std::string calls()
    {
        g_lua.getGlobal("takeCalls");
        g_lua.protectedCall(0, 1);
        return g_lua.popString();
    }
    void after(int ms)
    {
        time.nextFrame(ms);
        g_dispatcher.poll();
    }

    LocalPlayerPtr player;
};

} // namespace qvtest
