-- The framework's global functions, core singleton tables and core classes as scripts see them.
dofile('testing.lua')

local workDir = g_resources.getWorkDir()
if workDir:sub(-1) ~= '/' then workDir = workDir .. '/' end

test('names of the tables and classes', function()
  for _, name in ipairs({ 'torect', 'topoint', 'tocolor', 'tosize', 'recttostring', 'pointtostring',
                          'colortostring', 'sizetostring', 'iptostring', 'stringtoip', 'listSubnetAddresses',
                          'ucwords' }) do
    check(type(_G[name]) == 'function', 'global ' .. name)
  end
  sameNames(g_platform, { 'spawnProcess', 'getProcessId', 'isProcessRunning', 'copyFile', 'fileExists',
                          'removeFile', 'killProcess', 'getTempPath', 'openUrl', 'getCPUName',
                          'getTotalSystemMemory', 'getOSName', 'getFileModificationTime' }, 'g_platform')
  sameNames(g_app, { 'setName', 'setCompactName', 'setVersion', 'isRunning', 'isStopping', 'getName',
                     'getCompactName', 'getVersion', 'getBuildCompiler', 'getBuildDate', 'getBuildRevision',
                     'getBuildCommit', 'getBuildType', 'getBuildArch', 'getOs', 'getStartupOptions', 'exit',
                     'setForegroundPaneMaxFps', 'setBackgroundPaneMaxFps', 'isOnInputEvent',
                     'getForegroundPaneFps', 'getBackgroundPaneFps', 'getForegroundPaneMaxFps',
                     'getBackgroundPaneMaxFps' }, 'g_app')
  sameNames(g_crypt, { 'genUUID', 'setMachineUUID', 'getMachineUUID', 'encrypt', 'decrypt', 'sha1Encode',
                       'md5Encode', 'rsaGenerateKey', 'rsaSetPublicKey', 'rsaSetPrivateKey', 'rsaCheckKey',
                       'rsaGetSize' }, 'g_crypt')
  sameNames(g_clock, { 'micros', 'millis', 'seconds' }, 'g_clock')
  sameNames(g_configs, { 'getSettings', 'get', 'loadSettings', 'load', 'unload', 'create' }, 'g_configs')
  sameNames(g_logger, { 'log', 'fireOldMessages', 'setLogFile', 'setOnLog', 'debug', 'info', 'warning',
                        'error', 'fatal' }, 'g_logger')
  sameNames(g_modules, { 'discoverModules', 'autoLoadModules', 'discoverModule', 'ensureModuleLoaded',
                         'unloadModules', 'reloadModules', 'getModule', 'getModules' }, 'g_modules')
  sameNames(g_dispatcher, { 'addEvent', 'scheduleEvent', 'cycleEvent' }, 'g_dispatcher')
  sameNames(g_resources, { 'addSearchPath', 'setupUserWriteDir', 'setWriteDir', 'searchAndAddPackages',
                           'removeSearchPath', 'fileExists', 'directoryExists', 'getRealDir', 'getWorkDir',
                           'getUserDir', 'getWriteDir', 'getSearchPaths', 'getRealPath', 'listDirectoryFiles',
                           'getDirectoryFiles', 'readFileContents', 'writeFileContents', 'guessFilePath',
                           'isFileType', 'getFileTime', 'makeDir', 'deleteFile', 'resolvePath' }, 'g_resources')
  sameNames(Config, { 'save', 'setValue', 'setList', 'getValue', 'getList', 'exists', 'remove', 'setNode',
                      'getNode', 'mergeNode', 'getFileName' }, 'Config')
  sameNames(Module, { 'load', 'unload', 'reload', 'canReload', 'canUnload', 'isLoaded', 'isReloadble',
                      'isSandboxed', 'getDescription', 'getName', 'getAuthor', 'getWebsite', 'getVersion',
                      'getSandbox', 'isAutoLoad', 'getAutoLoadPriority' }, 'Module')
  sameNames(Event, { 'cancel', 'execute', 'isCanceled', 'isExecuted' }, 'Event')
  sameNames(ScheduledEvent, { 'nextCycle', 'ticks', 'remainingTicks', 'delay', 'cyclesExecuted', 'maxCycles' },
            'ScheduledEvent')

  -- Singleton tables are plain tables; classes reach their base through the class table.
  for _, name in ipairs({ 'g_platform', 'g_app', 'g_crypt', 'g_clock', 'g_configs', 'g_logger', 'g_modules',
                          'g_dispatcher', 'g_resources' }) do
    check(getmetatable(_G[name]) == nil, name .. ' has no metatable')
  end
  eq(ScheduledEvent.cancel, Event.cancel, 'ScheduledEvent inherits Event.cancel')
  eq(Module.getUseCount, LuaObject.getUseCount, 'Module inherits LuaObject.getUseCount')
  for _, name in ipairs({ 'Config', 'Module', 'Event', 'ScheduledEvent' }) do
    eq(_G[name].create, nil, name .. '.create')
  end
end)

test('text to geometry and back', function()
  local cases = {
    { torect, '10 20 30 40', { x = 10, y = 20, width = 30, height = 40 } },
    { torect, '  -1 -2 3 4', { x = -1, y = -2, width = 3, height = 4 } },
    { topoint, '3 -4', { x = 3, y = -4 } },
    { tosize, '5 6', { width = 5, height = 6 } },
    { tocolor, '#ff000080', { r = 255, g = 0, b = 0, a = 128 } },
    { tocolor, '#00ff00', { r = 0, g = 255, b = 0, a = 255 } },
  }
  local err = captureStderr(function()
    for i, case in ipairs(cases) do
      eq(case[1](case[2], 'surplus argument'), case[3], 'case ' .. i)
    end
  end)
  eq(err, '', 'standard error after good texts')

  eq(recttostring(torect('10 20 30 40')), '10 20 30 40', 'rect round trip')
  eq(pointtostring('7 8'), '7 8', 'point from text')
  eq(sizetostring({ width = 9, height = 10 }), '9 10', 'size from table')
  eq(colortostring({ r = 255, g = 0, b = 0, a = 128 }), '#ff000080', 'colour from table')
  eq(colortostring('#0a0b0c'), '#0a0b0cff', 'colour from text')
  eq(recttostring(nil), '0 0 0 0', 'nil rect')
  eq(pointtostring(nil), '0 0', 'nil point')
  eq(sizetostring(nil), '-1 -1', 'nil size')
  eq(colortostring(nil), '#ffffffff', 'nil colour')
  raises(function() recttostring(true) end, 'C++ call failed: ', "attempt to cast a 'boolean' lua value")
  raises(function() pointtostring('1 2 ') end, 'C++ call failed: ', "attempt to cast a 'string' lua value")
end)

test('bad texts give defaults and one CAST ERROR line each', function()
  local bad = {
    { torect, '10 20 30 40 ', { x = 0, y = 0, width = 0, height = 0 } },
    { torect, '1 2 3', { x = 0, y = 0, width = 0, height = 0 } },
    { topoint, '', { x = 0, y = 0 } },
    { topoint, '1 2 3', { x = 0, y = 0 } },
    { tosize, '', { width = -1, height = -1 } },
    { tosize, 'a b', { width = -1, height = -1 } },
    { tocolor, '', { r = 255, g = 255, b = 255, a = 255 } },
    { tocolor, '#12345', { r = 255, g = 255, b = 255, a = 255 } },
    { torect, nil, { x = 0, y = 0, width = 0, height = 0 } },
  }
  local err = captureStderr(function()
    for i, case in ipairs(bad) do
      eq(case[1](case[2]), case[3], 'bad case ' .. i)
    end
  end)
  local errLines = lines(err)
  eq(#errLines, #bad, 'one line per bad text in ' .. testing.describe(errLines))
  for _, line in ipairs(errLines) do
    check(line:find("^CAST ERROR: failed to cast value of type '.+' to type '.+'$"), 'line ' .. line)
  end
end)

test('addresses', function()
  eq(stringtoip('127.0.0.1'), 16777343, 'loopback number')
  eq(iptostring(16777343), '127.0.0.1', 'loopback text')
  for _, text in ipairs({ '0.0.0.0', '255.255.255.255', '10.1.2.3', '192.168.1.128', '1.2.3.200' }) do
    local ip = stringtoip(text)
    eq(iptostring(ip), text, 'round trip of ' .. text)
    check(ip >= 0, text .. ' is not negative')
    if tonumber(text:match('(%d+)$')) >= 128 then check(ip >= 2 ^ 31, text .. ' is at least 2^31') end
  end
  eq(iptostring(-1), '255.255.255.255', 'negative number keeps its low 32 bits')
  raises(function() stringtoip('not an address') end, 'C++ call failed: ')

  local a = stringtoip('192.168.5.77')
  local list = listSubnetAddresses(a, 24)
  eq(#list, 254, '/24 size')
  for i, ip in ipairs(list) do
    if iptostring(ip) ~= '192.168.5.' .. i then error('/24 entry ' .. i .. ' is ' .. iptostring(ip)) end
  end
  eq(#listSubnetAddresses(a, 280), 254, 'prefix 280 acts as 24')
  local zero = stringtoip('10.0.0.0')
  eq(listSubnetAddresses(zero, 32), { zero }, 'prefix 32')
  eq(listSubnetAddresses(zero, 40), { zero }, 'prefix 40')
  local wide = listSubnetAddresses(a, 16)
  eq(#wide, 65024, '/16 size')
  for _, ip in ipairs(wide) do
    local last = math.floor(ip / 16777216)
    if last == 0 or last == 255 then error('/16 holds ' .. iptostring(ip)) end
  end
  eq(iptostring(wide[1]), '192.168.0.1', '/16 first')
  eq(iptostring(wide[#wide]), '192.168.255.254', '/16 last')
  eq(listSubnetAddresses(a, 15), {}, 'prefixes below 16 are refused')
  eq(listSubnetAddresses(a, 0), {}, 'prefix 0 is refused')
end)

test('ucwords', function()
  eq(ucwords('hello big  world'), 'Hello Big  World', 'words')
  eq(ucwords(''), '', 'empty')
  eq(ucwords(12), '12', 'number as text')
end)

test('g_platform', function()
  local pid = g_platform.getProcessId()
  check(type(pid) == 'number' and pid > 0, 'process id')
  check(g_platform.getTempPath():sub(-1) == '/', 'temp path ends with /')
  check(g_platform.getTotalSystemMemory() > 0, 'memory')
  check(type(g_platform.getCPUName()) == 'string', 'cpu name')
  -- The machine identity reads the same empty text natively.
  eq(g_platform.getOSName(), '', 'os name')

  local file = workDir .. 'platform-a.txt'
  local copy = workDir .. 'platform-b.txt'
  local f = assert(io.open(file, 'wb'))
  f:write('platform')
  f:close()
  check(g_platform.fileExists(file), 'file exists')
  check(not g_platform.fileExists(workDir), 'a directory is no file')
  -- 100 ns units since 1601: any file of this century is past 1.3e17
  check(g_platform.getFileModificationTime(file) > 1.3e17, 'modification time')
  eq(g_platform.getFileModificationTime(workDir .. 'missing'), 0, 'time of a missing file')
  check(g_platform.copyFile(file, copy), 'copy')
  check(g_platform.fileExists(copy), 'copy exists')
  check(g_platform.removeFile(copy) and g_platform.removeFile(file), 'remove')
  check(not g_platform.fileExists(file), 'removed')
  check(not g_platform.removeFile(file), 'removing twice')
  check(not g_platform.copyFile(file, copy), 'copying a missing file')

  check(g_platform.spawnProcess('/bin/true', {}), 'spawn')
  check(not g_platform.spawnProcess(workDir .. 'no-such-program', { 'a' }), 'spawn of a missing program')
  raises(function() g_platform.spawnProcess('/bin/true', 'a') end, "attempt to cast a 'string' lua value")
  check(not g_platform.isProcessRunning('no-such-window-class-for-tavirn'), 'no such window')
  check(not g_platform.killProcess('no-such-window-class-for-tavirn'), 'nothing to kill')
end)

test('g_app', function()
  eq(g_app.getName(), 'Tavirn', 'name')
  eq(g_app.getCompactName(), 'qvclient', 'compact name')
  eq(g_app.getVersion(), '0.6.3', 'version')
  g_app.setName('renamed')
  g_app.setVersion('9')
  g_app.setCompactName('rn')
  eq({ g_app.getName(), g_app.getVersion(), g_app.getCompactName() }, { 'renamed', '9', 'rn' }, 'set')
  g_app.setName('Tavirn')
  g_app.setVersion('0.6.3')
  g_app.setCompactName('qvclient')

  eq(g_app.getOs(), 'linux', 'os')
  eq(g_app.getBuildArch(), 'x86_64', 'arch')
  check(g_app.getBuildDate():find('^%u%l%l +%d+ %d%d%d%d$'), 'build date ' .. g_app.getBuildDate())
  check(g_app.getBuildRevision():find('^%d+$'), 'revision ' .. g_app.getBuildRevision())
  local commit = g_app.getBuildCommit()
  check(commit == 'devel' or commit:find('^%x+$'), 'commit ' .. commit)
  check(g_app.getBuildCompiler() ~= '' and g_app.getBuildType() ~= '', 'compiler and build type')
  eq(g_app.getStartupOptions(), '', 'no startup options')
  eq(g_app.isRunning(), false, 'not running before the loop')
  eq(g_app.isStopping(), false, 'not stopping')
  eq(g_app.isOnInputEvent(), false, 'no input event')

  local fps = {
    { 60, 60 }, { 2000, 1000 }, { 0, 0 }, { -5, 0 }, { 1000, 1000 }, { 1, 1 },
  }
  for _, case in ipairs(fps) do
    g_app.setForegroundPaneMaxFps(case[1])
    g_app.setBackgroundPaneMaxFps(case[1])
    eq(g_app.getForegroundPaneMaxFps(), case[2], 'foreground max fps of ' .. case[1])
    eq(g_app.getBackgroundPaneMaxFps(), case[2], 'background max fps of ' .. case[1])
  end
  g_app.setForegroundPaneMaxFps(0)
  g_app.setBackgroundPaneMaxFps(0)
  eq(g_app.getForegroundPaneFps(), 0, 'no foreground frames yet')
  eq(g_app.getBackgroundPaneFps(), 0, 'no background frames yet')
end)

-- A throwaway 1024-bit key, made for this suite only.
local rsaN = '142079360294046317329623362667886832336679022159520509055184199804400508444127299261936272771699722766402218082615821231677266966041981999338962494693898481353476952110248657435450116738246208138454201942062365355886305825225678348413825638490162707176725218672586317625801228199168252063002040804149339760659'
local rsaD = '92843594976163504370942370410835428561737885515107882887488266793158920527765929447360770522312774878220568405726614890333866900952346325033040996654727792538766780169875590470091153711555860341511109028960158345031469370482746511305435847927633896469704595624347750063771371390985627337985655162244002661841'
local rsaP = '12666230334608109763726145754284314852583652745551180985916362480605492283677438462654164004049464865048263288185538143741133048607275347142326736346929487'
local rsaQ = '11217178003295975895235518252595568762288990650982228647513630036209941965209633553121961395600855393769544569264205310679826334816439231840466672199797757'

test('g_crypt', function()
  local uuid = g_crypt.genUUID()
  check(uuid:find('^%x%x%x%x%x%x%x%x%-%x%x%x%x%-%x%x%x%x%-%x%x%x%x%-%x%x%x%x%x%x%x%x%x%x%x%x$'), 'uuid ' .. uuid)
  eq(uuid, uuid:lower(), 'uuid is lower case')
  check(g_crypt.genUUID() ~= uuid, 'uuids differ')

  for _, text in ipairs({ '', 'secret', 'with\0zero and \255 high bytes', string.rep('long ', 1000) }) do
    local sealed = g_crypt.encrypt(text)
    check(sealed:find('^[%w+/=]*$'), 'base64 text')
    check(sealed ~= text or text == '', 'sealed differs')
    eq(g_crypt.decrypt(sealed), text, 'round trip of ' .. #text .. ' bytes')
  end
  local machine = g_crypt.getMachineUUID()
  check(machine ~= '', 'machine uuid')
  local sealed = g_crypt.encrypt('secret')
  local tampered = (sealed:sub(1, 10) == 'AAAAAAAAAA' and 'BBBBBBBBBB' or 'AAAAAAAAAA') .. sealed:sub(11)
  eq(g_crypt.decrypt(tampered), '', 'tampered text')
  eq(g_crypt.decrypt('not base64 at all!'), '', 'garbage')
  eq(g_crypt.decrypt(''), '', 'empty')

  check(g_crypt.setMachineUUID(machine), 'machine uuid set back')
  eq(g_crypt.getMachineUUID() ~= '', true, 'machine uuid kept')
  eq(g_crypt.decrypt(sealed), 'secret', 'same machine uuid opens')
  eq(g_crypt.setMachineUUID(''), false, 'empty machine uuid')
  eq(g_crypt.setMachineUUID('abc'), false, 'bad machine uuid')

  local digests = {
    { 'sha1Encode', 'abc', 'a9993e364706816aba3e25717850c26c9cd0d89d' },
    { 'sha1Encode', '', 'da39a3ee5e6b4b0d3255bfef95601890afd80709' },
    { 'md5Encode', 'abc', '900150983cd24fb0d6963f7d28e17f72' },
    { 'md5Encode', '', 'd41d8cd98f00b204e9800998ecf8427e' },
  }
  for _, case in ipairs(digests) do
    local fn = g_crypt[case[1]]
    eq(fn(case[2]), case[3], case[1] .. ' lower by default')
    eq(fn(case[2], false), case[3], case[1] .. ' lower')
    eq(fn(case[2], true), case[3]:upper(), case[1] .. ' upper')
  end

  g_crypt.rsaSetPublicKey(rsaN, '65537')
  eq(g_crypt.rsaGetSize(), 128, 'rsa size')
  eq(select('#', g_crypt.rsaGenerateKey(512, 3)), 0, 'rsaGenerateKey returns nothing')
  eq(g_crypt.rsaGetSize(), 128, 'rsaGenerateKey changes nothing')
  eq(select('#', g_crypt.rsaSetPrivateKey(rsaP, rsaQ, rsaD)), 0, 'rsaSetPrivateKey returns nothing')
  eq(g_crypt.rsaCheckKey(), true, 'rsa key checks')
end)

test('g_resources', function()
  check(workDir ~= '/', 'work dir')
  check(g_resources.directoryExists('/'), 'root')
  eq(g_resources.setWriteDir(workDir, false), true, 'write dir')
  local writeDir = g_resources.getWriteDir()
  check(writeDir == workDir or writeDir .. '/' == workDir, 'write dir ' .. writeDir)
  check(type(g_resources.getUserDir()) == 'string', 'user dir')

  local data = 'line\0with zero\n' .. string.rep('x', 5000)
  eq(g_resources.writeFileContents('/resource.bin', data), true, 'write')
  check(g_resources.fileExists('/resource.bin'), 'exists')
  eq(g_resources.readFileContents('/resource.bin'), data, 'read back with the zero byte')
  eq(g_resources.readFileContents('resource.bin'), data, 'relative to the running script')
  raises(function() g_resources.readFileContents('/missing.bin') end, 'C++ call failed: ', 'unable to open file')
  check(g_resources.getRealDir('/resource.bin') ~= '', 'real dir')
  check(g_resources.getRealPath('/resource.bin'):find('resource.bin$'), 'real path')
  local fileTime = g_resources.getFileTime('/resource.bin')
  eq(fileTime, g_platform.getFileModificationTime(g_resources.getRealPath('/resource.bin')), 'file time')
  check(fileTime > 1.3e17, 'file time in the platform units')
  eq(g_resources.getFileTime('/missing.bin'), 0, 'time of a missing file')
  eq(g_resources.makeDir('resdir'), true, 'make dir')
  check(g_resources.directoryExists('/resdir'), 'dir exists')
  check(not g_resources.fileExists('/resdir'), 'a directory is no file')

  local listed = {}
  for _, name in ipairs(g_resources.listDirectoryFiles('/')) do listed[name] = true end
  check(listed['resource.bin'] and listed['resdir'] and listed['init.lua'], 'listing of /')
  local real = {}
  for _, name in ipairs(g_resources.getDirectoryFiles(workDir, true, false)) do real[name] = true end
  check(real['resource.bin'] and real['init.lua'], 'real directory listing')
  eq(g_resources.getDirectoryFiles(workDir .. 'no-such-dir', true, false), {}, 'listing of a missing dir')

  eq(g_resources.writeFileContents('/extra/inside.txt', 'inside'), false, 'no parent directory')
  eq(g_resources.makeDir('extra'), true, 'make extra')
  eq(g_resources.writeFileContents('/extra/inside.txt', 'inside'), true, 'write inside')
  local extra = workDir .. 'extra'
  eq(g_resources.addSearchPath(extra, true), true, 'add search path')
  eq(g_resources.getSearchPaths()[1], extra, 'pushed to the front')
  eq(g_resources.readFileContents('/inside.txt'), 'inside', 'read through the new path')
  eq(g_resources.removeSearchPath(extra), true, 'remove search path')
  for _, path in ipairs(g_resources.getSearchPaths()) do check(path ~= extra, 'path gone') end
  check(not g_resources.fileExists('/inside.txt'), 'file gone with its path')
  eq(g_resources.removeSearchPath(extra), false, 'removing twice')
  eq(g_resources.addSearchPath(workDir .. 'no-such-dir'), false, 'missing directory')
  g_resources.searchAndAddPackages('/extra', 'zip')

  eq(g_resources.deleteFile('/resource.bin'), true, 'delete')
  check(not g_resources.fileExists('/resource.bin'), 'deleted')
  eq(g_resources.deleteFile('/resource.bin'), false, 'deleting twice')

  eq(g_resources.guessFilePath('a', 'lua'), 'a.lua', 'guess')
  eq(g_resources.guessFilePath('a.lua', 'lua'), 'a.lua', 'guess keeps')
  eq(g_resources.isFileType('x.qvmod', 'qvmod'), true, 'file type')
  eq(g_resources.isFileType('x.qvmodx', 'qvmod'), false, 'other file type')
  eq(g_resources.resolvePath('/a//b'), '/a/b', 'absolute path')
  eq(g_resources.resolvePath('rel.txt'), '/rel.txt', 'relative path')
end)

test('g_configs and Config', function()
  local settings = g_configs.getSettings()
  eq(settings:getClassName(), 'Config', 'settings class')
  eq(g_configs.getSettings(), settings, 'one settings object')

  local cfg = g_configs.create('/apitest.qvml')
  eq(cfg:getFileName(), '/apitest.qvml', 'file name')
  check(g_resources.fileExists('/apitest.qvml'), 'create writes the file')
  eq(g_configs.get('/apitest.qvml'), cfg, 'get')
  eq(g_configs.create('/apitest.qvml'), cfg, 'create of an open file')
  eq(g_configs.get('/other.qvml'), nil, 'get of a closed file')

  cfg:setValue('key', 'value')
  eq({ cfg:exists('key'), cfg:getValue('key') }, { true, 'value' }, 'value')
  cfg:setValue('key', '')
  eq(cfg:exists('key'), false, 'empty value removes')
  eq(cfg:getValue('absent'), '', 'absent value')
  cfg:setValue('gone', 'soon')
  cfg:remove('gone')
  eq(cfg:exists('gone'), false, 'removed')

  cfg:setList('list', { 'a', 'b c', 3 })
  eq(cfg:getList('list'), { 'a', 'b c', '3' }, 'list')
  eq(cfg:getList('absent'), {}, 'absent list')
  cfg:setList('empty', { 'x' })
  cfg:setList('empty', {})
  eq(cfg:exists('empty'), false, 'empty list leaves no child')
  raises(function() cfg:setList('list', 'a') end, "attempt to cast a 'string' lua value")

  eq(cfg:getNode('absent'), nil, 'absent node')
  cfg:setNode('node', { a = 'one', b = { inner = 'deep' } })
  eq(cfg:getNode('node'), { a = 'one', b = { inner = 'deep' } }, 'node')
  cfg:mergeNode('node', { c = 3 })
  eq(cfg:getNode('node'), { a = 'one', b = { inner = 'deep' }, c = 3 }, 'merged node')
  cfg:setNode('node', { d = true })
  eq(cfg:getNode('node'), { d = true }, 'set node replaces')
  raises(function() cfg:setNode('node', 'text') end, "attempt to cast a 'string' lua value")

  cfg:setValue('kept', 'yes')
  eq(cfg:save(), true, 'save')
  eq(g_configs.unload('/apitest.qvml'), true, 'unload')
  eq(g_configs.unload('/apitest.qvml'), false, 'unload twice')
  eq(g_configs.get('/apitest.qvml'), nil, 'unloaded')
  eq({ cfg:getFileName(), cfg:getValue('kept') }, { '', '' }, 'held reference is emptied')

  local again = g_configs.load('/apitest.qvml')
  check(again ~= nil and again ~= cfg, 'loaded as a new object')
  eq({ again:getValue('kept'), again:getList('list'), again:getNode('node') },
     { 'yes', { 'a', 'b c', '3' }, { d = true } }, 'values survive the file')
  eq(g_configs.load('/apitest.qvml'), again, 'load of an open file')
  eq(g_configs.load('/missing.qvml'), nil, 'missing file')
  eq(g_configs.load(''), nil, 'empty name')
  eq(g_configs.loadSettings(''), nil, 'empty settings name')
  eq(g_configs.loadSettings('/missing-settings.qvml'), nil, 'missing settings file')
  eq(g_resources.writeFileContents('/settings.qvml', 'volume: 7\n'), true, 'settings file')
  local loaded = g_configs.loadSettings('/settings.qvml')
  eq(loaded, settings, 'loadSettings gives the settings object')
  eq(settings:getValue('volume'), '7', 'settings read')
  g_configs.unload('/apitest.qvml')

  raises(function() Config.getValue(nil, 'k') end, 'C++ call failed: ',
         'failed to call a member function because the passed object is nil')
  local notAConfig = g_dispatcher.addEvent(nil)
  raises(function() Config.getValue(notAConfig, 'k') end,
         'failed to call a member function because the passed object is nil')
end)

test('g_logger', function()
  local logFile = workDir .. 'api.log'
  g_logger.setLogFile(logFile)
  local received, replayed = {}, {}
  local replaying = false
  g_logger.setOnLog(keep(function(level, message, time)
    local list = replaying and replayed or received
    list[#list + 1] = { level = level, message = message, time = time }
  end))
  g_logger.debug('api debug text')
  g_logger.info('api info text')
  g_logger.log(2, 'api warning text')
  g_logger.warning('api second warning')
  g_logger.error('api error text')
  raises(function() g_logger.log(5, 'out of range') end, 'C++ call failed: ', 'invalid log level 5')
  raises(function() g_logger.log(-1, 'out of range') end, 'invalid log level -1')
  eq(#received, 0, 'the callback does not run inside the log call')

  local f = assert(io.open(logFile, 'rb'))
  local text = f:read('*a')
  f:close()
  check(not text:find('api debug text', 1, true), 'debug adds nothing')
  check(text:find('api info text\n', 1, true), 'info')
  check(text:find('WARNING: api warning text\n', 1, true), 'log level 2 is a warning')
  check(text:find('WARNING: api second warning\n', 1, true), 'warning')
  check(text:find('ERROR: api error text\n', 1, true), 'error')
  check(not text:find('out of range', 1, true), 'refused levels log nothing')

  -- fireOldMessages hands the history to the callback at once.
  replaying = true
  g_logger.fireOldMessages()
  replaying = false
  local found = false
  for _, entry in ipairs(replayed) do
    if entry.message == 'WARNING: api warning text' and entry.level == 2 then found = true end
  end
  check(found, 'history replayed at once')
  eq(#received, 0, 'nothing delivered yet')
  testing.logReceived = received
end)

test('g_modules and Module', function()
  g_modules.discoverModules()
  local names = {}
  for _, module in ipairs(g_modules.getModules()) do
    eq(module:getClassName(), 'Module', 'module class')
    names[#names + 1] = module:getName()
  end
  table.sort(names)
  eq(names, { 'apibase', 'apifixed', 'apiuser' }, 'discovered')

  local base, user, fixed = g_modules.getModule('apibase'), g_modules.getModule('apiuser'), g_modules.getModule('apifixed')
  eq(g_modules.getModule('absent'), nil, 'absent module')
  eq({ base:getDescription(), base:getAuthor(), base:getWebsite(), base:getVersion() },
     { 'base module of the script API suite', 'tavirn', 'tavirn.invalid', '1.2' }, 'descriptor texts')
  eq({ fixed:getDescription(), fixed:getAuthor(), fixed:getWebsite(), fixed:getVersion() },
     { 'none', 'none', 'none', 'none' }, 'descriptor defaults')
  eq({ base:isSandboxed(), base:isAutoLoad(), base:getAutoLoadPriority(), base:isReloadble() },
     { true, true, 50, true }, 'base flags')
  eq({ fixed:isSandboxed(), fixed:isAutoLoad(), fixed:getAutoLoadPriority(), fixed:isReloadble() },
     { false, false, 9999, false }, 'defaults')
  eq(base.isReloadable, nil, 'the spelling without the second a only')
  check(not pcall(function() return base:isReloadable() end), 'isReloadable is no method')

  eq({ base:isLoaded(), base:canReload(), base:canUnload() }, { false, true, false }, 'unloaded reloadable module')
  eq({ fixed:canReload(), fixed:canUnload() }, { false, false }, 'not reloadable')
  eq(g_modules.discoverModule('/apibase/apibase.qvmod'), base, 'rediscovery gives the same module')
  eq(g_modules.discoverModule('/no-such.qvmod'), nil, 'missing descriptor')

  g_modules.autoLoadModules(49)
  eq(base:isLoaded(), false, 'priority 50 waits for 50')
  g_modules.autoLoadModules(50)
  eq({ base:isLoaded(), user:isLoaded() }, { true, false }, 'priority 50 loaded')
  eq(apibaseLoads, 1, 'onLoad ran')
  eq(base:getSandbox().answer, 42, 'sandbox holds the module globals')
  eq(rawget(_G, 'answer'), nil, 'globals untouched')
  eq(Module.getSandbox(base), base:getSandbox(), 'one sandbox')
  raises(function() Module.getSandbox(nil) end, 'failed to call a member function because the passed object is nil')

  eq(user:load(), true, 'load with a loaded dependency')
  eq(apiuserLoaded, true, 'user onLoad')
  eq(g_modules.getModules()[1], user, 'most recently loaded first')
  eq({ base:canReload(), base:canUnload() }, { false, false }, 'a loaded dependent holds the base')
  eq({ user:canReload(), user:canUnload() }, { true, true }, 'nothing depends on user')
  eq(base:reload(), true, 'reload')
  eq({ apibaseLoads, apibaseUnloads }, { 2, 1 }, 'reload unloads and loads')

  g_modules.reloadModules()
  eq({ base:isLoaded(), user:isLoaded(), apibaseLoads, apibaseUnloads }, { true, true, 3, 2 }, 'reloadModules')

  user:unload()
  eq({ user:isLoaded(), apiuserLoaded }, { false, false }, 'unload')
  g_modules.unloadModules()
  eq({ base:isLoaded(), apibaseUnloads }, { false, 3 }, 'unloadModules')
  eq(next(base:getSandbox()), nil, 'sandbox emptied')

  g_modules.ensureModuleLoaded('apiuser')
  eq({ base:isLoaded(), user:isLoaded() }, { true, true }, 'ensureModuleLoaded brings its dependency')
  g_modules.unloadModules()
end)

-- Events: what can be checked within this frame; the rest runs in the frame steps below.
local order = {}
local counts = { plain = 0, canceled = 0, once = 0, cycle = 0, zero = 0, negative = 0, real = 0 }
local events = {}

test('g_dispatcher and Event within one frame', function()
  events.a = g_dispatcher.addEvent(keep(function() order[#order + 1] = 'a' end))
  events.b = g_dispatcher.addEvent(keep(function() order[#order + 1] = 'b' end), false)
  events.c = g_dispatcher.addEvent(keep(function() order[#order + 1] = 'c' end), true)
  eq(events.a:getClassName(), 'Event', 'event class')
  eq({ events.a:isCanceled(), events.a:isExecuted() }, { false, false }, 'new event')

  events.canceled = g_dispatcher.addEvent(keep(function() counts.canceled = counts.canceled + 1 end))
  events.canceled:cancel()
  events.canceled:execute()
  eq({ events.canceled:isCanceled(), events.canceled:isExecuted(), counts.canceled }, { true, false, 0 },
     'execute after cancel')

  events.plain = g_dispatcher.addEvent(keep(function() counts.plain = counts.plain + 1 end))
  events.plain:execute()
  events.plain:execute()
  eq({ events.plain:isExecuted(), counts.plain }, { true, 1 }, 'a plain event runs once')

  local empty = g_dispatcher.addEvent(nil)
  eq(empty:getClassName(), 'Event', 'nil gives an empty callback')
  raises(function() g_dispatcher.addEvent(5) end, "attempt to cast a 'number' lua value")
  raises(function() Event.execute(nil) end, 'failed to call a member function because the passed object is nil')

  local s = g_dispatcher.scheduleEvent(keep(function() counts.once = counts.once + 1 end), 1000)
  events.timed = s
  eq(s:getClassName(), 'ScheduledEvent', 'scheduled class')
  eq({ s:delay(), s:maxCycles(), s:cyclesExecuted(), s:remainingTicks() }, { 1000, 1, 0, 1000 }, 'scheduled')
  eq(s:ticks(), g_clock.millis() + 1000, 'due time')

  local manual = g_dispatcher.scheduleEvent(keep(function() counts.once = counts.once + 1 end), 100000)
  manual:execute()
  manual:execute()
  eq({ counts.once, manual:cyclesExecuted(), manual:isExecuted() }, { 1, 2, true }, 'one cycle only')
  eq(manual:nextCycle(), false, 'no cycle left')
  manual:cancel()

  local cycle = g_dispatcher.cycleEvent(keep(function() counts.cycle = counts.cycle + 1 end), 100000)
  eq(cycle:maxCycles(), 0, 'endless')
  for _ = 1, 3 do cycle:execute() end
  eq({ counts.cycle, cycle:cyclesExecuted() }, { 3, 3 }, 'a cycle event runs every time')
  local ticks = cycle:ticks()
  eq(cycle:nextCycle(), true, 'next cycle')
  eq(cycle:ticks(), ticks + 100000, 'next cycle moves the due time')
  cycle:cancel()
  eq({ cycle:nextCycle(), cycle:isCanceled() }, { false, true }, 'canceled cycle')

  events.zero = g_dispatcher.scheduleEvent(keep(function() counts.zero = counts.zero + 1 end), 0)
  events.negative = g_dispatcher.scheduleEvent(keep(function() counts.negative = counts.negative + 1 end), -50)
  check(events.negative:remainingTicks() < 0, 'negative delay is overdue')
  events.real = g_dispatcher.cycleEvent(keep(function()
    counts.real = counts.real + 1
    if counts.real == 3 then events.real:cancel() end
  end), 10)
end)

local firstFrame = { micros = g_clock.micros() }
local steps = {
  { name = 'queued events ran in order', fn = function()
    eq(order, { 'c', 'a', 'b' }, 'order')
    eq({ counts.plain, counts.canceled, counts.zero, counts.negative }, { 1, 0, 1, 1 }, 'counts')
    eq({ events.a:isExecuted(), events.canceled:isExecuted() }, { true, false }, 'flags')
    eq(g_app.isRunning(), true, 'running inside the loop')
  end },
  { name = 'g_clock gives one snapshot per frame', fn = function()
    local micros, millis, seconds = g_clock.micros(), g_clock.millis(), g_clock.seconds()
    check(micros > 0, 'the loop took a snapshot')
    local spin = os.clock() + 0.01
    while os.clock() < spin do end
    eq({ g_clock.micros(), g_clock.millis(), g_clock.seconds() }, { micros, millis, seconds }, 'snapshot')
    eq(millis, math.floor(micros / 1000), 'millis from micros')
    check(math.abs(seconds - micros / 1e6) < 1e-3, 'seconds from micros')
    firstFrame.micros = micros
  end },
  { name = 'the clock moves between frames', fn = function()
    if g_clock.micros() == firstFrame.micros then return true end
    check(events.timed:remainingTicks() < 1000, 'remaining ticks fall')
    eq(events.timed:remainingTicks(), events.timed:ticks() - g_clock.millis(), 'remaining from the snapshot')
  end },
  { name = 'a cycle event repeats until canceled', fn = function()
    if counts.real < 3 then return true end
    eq({ counts.real, events.real:cyclesExecuted(), events.real:isCanceled() }, { 3, 3, true }, 'three runs')
    firstFrame.realStop = g_clock.millis()
  end },
  { name = 'a canceled cycle event stays quiet', fn = function()
    if g_clock.millis() - firstFrame.realStop < 50 then return true end
    eq(counts.real, 3, 'no run after cancel')
  end },
  { name = 'a scheduled event runs after its delay', fn = function()
    if counts.once < 2 then return true end
    eq({ counts.once, events.timed:isExecuted(), events.timed:cyclesExecuted() }, { 2, true, 1 }, 'timed event')
  end },
  { name = 'the log callback runs from the dispatcher', fn = function()
    local seen = {}
    for _, entry in ipairs(testing.logReceived) do seen[entry.message] = entry end
    local warning = seen['WARNING: api warning text']
    check(warning and warning.level == 2, 'warning delivered')
    check(seen['api info text'] and seen['ERROR: api error text'], 'info and error delivered')
    check(not seen['api debug text'], 'debug not delivered')
    check(math.abs(warning.time - os.time()) < 600, 'time in seconds since 1970')
    g_logger.setOnLog(nil)
    firstFrame.logged = #testing.logReceived
    g_logger.info('api text after the callback was cleared')
  end },
  { name = 'setOnLog with nil clears the callback', fn = function()
    eq(#testing.logReceived, firstFrame.logged, 'nothing delivered after clearing')
  end },
  { name = 'frame counters count the frames of a second', fn = function()
    if g_app.getBackgroundPaneFps() == 0 then return true end
    check(g_app.getForegroundPaneFps() > 0, 'foreground frames')
  end },
}

g_app.onExit = function() testing.exitCalled = true end
g_app.onTerminate = function()
  if not testing.exitCalled then g_logger.fatal('g_app.exit did not call onExit') end
end
-- A suite that hangs is a failure.
g_dispatcher.scheduleEvent(keep(function() g_logger.fatal('script API suite timed out') end), 60000)
runSteps(steps, finish)
