-- The client's script tables, global functions and classes: each one's names exactly, each class on its base.
dofile('testing.lua')

-- In the order they are declared, with every name each binds (a name filed twice is listed once).
local rows = {
  { kind = 'singleton', name = 'g_things', names = {
    'loadDat', 'saveDat', 'loadQvb', 'loadXml', 'loadQvml', 'isDatLoaded', 'isQvbLoaded',
    'getDatSignature', 'getContentRevision', 'getThingType', 'getItemType', 'getThingTypes',
    'findItemTypeByClientId', 'findItemTypeByName', 'findItemTypesByName', 'findItemTypesByString',
    'findItemTypeByCategory', 'findThingTypeByAttr'
  } },
  { kind = 'singleton', name = 'g_houses', names = {
    'clear', 'load', 'save', 'getHouse', 'getHouseByName', 'addHouse', 'removeHouse', 'getHouseList',
    'filterHouses', 'sort'
  } },
  { kind = 'singleton', name = 'g_towns', names = {
    'getTown', 'getTownByName', 'addTown', 'removeTown', 'getTowns', 'sort'
  } },
  { kind = 'singleton', name = 'g_sprites', names = {
    'loadSpr', 'saveSpr', 'unload', 'isLoaded', 'getSprSignature', 'getSpritesCount'
  } },
  { kind = 'singleton', name = 'g_map', names = {
    'isLookPossible', 'isCovered', 'isCompletelyCovered', 'addThing', 'getThing', 'removeThingByPos',
    'removeThing', 'colorizeThing', 'removeThingColor', 'clean', 'cleanTile', 'cleanTexts', 'getTile',
    'getTiles', 'setCentralPosition', 'getCentralPosition', 'getCreatureById', 'removeCreatureById',
    'getSpectators', 'findPath', 'loadQvbm', 'saveQvbm', 'loadQvcm', 'saveQvcm', 'getHouseFile',
    'setHouseFile', 'getSpawnFile', 'setSpawnFile', 'createTile', 'setWidth', 'setHeight', 'getSize',
    'setDescription', 'getDescriptions', 'clearDescriptions', 'setShowZone', 'setShowZones',
    'setZoneColor', 'setZoneOpacity', 'getZoneOpacity', 'getZoneColor', 'showZones', 'showZone',
    'setForceShowAnimations', 'isForcingAnimations', 'isShowingAnimations', 'setShowAnimations',
    'beginGhostMode', 'endGhostMode', 'findItemsById'
  } },
  { kind = 'singleton', name = 'g_minimap', names = {
    'clean', 'loadImage', 'saveImage', 'loadQvmm', 'saveQvmm'
  } },
  { kind = 'singleton', name = 'g_creatures', names = {
    'getCreatures', 'getCreatureByName', 'getCreatureByLook', 'getSpawn', 'getSpawnForPlacePos',
    'addSpawn', 'loadMonsters', 'loadNpcs', 'loadSingleCreature', 'loadSpawns', 'saveSpawns', 'isLoaded',
    'isSpawnLoaded', 'clear', 'clearSpawns', 'getSpawns', 'deleteSpawn'
  } },
  { kind = 'singleton', name = 'g_game', names = {
    'loginWorld', 'cancelLogin', 'forceLogout', 'safeLogout', 'walk', 'dashWalk', 'autoWalk', 'forceWalk',
    'turn', 'stop', 'look', 'move', 'moveToParentContainer', 'rotate', 'use', 'useWith',
    'useInventoryItem', 'useInventoryItemWith', 'findItemInContainers', 'open', 'openParent', 'close',
    'refreshContainer', 'attack', 'cancelAttack', 'follow', 'cancelFollow', 'cancelAttackAndFollow',
    'talk', 'talkChannel', 'talkPrivate', 'openPrivateChannel', 'requestChannels', 'joinChannel',
    'leaveChannel', 'closeNpcChannel', 'openOwnChannel', 'inviteToOwnChannel', 'excludeFromOwnChannel',
    'partyInvite', 'partyJoin', 'partyRevokeInvitation', 'partyPassLeadership', 'partyLeave',
    'partyShareExperience', 'requestOutfit', 'changeOutfit', 'addVip', 'removeVip', 'editVip',
    'setChaseMode', 'setFightMode', 'setPVPMode', 'setSafeFight', 'getChaseMode', 'getFightMode',
    'getPVPMode', 'getUnjustifiedPoints', 'getOpenPvpSituations', 'isSafeFight', 'inspectNpcTrade',
    'buyItem', 'sellItem', 'closeNpcTrade', 'requestTrade', 'inspectTrade', 'acceptTrade', 'rejectTrade',
    'openRuleViolation', 'closeRuleViolation', 'cancelRuleViolation', 'reportBug', 'reportRuleViolation',
    'debugReport', 'editText', 'editList', 'requestQuestLog', 'requestQuestLine', 'equipItem', 'mount',
    'requestItemInfo', 'ping', 'setPingDelay', 'changeMapAwareRange', 'canPerformGameAction',
    'canReportBugs', 'checkBotProtection', 'isOnline', 'isLogging', 'isDead', 'isAttacking',
    'isFollowing', 'isConnectionOk', 'getPing', 'getContainer', 'getContainers', 'getVips',
    'getAttackingCreature', 'getFollowingCreature', 'getServerBeat', 'getLocalPlayer', 'getProtocolGame',
    'getProtocolVersion', 'setProtocolVersion', 'getClientVersion', 'setClientVersion', 'setCustomOs',
    'getOs', 'getCharacterName', 'getWorldName', 'getGMActions', 'getFeature', 'setFeature',
    'enableFeature', 'disableFeature', 'isGM', 'answerModalDialog', 'browseField', 'seekInContainer',
    'getLastWalkDir', 'buyStoreOffer', 'requestTransactionHistory', 'requestStoreOffers', 'openStore',
    'transferCoins', 'openTransactionHistory'
  } },
  { kind = 'singleton', name = 'g_shaders', names = {
    'createShader', 'createFragmentShader', 'createFragmentShaderFromCode', 'createItemShader',
    'createMapShader', 'getDefaultItemShader', 'getDefaultMapShader', 'getShader'
  } },
  { kind = 'globals', name = 'globals', names = {
    'getOutfitColor', 'getAngleFromPos', 'getDirectionFromPos'
  } },
  { kind = 'class', name = 'ProtocolGame', base = 'Protocol', names = {
    'create', 'login', 'sendExtendedOpcode', 'addPosition', 'setMapDescription', 'setFloorDescription',
    'setTileDescription', 'getOutfit', 'getThing', 'getCreature', 'getItem', 'getPosition'
  } },
  { kind = 'class', name = 'Container', base = 'LuaObject', names = {
    'getItem', 'getItems', 'getItemsCount', 'getSlotPosition', 'getName', 'getId', 'getCapacity',
    'getContainerItem', 'hasParent', 'isClosed', 'isUnlocked', 'hasPages', 'getSize', 'getFirstIndex'
  } },
  { kind = 'class', name = 'Thing', base = 'LuaObject', names = {
    'setId', 'setPosition', 'getId', 'getPosition', 'getStackPriority', 'getStackPos',
    'getAnimationPhases', 'getTile', 'isItem', 'isMonster', 'isNpc', 'isCreature', 'isEffect',
    'isMissile', 'isPlayer', 'isLocalPlayer', 'isAnimatedText', 'isStaticText', 'isGround',
    'isGroundBorder', 'isOnBottom', 'isOnTop', 'isContainer', 'isForceUse', 'isMultiUse', 'isRotateable',
    'isNotMoveable', 'isPickupable', 'isIgnoreLook', 'isStackable', 'isHookSouth', 'isTranslucent',
    'isFullGround', 'isMarketable', 'getMarketData', 'isUsable', 'isWrapable', 'isUnwrapable',
    'isTopEffect', 'isLyingCorpse', 'getParentContainer'
  } },
  { kind = 'class', name = 'House', base = 'LuaObject', names = {
    'create', 'setId', 'getId', 'setName', 'getName', 'setTownId', 'getTownId', 'setTile', 'getTile',
    'setEntry', 'getEntry', 'addDoor', 'removeDoor', 'removeDoorById', 'setSize', 'getSize', 'setRent',
    'getRent'
  } },
  { kind = 'class', name = 'Spawn', base = 'LuaObject', names = {
    'create', 'setRadius', 'getRadius', 'setCenterPos', 'getCenterPos', 'addCreature', 'removeCreature',
    'getCreatures'
  } },
  { kind = 'class', name = 'Town', base = 'LuaObject', names = {
    'create', 'setId', 'setName', 'setPos', 'setTemplePos', 'getId', 'getName', 'getPos', 'getTemplePos'
  } },
  { kind = 'class', name = 'CreatureType', base = 'LuaObject', names = {
    'create', 'setName', 'setOutfit', 'setSpawnTime', 'getName', 'getOutfit', 'getSpawnTime', 'cast'
  } },
  { kind = 'class', name = 'Creature', base = 'Thing', names = {
    'create', 'getId', 'getName', 'getHealthPercent', 'getSpeed', 'getBaseSpeed', 'getSkull', 'getShield',
    'getEmblem', 'getType', 'getIcon', 'setOutfit', 'getOutfit', 'setOutfitColor', 'getDirection',
    'getStepDuration', 'getStepProgress', 'getWalkTicksElapsed', 'getStepTicksLeft', 'setDirection',
    'setSkullTexture', 'setShieldTexture', 'setEmblemTexture', 'setTypeTexture', 'setNameBall',
    'setGenderTexture', 'setIconTexture', 'showStaticSquare', 'hideStaticSquare', 'isWalking',
    'isInvisible', 'isDead', 'isRemoved', 'canBeSeen', 'jump'
  } },
  { kind = 'class', name = 'ItemType', base = 'LuaObject', names = {
    'getServerId', 'getClientId', 'isWritable'
  } },
  { kind = 'class', name = 'ThingType', base = 'LuaObject', names = {
    'create', 'getId', 'getClothSlot', 'getCategory', 'getSize', 'getWidth', 'getHeight',
    'getDisplacement', 'getDisplacementX', 'getDisplacementY', 'getExactSize', 'getRealSize', 'getLayers',
    'getNumPatternX', 'getNumPatternY', 'getNumPatternZ', 'getAnimationPhases', 'getGroundSpeed',
    'getMaxTextLength', 'getLight', 'getMinimapColor', 'getLensHelp', 'getElevation', 'isGround',
    'isGroundBorder', 'isOnBottom', 'isOnTop', 'isContainer', 'isStackable', 'isForceUse', 'isMultiUse',
    'isWritable', 'isChargeable', 'isWritableOnce', 'isFluidContainer', 'isSplash', 'isNotWalkable',
    'isNotMoveable', 'blockProjectile', 'isNotPathable', 'setPathable', 'isPickupable', 'isHangable',
    'isHookSouth', 'isHookEast', 'isRotateable', 'hasLight', 'isDontHide', 'isTranslucent',
    'hasDisplacement', 'hasElevation', 'isLyingCorpse', 'isAnimateAlways', 'hasMiniMapColor',
    'hasLensHelp', 'isFullGround', 'isIgnoreLook', 'isCloth', 'isMarketable', 'getMarketData', 'isUsable',
    'isWrapable', 'isUnwrapable', 'isTopEffect', 'getSprites', 'hasAttribute', 'exportImage'
  } },
  { kind = 'class', name = 'Item', base = 'Thing', names = {
    'create', 'createQvb', 'clone', 'getContainerItems', 'getContainerItem', 'addContainerItem',
    'addContainerItemIndexed', 'removeContainerItem', 'clearContainerItems', 'setCount', 'getCount',
    'getSubType', 'getId', 'getServerId', 'getName', 'getDescription', 'getText', 'setDescription',
    'setText', 'getUniqueId', 'getActionId', 'setUniqueId', 'setActionId', 'getTeleportDestination',
    'setTeleportDestination', 'isStackable', 'isMarketable', 'isFluidContainer', 'getMarketData',
    'getClothSlot'
  } },
  { kind = 'class', name = 'Effect', base = 'Thing', names = {
    'create', 'setId'
  } },
  { kind = 'class', name = 'Missile', base = 'Thing', names = {
    'create', 'setId'
  } },
  { kind = 'class', name = 'StaticText', base = 'Thing', names = {
    'create', 'addMessage', 'setText', 'setFont', 'setColor', 'getColor'
  } },
  { kind = 'class', name = 'AnimatedText', base = 'Thing', names = { } },
  { kind = 'class', name = 'Player', base = 'Creature', names = { } },
  { kind = 'class', name = 'Npc', base = 'Creature', names = { } },
  { kind = 'class', name = 'Monster', base = 'Creature', names = { } },
  { kind = 'class', name = 'LocalPlayer', base = 'Player', names = {
    'unlockWalk', 'lockWalk', 'canWalk', 'setStates', 'setSkill', 'setHealth', 'setTotalCapacity',
    'setFreeCapacity', 'setExperience', 'setLevel', 'setMana', 'setMagicLevel', 'setSoul', 'setStamina',
    'setKnown', 'setInventoryItem', 'getStates', 'getSkillLevel', 'getSkillBaseLevel',
    'getSkillLevelPercent', 'getHealth', 'getMaxHealth', 'getFreeCapacity', 'getExperience', 'getLevel',
    'getLevelPercent', 'getMana', 'getMaxMana', 'getMagicLevel', 'getMagicLevelPercent', 'getSoul',
    'getStamina', 'getOfflineTrainingTime', 'getRegenerationTime', 'getBaseMagicLevel',
    'getTotalCapacity', 'getInventoryItem', 'getVocation', 'getBlessings', 'isPremium', 'isKnown',
    'isPreWalking', 'hasSight', 'isAutoWalking', 'isServerWalking', 'stopAutoWalk', 'autoWalk'
  } },
  { kind = 'class', name = 'Tile', base = 'LuaObject', names = {
    'clean', 'addThing', 'getThing', 'getThings', 'getItems', 'getThingStackPos', 'getThingCount',
    'getTopThing', 'removeThing', 'getTopLookThing', 'getTopUseThing', 'getTopCreature',
    'getTopMoveThing', 'getTopMultiUseThing', 'getPosition', 'getDrawElevation', 'getCreatures',
    'getGround', 'isWalkable', 'isHouseTile', 'isFullGround', 'isFullyOpaque', 'isLookPossible',
    'hasCreature', 'isEmpty', 'isClickable', 'isPathable', 'overwriteMinimapColor', 'select', 'unselect',
    'isSelected', 'remFlag', 'setFlag', 'setFlags', 'getFlags', 'hasFlag'
  } },
  { kind = 'class', name = 'UIItem', base = 'UIWidget', names = {
    'create', 'setItemId', 'setItemCount', 'setItemSubType', 'setItemVisible', 'setItem', 'setVirtual',
    'clearItem', 'getItemId', 'getItemCount', 'getItemSubType', 'getItem', 'isVirtual', 'isItemVisible'
  } },
  { kind = 'class', name = 'UISprite', base = 'UIWidget', names = {
    'create', 'setSpriteId', 'clearSprite', 'getSpriteId', 'setSpriteColor', 'hasSprite'
  } },
  { kind = 'class', name = 'UICreature', base = 'UIWidget', names = {
    'create', 'setCreature', 'setOutfit', 'setFixedCreatureSize', 'getCreature', 'isFixedCreatureSize'
  } },
  { kind = 'class', name = 'UIMap', base = 'UIWidget', names = {
    'create', 'drawSelf', 'movePixels', 'setZoom', 'zoomIn', 'zoomOut', 'followCreature',
    'setCameraPosition', 'setMaxZoomIn', 'setMaxZoomOut', 'setMultifloor', 'lockVisibleFloor',
    'unlockVisibleFloor', 'setVisibleDimension', 'setViewMode', 'setAutoViewMode', 'setDrawFlags',
    'setDrawTexts', 'setDrawNames', 'setDrawHealthBars', 'setDrawLights', 'setDrawManaBar', 'setAnimated',
    'setKeepAspectRatio', 'setMapShader', 'setMinimumAmbientLight', 'setLimitVisibleRange',
    'setAddLightMethod', 'isMultifloor', 'isAutoViewModeEnabled', 'isDrawingTexts', 'isDrawingNames',
    'isDrawingHealthBars', 'isDrawingLights', 'isDrawingManaBar', 'isLimitVisibleRangeEnabled',
    'isAnimating', 'isKeepAspectRatioEnabled', 'getVisibleDimension', 'getViewMode',
    'getFollowingCreature', 'getDrawFlags', 'getCameraPosition', 'getPosition', 'getTile', 'getMaxZoomIn',
    'getMaxZoomOut', 'getZoom', 'getMapShader', 'getMinimumAmbientLight'
  } },
  { kind = 'class', name = 'UIMinimap', base = 'UIWidget', names = {
    'create', 'zoomIn', 'zoomOut', 'setZoom', 'setMixZoom', 'setMaxZoom', 'setCameraPosition', 'floorUp',
    'floorDown', 'getTilePoint', 'getTilePosition', 'getTileRect', 'getCameraPosition', 'getMinZoom',
    'getMaxZoom', 'getZoom', 'getScale', 'anchorPosition', 'fillPosition', 'centerInPosition'
  } },
  { kind = 'class', name = 'UIProgressRect', base = 'UIWidget', names = {
    'create', 'setPercent', 'getPercent'
  } },
  { kind = 'class', name = 'UIMapAnchorLayout', base = 'UIAnchorLayout', names = { } },
}

-- The names not bound yet, each entry with why: a row and its missing names, or a row alone when
-- nothing of it is declared yet. Binding names removes them here.
local pending = {}

-- Per row: whole (nothing of it may be declared) and the set of its pending names.
local pendingOf = {}
for _, entry in ipairs(pending) do
  local row = pendingOf[entry[1]] or { names = {} }
  pendingOf[entry[1]] = row
  if #entry == 1 then row.whole = true end
  for i = 2, #entry do row.names[entry[i]] = true end
end

local function problems(row)
  local found = {}
  local function note(...) found[#found + 1] = string.format(...) end
  local waiting = pendingOf[row.name] or { names = {} }
  local listed = {}
  for _, name in ipairs(row.names) do listed[name] = true end
  local function isPending(name) return waiting.whole or waiting.names[name] end

  if row.kind == 'globals' then
    for _, name in ipairs(row.names) do
      local value = rawget(_G, name)
      if isPending(name) and value ~= nil then note('pending %s is bound', name) end
      if not isPending(name) and type(value) ~= 'function' then note('%s is missing', name) end
    end
    return found
  end

  local tbl = rawget(_G, row.name)
  if tbl == nil then
    if not waiting.whole then
      for _, name in ipairs(row.names) do
        if not waiting.names[name] then note('%s is absent, but %s is not pending', row.name, name) end
      end
      if #row.names == 0 then note('%s is absent, but not pending', row.name) end
    end
    return found
  end
  if type(tbl) ~= 'table' then return { row.name .. ' is a ' .. type(tbl) } end
  if waiting.whole then note('%s is declared, but pending whole', row.name) end

  for _, name in ipairs(row.names) do
    if not isPending(name) and type(rawget(tbl, name)) ~= 'function' then
      note('%s.%s is missing', row.name, name)
    end
  end
  for key in pairs(tbl) do
    if not listed[key] then
      note('%s.%s is not listed', row.name, tostring(key))
    elseif isPending(key) then
      note('pending %s.%s is bound', row.name, key)
    end
  end

  local mt = getmetatable(tbl)
  if row.kind == 'singleton' then
    if mt ~= nil then note('%s has a metatable', row.name) end
  else
    local base = rawget(_G, row.base)
    if base == nil or mt == nil or rawget(mt, '__index') ~= base then
      note('%s precedes its base %s', row.name, row.base)
    end
  end
  return found
end

test('every pending name is a listed one', function()
  local byName = {}
  for _, row in ipairs(rows) do byName[row.name] = row end
  for _, entry in ipairs(pending) do
    local row = byName[entry[1]]
    check(row, 'pending row ' .. tostring(entry[1]) .. ' is listed')
    check(type(entry.why) == 'string' and entry.why ~= '', 'pending ' .. entry[1] .. ' says why')
    local listed = {}
    for _, name in ipairs(row.names) do listed[name] = true end
    for i = 2, #entry do check(listed[entry[i]], 'pending ' .. entry[1] .. '.' .. entry[i] .. ' is listed') end
  end
end)

for _, row in ipairs(rows) do
  test(row.name .. ' holds exactly its names', function()
    local found = problems(row)
    if #found > 0 then error(table.concat(found, '; '), 0) end
  end)
end

finish()
