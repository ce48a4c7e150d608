-- The g_window and g_mouse tables as scripts see them, on the suite's own X server without a window manager.
dofile('testing.lua')

local bit = require('bit')

-- A PNG writer of stored deflate blocks, so that the suite makes its own cursor images.
local crcTable = {}
for i = 0, 255 do
  local c = i
  for _ = 1, 8 do
    if bit.band(c, 1) ~= 0 then c = bit.bxor(bit.rshift(c, 1), 0xEDB88320) else c = bit.rshift(c, 1) end
  end
  crcTable[i] = c
end
local function crc32(s)
  local c = 0xFFFFFFFF
  for i = 1, #s do c = bit.bxor(crcTable[bit.band(bit.bxor(c, s:byte(i)), 0xFF)], bit.rshift(c, 8)) end
  return bit.bnot(c)
end
local function be32(v)
  return string.char(bit.band(bit.rshift(v, 24), 255), bit.band(bit.rshift(v, 16), 255),
                     bit.band(bit.rshift(v, 8), 255), bit.band(v, 255))
end
local function chunk(kind, data) return be32(#data) .. kind .. data .. be32(crc32(kind .. data)) end
local function png(width, height, r, g, b, a)
  local row = '\0' .. string.rep(string.char(r, g, b, a), width)
  local raw = string.rep(row, height)
  local s1, s2 = 1, 0
  for i = 1, #raw do
    s1 = (s1 + raw:byte(i)) % 65521
    s2 = (s2 + s1) % 65521
  end
  assert(#raw < 65536)
  local n = #raw
  local stored = string.char(1, bit.band(n, 255), bit.rshift(n, 8), bit.band(bit.bnot(n), 255),
                             bit.band(bit.rshift(bit.bnot(n), 8), 255)) .. raw
  return '\137PNG\r\n\26\n' .. chunk('IHDR', be32(width) .. be32(height) .. '\8\6\0\0\0') ..
         chunk('IDAT', '\120\1' .. stored .. be32(s2 * 65536 + s1)) .. chunk('IEND', '')
end

local windowNames = { 'move', 'resize', 'show', 'hide', 'poll', 'maximize', 'restoreMouseCursor', 'showMouse',
                      'hideMouse', 'setTitle', 'setMouseCursor', 'setMinimumSize', 'setFullscreen',
                      'setVerticalSync', 'setIcon', 'setClipboardText', 'getDisplaySize', 'getClipboardText',
                      'getPlatformType', 'getDisplayWidth', 'getDisplayHeight', 'getUnmaximizedSize', 'getSize',
                      'getWidth', 'getHeight', 'getUnmaximizedPos', 'getPosition', 'getX', 'getY',
                      'getMousePosition', 'getKeyboardModifiers', 'isKeyPressed', 'isMouseButtonPressed',
                      'isVisible', 'isFullscreen', 'isMaximized', 'hasFocus' }

test('names of g_window and g_mouse', function()
  eq(#windowNames, 37, 'the window table has 37 functions')
  sameNames(g_window, windowNames, 'g_window')
  sameNames(g_mouse, { 'loadCursors', 'addCursor', 'pushCursor', 'popCursor', 'isCursorChanged', 'isPressed' },
            'g_mouse')
  check(getmetatable(g_window) == nil and getmetatable(g_mouse) == nil, 'plain tables')
end)

test('the window before the first frame', function()
  eq(g_window.getPlatformType(), 'X11-GLX', 'platform type')
  eq(g_window.isVisible(), false, 'hidden until the frame loop shows it')
  eq(g_window.getSize(), { width = 600, height = 480 }, 'initial size')
  eq({ g_window.getWidth(), g_window.getHeight() }, { 600, 480 }, 'width and height')
  eq(g_window.getDisplaySize(), { width = 1280, height = 1024 }, 'display size')
  eq({ g_window.getDisplayWidth(), g_window.getDisplayHeight() }, { 1280, 1024 }, 'display width and height')
  eq(g_window.getPosition(), { x = 340, y = 272 }, 'centred')
  eq({ g_window.getX(), g_window.getY() }, { 340, 272 }, 'x and y')
  eq({ g_window.isFullscreen(), g_window.isMaximized(), g_window.hasFocus() }, { false, false, false }, 'flags')
  eq(g_window.getKeyboardModifiers(), 0, 'no modifiers')
  eq(g_window.getMousePosition(), { x = 0, y = 0 }, 'no mouse move yet')
  eq({ g_window.isKeyPressed(65), g_window.isKeyPressed(65) }, { false, false }, 'a key never pressed, twice')
  for _, button in ipairs({ 0, 1, 2, 3, 4, 7, -1, 1000 }) do
    eq(g_window.isMouseButtonPressed(button), false, 'button ' .. button)
    eq(g_mouse.isPressed(button), g_window.isMouseButtonPressed(button), 'both tables agree on ' .. button)
  end
end)

test('clipboard copies answered by the window itself', function()
  g_window.setClipboardText('d\233j\224 vu')
  eq(g_window.getClipboardText(), 'd\233j\224 vu', 'Latin-1 text back')
end)

local workDir = g_resources.getWorkDir()
check(g_resources.setWriteDir(workDir), 'write directory')
check(g_resources.makeDir('/cursors'), 'cursor directory')
check(g_resources.writeFileContents('/cursors/white.png', png(32, 32, 255, 255, 255, 255)), 'white cursor')
check(g_resources.writeFileContents('/cursors/small.png', png(24, 24, 0, 0, 0, 255)), 'small cursor')
check(g_resources.writeFileContents('/icon.png', png(16, 16, 255, 0, 0, 255)), 'icon')

test('cursors from a descriptor', function()
  local descriptor = table.concat({
    'Cursors',
    '  pointer',
    '    image: white.png',
    '    hot-spot: 1 2',
    '  small',
    '    image: small',
    '    hot-spot: 0 0',
    '  missing',
    '    image: none.png',
    '    hot-spot: 0 0',
    '  hand',
    '    image: /cursors/white',
    '    hot-spot: 0 0',
    '  broken',
    '    image: white.png',
    '  after',
    '    image: white.png',
    '    hot-spot: 3 3',
  }, '\n') .. '\n'
  check(g_resources.writeFileContents('/cursors/set.qvml', descriptor), 'descriptor')
  local mark = logMark()
  g_mouse.loadCursors('/cursors/set')
  local log = loggedSince(mark)
  eq(#log, 6, 'six error lines: ' .. table.concat(log, ' | '))
  eq(log[1], 'ERROR: the cursor image must have 32x32 dimension', 'a small image')
  eq(log[2], 'ERROR: unable to load cursor small', 'and its name')
  check(log[3]:find("unable to load image '/cursors/none.png'", 1, true), 'the image loader names the file')
  eq(log[4], 'ERROR: unable to load cursor image file /cursors/none.png', 'a missing image')
  eq(log[5], 'ERROR: unable to load cursor missing', 'and its name')
  check(log[6]:find('unable to load cursors file: ', 1, true) and log[6]:find('hot-spot', 1, true),
        'an entry without a hot spot ends the loading: ' .. log[6])

  -- The entries before the broken one are usable, those after it are not.
  eq(g_mouse.isCursorChanged(), false, 'nothing pushed yet')
  eq(g_mouse.pushCursor('pointer'), true, 'pointer')
  eq(g_mouse.pushCursor('hand'), true, 'hand, by a path of its own')
  for _, name in ipairs({ 'small', 'missing', 'broken', 'after', 'nothing' }) do
    eq(g_mouse.pushCursor(name), false, name .. ' is no cursor')
  end
  eq(g_mouse.isCursorChanged(), true, 'pushed')
  g_mouse.popCursor('pointer')
  g_mouse.popCursor('')
  eq(g_mouse.isCursorChanged(), false, 'popped')
  g_mouse.popCursor('')
  eq(g_mouse.isCursorChanged(), false, 'popping an empty stack changes nothing')

  -- A missing or broken descriptor is logged, never raised.
  mark = logMark()
  g_mouse.loadCursors('/cursors/nothere')
  g_resources.writeFileContents('/cursors/bad.qvml', 'Pointers\n  a\n    image: white.png\n')
  g_mouse.loadCursors('/cursors/bad.qvml')
  log = loggedSince(mark)
  eq(#log, 2, 'two errors: ' .. table.concat(log, ' | '))
  check(log[1]:find('^ERROR: unable to load cursors file: .*nothere%.qvml'), log[1])
  check(log[2]:find('^ERROR: unable to load cursors file: .*Cursors'), log[2])

  mark = logMark()
  g_mouse.addCursor('direct', '/cursors/white.png', { x = 31, y = 31 })
  eq(#loggedSince(mark), 0, 'addCursor of a good image logs nothing')
  eq(g_mouse.pushCursor('direct'), true, 'direct')
  g_mouse.popCursor('direct')
end)

test('the icon from an image file', function()
  local mark = logMark()
  g_window.setIcon('/icon.png')
  eq(#loggedSince(mark), 0, 'a good icon logs nothing')
  g_window.setIcon('/no-icon')
  local log = loggedSince(mark)
  eq(#log, 2, 'two errors')
  eq(log[2], 'ERROR: unable to load icon file /no-icon', 'the icon error names the file as given')
end)

local state = {}
local steps = {
  { name = 'the frame loop shows the window', fn = function()
    if not g_window.isVisible() then return true end
    eq(g_window.getSize(), { width = 600, height = 480 }, 'size')
    eq(g_window.getPosition(), { x = 340, y = 272 }, 'position')
    g_window.resize({ width = 800, height = 600 })
    eq(g_window.getSize(), { width = 600, height = 480 }, 'the size changes when the server answers')
  end },
  { name = 'resize', fn = function()
    if g_window.getWidth() ~= 800 then return true end
    eq(g_window.getSize(), { width = 800, height = 600 }, 'size')
    eq(g_window.getPosition(), { x = 340, y = 272 }, 'the top-left corner stays')
    g_window.move({ x = 100, y = 50 })
  end },
  { name = 'move', fn = function()
    if g_window.getX() ~= 100 then return true end
    eq(g_window.getPosition(), { x = 100, y = 50 }, 'position')
    eq({ g_window.getX(), g_window.getY() }, { 100, 50 }, 'x and y')
    eq(g_window.getSize(), { width = 800, height = 600 }, 'a move keeps the size')
    eq(g_window.getUnmaximizedSize(), { width = 800, height = 600 }, 'unmaximized size follows')
    eq(g_window.getUnmaximizedPos(), { x = 100, y = 50 }, 'unmaximized position follows')
    g_window.resize({ width = 500, height = 400 })
    state.frames = 0
  end },
  { name = 'a resize below the minimum size is ignored', fn = function()
    state.frames = state.frames + 1
    if state.frames < 20 then return true end
    eq(g_window.getSize(), { width = 800, height = 600 }, 'unchanged')
    g_window.setMinimumSize({ width = 300, height = 200 })
    g_window.resize({ width = 500, height = 400 })
  end },
  { name = 'setMinimumSize lets a smaller resize through', fn = function()
    if g_window.getWidth() ~= 500 then return true end
    eq(g_window.getSize(), { width = 500, height = 400 }, 'size')
    g_window.maximize()
  end },
  { name = 'maximize without a window manager', fn = function()
    if not g_window.isMaximized() or g_window.getWidth() ~= 1280 then return true end
    eq(g_window.getSize(), { width = 1280, height = 1024 }, 'the whole display')
    eq(g_window.getUnmaximizedSize(), { width = 500, height = 400 }, 'the size from before')
    eq(g_window.getUnmaximizedPos(), { x = 100, y = 50 }, 'the position from before')
    g_window.setFullscreen(true)
    eq(g_window.isFullscreen(), true, 'full screen at once')
  end },
  { name = 'cursor and pointer calls', fn = function()
    g_window.hideMouse()
    g_window.setMouseCursor(0)
    g_window.setMouseCursor(99)
    g_window.restoreMouseCursor()
    g_window.showMouse()
    g_window.setVerticalSync(true)
    g_window.setTitle('Tavirn suite')
    eq(g_window.isVisible(), true, 'still visible')
  end },
}

g_app.onTerminate = function() end
g_dispatcher.scheduleEvent(keep(function() g_logger.fatal('window suite timed out') end), 60000)
runSteps(steps, finish)
