-- Checks for script suites: grouped cases, error texts, name sets, captured standard error and frame steps.

testing = { failures = 0, kept = {} }

local function describe(v)
  if type(v) == 'string' then return string.format('%q', v) end
  if type(v) ~= 'table' then return tostring(v) end
  local parts = {}
  for k, value in pairs(v) do parts[#parts + 1] = tostring(k) .. '=' .. describe(value) end
  table.sort(parts)
  return '{' .. table.concat(parts, ', ') .. '}'
end
testing.describe = describe

local function deepEqual(a, b)
  if type(a) ~= 'table' or type(b) ~= 'table' then return a == b end
  for k, v in pairs(a) do
    if not deepEqual(v, b[k]) then return false end
  end
  for k in pairs(b) do
    if a[k] == nil then return false end
  end
  return true
end

function check(condition, what)
  if not condition then error('check failed: ' .. (what or '?'), 2) end
end

function eq(actual, expected, what)
  if not deepEqual(actual, expected) then
    error(string.format('%s: expected %s, got %s', what or 'value', describe(expected), describe(actual)), 2)
  end
end

-- The call must fail with a native call error whose text contains every fragment.
function raises(fn, ...)
  local ok, err = pcall(fn)
  if ok then error('call did not fail', 2) end
  err = tostring(err)
  for _, fragment in ipairs({...}) do
    if not err:find(fragment, 1, true) then
      error(string.format('error %q lacks %q', err, fragment), 2)
    end
  end
  return err
end

-- The own keys of a table are exactly the names in the list.
function sameNames(tbl, names, what)
  check(type(tbl) == 'table', what .. ' is a table')
  local expected, missing, extra = {}, {}, {}
  for _, name in ipairs(names) do
    expected[name] = true
    if type(rawget(tbl, name)) ~= 'function' then missing[#missing + 1] = name end
  end
  for key in pairs(tbl) do
    if not expected[key] then extra[#extra + 1] = tostring(key) end
  end
  table.sort(extra)
  if #missing > 0 or #extra > 0 then
    error(string.format('%s: missing {%s}, unexpected {%s}', what, table.concat(missing, ' '), table.concat(extra, ' ')), 2)
  end
end

function test(name, fn)
  local ok, err = xpcall(fn, debug.traceback)
  if ok then
    print('ok   ' .. name)
  else
    testing.failures = testing.failures + 1
    io.stderr:write('FAIL ' .. name .. ': ' .. tostring(err) .. '\n')
  end
end

-- Everything written to file descriptor 2 while fn runs.
local ffi = require('ffi')
ffi.cdef [[
int dup(int oldfd);
int dup2(int oldfd, int newfd);
int close(int fd);
int creat(const char* path, unsigned int mode);
]]

function captureStderr(fn)
  local path = 'captured-stderr.txt'
  io.stderr:flush()
  local fd = ffi.C.creat(path, 420)
  assert(fd >= 0, 'cannot create ' .. path)
  local saved = ffi.C.dup(2)
  ffi.C.dup2(fd, 2)
  ffi.C.close(fd)
  local ok, err = pcall(fn)
  io.stderr:flush()
  ffi.C.dup2(saved, 2)
  ffi.C.close(saved)
  local file = assert(io.open(path, 'rb'))
  local text = file:read('*a')
  file:close()
  os.remove(path)
  if not ok then error(err, 0) end
  return text
end

function lines(text)
  local result = {}
  for line in text:gmatch('[^\n]+') do result[#result + 1] = line end
  return result
end

-- Functions handed to native code are held weakly there; the suite keeps them alive.
function keep(fn)
  testing.kept[#testing.kept + 1] = fn
  return fn
end

-- Runs the frame steps one after another, each in a later dispatcher poll than the one before.
-- A step returns true to be run again in the next poll (for waiting on a condition).
function runSteps(steps, onDone)
  local index = 1
  local started = g_clock.millis()
  local step
  step = keep(function()
    local current = steps[index]
    if not current then
      onDone()
      return
    end
    local ok, again = xpcall(current.fn, debug.traceback)
    if not ok then
      testing.failures = testing.failures + 1
      io.stderr:write('FAIL ' .. current.name .. ': ' .. tostring(again) .. '\n')
      again = false
    elseif again and g_clock.millis() - started > 10000 then
      testing.failures = testing.failures + 1
      io.stderr:write('FAIL ' .. current.name .. ': condition not met in time\n')
      again = false
    end
    if not again then
      if ok then print('ok   ' .. current.name) end
      index = index + 1
      started = g_clock.millis()
    end
    g_dispatcher.scheduleEvent(step, 1)
  end)
  -- Scheduled events run before the plain ones in a poll: start after the first poll's plain events.
  g_dispatcher.addEvent(keep(function() g_dispatcher.scheduleEvent(step, 1) end))
end

-- The first line of each log message written since the mark, and how many there are in all.
function loggedSince(mark)
  local all = {}
  g_logger.setOnLog(keep(function(_, message) all[#all + 1] = message end))
  g_logger.fireOldMessages()
  g_logger.setOnLog(nil)
  local out = {}
  for i = mark + 1, #all do out[#out + 1] = all[i]:match('^[^\n]*') end
  return out, #all
end

-- A mark for loggedSince: the number of messages written so far.
function logMark()
  local _, count = loggedSince(0)
  return count
end

-- Ends the run: exit code 0 when every check held, a fatal log (exit code 255) otherwise.
function finish()
  if testing.failures > 0 then
    g_logger.fatal(testing.failures .. ' script checks failed')
  end
  g_app.exit()
end
