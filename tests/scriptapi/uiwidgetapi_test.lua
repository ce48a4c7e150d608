-- The UIWidget class as scripts see it: tree, lookups, geometry, states, focus, locking, layouts, anchors, styles.
dofile('testing.lua')

-- Runs fn and returns the first lines it logged.
local function logOf(fn)
  local mark = logMark()
  fn()
  return (loggedSince(mark))
end

-- Every test builds its widgets through make and destroys them all at its end.
local built = {}
local function make(id, parent)
  local w = UIWidget.create()
  if id then w:setId(id) end
  if parent then parent:addChild(w) end
  built[#built + 1] = w
  return w
end
local function wtest(name, fn)
  test(name, function()
    local ok, err = xpcall(fn, debug.traceback)
    for _, w in ipairs(built) do
      if not w:isDestroyed() then w:destroy() end
    end
    built = {}
    if not ok then error(err, 0) end
  end)
end

local function ids(list)
  local out = {}
  for i, w in ipairs(list) do out[i] = w:getId() end
  return table.concat(out, ',')
end

-- A parent with children named by the letters of names, in that order.
local function family(names)
  local p = make('p')
  local kids = {}
  for name in names:gmatch('%a') do kids[#kids + 1] = make(name, p) end
  return p, kids
end

-- Every function of the class, the tree's and geometry's as much as the drawing's and text's.
local boundNames = dofile('uiwidgetnames.lua')

wtest('the class functions', function()
  for _, name in ipairs(boundNames) do check(type(rawget(UIWidget, name)) == 'function', name) end
end)

wtest('create and the state of a new widget', function()
  local a = UIWidget.create('ignored', 7, {})
  local b = UIWidget.create()
  built = { a, b }
  local na, nb = tonumber(a:getId():match('^widget(%d+)$')), tonumber(b:getId():match('^widget(%d+)$'))
  check(na and nb, 'ids are widget and a number: ' .. a:getId() .. ' ' .. b:getId())
  eq(nb, na + 1, 'one process-wide counter')
  eq(getmetatable(a), getmetatable(b), 'one class')
  eq(UIWidget.getUseCount, LuaObject.getUseCount, 'UIWidget stands on LuaObject')

  eq(a:getParent(), nil, 'no parent')
  eq(a:getRootParent(), a, 'its own root')
  eq({ a:getChildCount(), a:hasChildren(), #a:getChildren() }, { 0, false, 0 }, 'no children')
  eq(a:getRect(), { x = 0, y = 0, width = 0, height = 0 }, 'the null rect')
  eq({ a:getX(), a:getY(), a:getWidth(), a:getHeight() }, { 0, 0, 0, 0 }, 'its parts')
  eq(a:getVirtualOffset(), { x = 0, y = 0 }, 'virtual offset')
  eq({ a:getOpacity(), a:getRotation() }, { 1, 0 }, 'opacity and rotation')
  eq({ a:getLastFocusReason(), a:getAutoFocusPolicy() }, { 2, 2 }, 'focus reason and policy')
  eq({ a:isVisible(), a:isEnabled(), a:isExplicitlyVisible(), a:isExplicitlyEnabled(), a:isFocusable() },
     { true, true, true, true, true }, 'visible, enabled, focusable')
  eq({ a:isPhantom(), a:isDraggable(), a:isFixedSize(), a:isClipping(), a:isDestroyed() },
     { false, false, false, false, false }, 'flags off')
  eq({ a:isActive(), a:isFocused(), a:isHidden(), a:isDisabled(), a:isFirst(), a:isLast() },
     { false, false, false, false, false, false }, 'no state bits')
end)

wtest('a member called on nil or with a bad argument is a script error', function()
  raises(function() UIWidget.getId(nil) end, 'the passed object is nil')
  raises(function() UIWidget.addChild(42, make()) end, "attempt to cast a 'number' lua value to")
  raises(function() make():setRect('not a rect at all') end, "attempt to cast a 'string' lua value to")
  raises(function() make():addChild({}) end, "attempt to cast a 'table' lua value to")
end)

wtest('insertChild places by one-based and negative index', function()
  local cases = {
    { 0, 'abcw' }, { -1, 'abwc' }, { 1, 'wabc' }, { 2, 'awbc' }, { 3, 'abwc' }, { 8, 'abcw' }, { -8, 'wabc' },
  }
  for _, case in ipairs(cases) do
    local p = family('abc')
    local w = make('w')
    p:insertChild(case[1], w)
    eq(ids(p:getChildren()):gsub(',', ''), case[2], 'insertChild(' .. case[1] .. ')')
    eq(w:getParent(), p, 'parent field set at ' .. case[1])
    for _, c in ipairs(p:getChildren()) do c:destroy() end
  end
end)

wtest('lookups by index, id, position in the list and neighbour', function()
  local p, k = family('abc')
  local stranger = make('x')
  local cases = { { 1, 'a' }, { 3, 'c' }, { 4, nil }, { 0, nil }, { -1, 'c' }, { -3, 'a' }, { -4, nil } }
  for _, case in ipairs(cases) do
    local got = p:getChildByIndex(case[1])
    eq(got and got:getId(), case[2], 'getChildByIndex(' .. case[1] .. ')')
  end
  eq({ p:getChildIndex(k[1]), p:getChildIndex(k[3]), p:getChildIndex(stranger), p:getChildIndex(nil) },
     { 1, 3, -1, -1 }, 'getChildIndex')
  eq({ p:hasChild(k[2]), p:hasChild(stranger), p:hasChild(p) }, { true, false, false }, 'hasChild')
  eq({ p:getFirstChild(), p:getLastChild() }, { k[1], k[3] }, 'first and last')
  eq({ p:getChildAfter(k[1]), p:getChildAfter(k[3]), p:getChildAfter(stranger) }, { k[2] }, 'getChildAfter')
  eq({ p:getChildBefore(k[3]), p:getChildBefore(k[1]) }, { k[2] }, 'getChildBefore')

  -- Ids: a grandchild, a second child with a taken id, and the backwards search through ancestors.
  local g = make('g', k[2])
  local twin = make('b', p)
  eq(p:getChildById('b'), k[2], 'the first child in list order with the id')
  eq(p:getChildById('g'), nil, 'getChildById does not descend')
  eq(p:recursiveGetChildById('g'), g, 'recursiveGetChildById descends')
  eq(p:getChildById('B'), nil, 'ids match exactly')
  eq(g:backwardsGetWidgetById('c'), k[3], 'a sibling of the parent')
  eq(g:backwardsGetWidgetById('g'), g, 'itself, among its parent\'s children')
  eq(g:backwardsGetWidgetById('p'), nil, 'the root is not among any children')
  eq(ids(p:recursiveGetChildren()), 'a,g,b,c,b', 'descendants, each after its own')
  check(twin:getParent() == p, 'twin placed')
  eq(g:getRootParent(), p, 'the topmost ancestor')
end)

wtest('moving children: index errors, raise, lower and the position states', function()
  local p, k = family('abc')
  local function order() return ids(p:getChildren()) end
  local log = logOf(function()
    p:moveChildToIndex(k[1], 0)
    p:moveChildToIndex(k[1], 4)
    p:moveChildToIndex(make('x'), 2)
  end)
  eq(#log, 3, 'three errors: ' .. table.concat(log, ' | '))
  eq(log[1], 'ERROR: moving a to index 0 on p', 'index 0')
  eq(log[2], 'ERROR: moving a to index 4 on p', 'index past the end')
  eq(log[3], 'ERROR: cannot find child', 'not a child')
  eq(order(), 'a,b,c', 'nothing moved')

  p:moveChildToIndex(k[1], 3)
  eq(order(), 'b,c,a', 'index = count moves to the end')
  p:moveChildToIndex(k[1], 1)
  eq(order(), 'a,b,c', 'index 1 moves to the front')
  p:raiseChild(k[1])
  eq(order(), 'b,c,a', 'raised: drawn last')
  k[3]:lower()
  eq(order(), 'c,b,a', 'lowered itself')
  eq(logOf(function() p:raiseChild(make('y')) end), { 'ERROR: cannot find child' }, 'raising a stranger')

  local states = {}
  for _, c in ipairs(p:getChildren()) do
    states[#states + 1] = { c:isFirst(), c:isMiddle(), c:isLast(), c:isAlternate() }
  end
  eq(states, { { true, false, false, true }, { false, true, false, false }, { false, false, true, true } },
     'first, middle, last and alternate follow the list')
  local only = make('only', make('solo'))
  eq({ only:isFirst(), only:isMiddle(), only:isLast() }, { true, false, true }, 'an only child')
end)

wtest('refused adoptions log and leave both sides consistent', function()
  local p, k = family('ab')
  local dead = make('dead')
  dead:destroy()
  local log = logOf(function()
    p:addChild(nil)
    p:addChild(k[1])
    p:addChild(dead)
    p:insertChild(1, nil)
    p:insertChild(1, k[2])
    p:removeChild(make('x'))
  end)
  eq(#log, 6, 'six lines: ' .. table.concat(log, ' | '))
  eq(log[1], 'WARNING: attempt to add a null child into a UIWidget', 'null child')
  eq(log[2], 'WARNING: attempt to add a child again into a UIWidget', 'child again')
  eq(log[3], 'WARNING: attemp to add a destroyed child into a UIWidget', 'destroyed child')
  eq(log[4], 'WARNING: attempt to insert a null child into a UIWidget', 'null insert')
  eq(log[5], 'WARNING: attempt to insert a child again into a UIWidget', 'insert again')
  eq(log[6], 'ERROR: attempt to remove an unknown child from a UIWidget', 'unknown child')
  eq(ids(p:getChildren()), 'a,b', 'the list is as it was')
  eq(dead:getParent(), nil, 'the destroyed widget has no parent')
  local x = make('x')
  eq(logOf(function() p:insertChild(1, dead) dead:addChild(x) dead:insertChild(1, x) end),
     { 'WARNING: attempt to insert a destroyed child into a UIWidget',
       'WARNING: attempt to add a child into a destroyed UIWidget',
       'WARNING: attempt to insert a child into a destroyed UIWidget' }, 'a destroyed widget neither goes in nor takes')
  eq({ p:getChildCount(), dead:getChildCount(), x:getParent() }, { 2, 0, nil }, 'nothing moved')

  -- A parent link that no list holds would make getRootParent run for ever.
  local cases = {
    { 'itself', function() return p, p end },
    { 'its child', function() return p, k[1] end },
    { 'its grandchild', function() return p, make('g', k[2]) end },
    { 'a destroyed widget', function() return k[1], dead end },
  }
  for _, case in ipairs(cases) do
    local w, target = case[2]()
    local before, parentBefore = ids(target:getChildren()), w:getParent()
    local lines = logOf(function() w:setParent(target) end)
    eq(#lines, 1, 'one warning for setParent onto ' .. case[1])
    eq(w:getParent(), parentBefore, case[1] .. ': the parent field unchanged')
    eq(ids(target:getChildren()), before, case[1] .. ': the target list unchanged')
    check(not target:hasChild(w) or target == parentBefore, case[1] .. ': not in the target list')
    check(w:getRootParent() ~= nil, case[1] .. ': the root is found')
    if parentBefore then check(parentBefore:hasChild(w), case[1] .. ': still in the old parent\'s list') end
  end
  eq(p:getRootParent(), p, 'p is still a root')
  local loop = logOf(function() k[1]:addChild(p) end)
  eq(#loop, 1, 'addChild of an ancestor is refused too')
  eq(p:getParent(), nil, 'and the ancestor stays where it was')
end)

wtest('setParent and addChild move a child between parents', function()
  local a, b = make('a'), make('b')
  local c = make('c', a)
  b:addChild(c)
  eq({ a:getChildCount(), b:getChildCount(), c:getParent() }, { 0, 1, b }, 'moved by addChild')
  c:setParent(a)
  eq({ a:getChildCount(), b:getChildCount(), c:getParent() }, { 1, 0, a }, 'moved by setParent')
  c:setParent(nil)
  eq({ a:getChildCount(), c:getParent() }, { 0, nil }, 'detached by setParent(nil)')
  c:setParent(a)
  a:removeChild(c)
  eq({ a:hasChild(c), c:getParent() }, { false, nil }, 'removeChild clears both sides')
end)

wtest('destroy, destroyChildren and the onDestroy fields', function()
  local p, k = family('abc')
  local g = make('g', k[1])
  local order = {}
  for _, w in ipairs({ p, k[1], k[2], k[3], g }) do
    w.onDestroy = function(self) order[#order + 1] = self:getId() end
  end
  p:destroyChildren()
  eq({ p:getChildCount(), p:isDestroyed() }, { 0, false }, 'children gone, parent alive')
  eq(table.concat(order, ','), 'g,a,b,c', 'each destroyed once, grandchildren before their parent')
  for _, w in ipairs({ k[1], k[2], k[3], g }) do
    eq({ w:isDestroyed(), w:getParent(), w:isExplicitlyEnabled(), w:isExplicitlyVisible() },
       { true, nil, false, false }, w:getId() .. ' destroyed')
    eq(w.onDestroy, nil, w:getId() .. '\'s fields released')
  end
  eq(logOf(function() k[1]:destroy() end), { "WARNING: attempt to destroy widget 'a' two times" },
     'a second destroy')
  check(k[1]:isDestroyed(), 'still destroyed')
  -- Accessors of a destroyed widget still read and write its fields.
  k[1]:setOpacity(0.5)
  eq(k[1]:getOpacity(), 0.5, 'a field of a destroyed widget')
  k[1]:lower()
  p:destroy()
  eq(order[#order], 'p', 'the parent last')
end)

wtest('geometry setters move and size the rect', function()
  local w = make('w')
  eq(w:setRect({ x = 10, y = 20, width = 30, height = 40 }), true, 'a new rect')
  eq(w:setRect({ x = 10, y = 20, width = 30, height = 40 }), false, 'the same rect again')
  w:setX(15)
  eq(w:getRect(), { x = 15, y = 20, width = 30, height = 40 }, 'setX keeps the width')
  w:setY(5)
  eq(w:getRect(), { x = 15, y = 5, width = 30, height = 40 }, 'setY keeps the height')
  eq({ w:getX(), w:getY(), w:getPosition(), w:getSize() },
     { 15, 5, { x = 15, y = 5 }, { width = 30, height = 40 } }, 'the parts')
  w:setWidth(0)
  eq({ w:getWidth(), w:getRect().width }, { 0, 0 }, 'setWidth(0) makes the rect invalid')

  local function rectAfter(fn)
    local v = make()
    v:setRect({ x = 1, y = 2, width = 3, height = 4 })
    fn(v)
    return v:getRect()
  end
  local sized = {
    rectAfter(function(v) v:resize(50, 60) end),
    rectAfter(function(v) v:setSize({ width = 50, height = 60 }) end),
    rectAfter(function(v) v:setWidth(50) v:setHeight(60) end),
  }
  for i = 1, 3 do eq(sized[i], { x = 1, y = 2, width = 50, height = 60 }, 'size form ' .. i) end
  local moved = {
    rectAfter(function(v) v:move(-7, 8) end),
    rectAfter(function(v) v:setPosition({ x = -7, y = 8 }) end),
  }
  for i = 1, 2 do eq(moved[i], { x = -7, y = 8, width = 3, height = 4 }, 'move form ' .. i) end

  local r = make('r')
  r:setRect({ x = 0, y = 0, width = 10, height = 10 })
  local cases = { { { x = 0, y = 0 }, true }, { { x = 9, y = 9 }, true }, { { x = 10, y = 5 }, false },
                  { { x = -1, y = 0 }, false } }
  for _, case in ipairs(cases) do
    eq({ r:containsPoint(case[1]), r:containsMarginPoint(case[1]), r:containsPaddingPoint(case[1]) },
       { case[2], case[2], case[2] }, 'contains ' .. testing.describe(case[1]))
  end
  eq({ r:getMarginRect(), r:getPaddingRect() }, { r:getRect(), r:getRect() }, 'no margins or paddings')
  eq(r:getChildrenRect(), r:getRect(), 'without children: the padding rect')
  local small = make('small', r)
  small:setRect({ x = 0, y = 0, width = 2, height = 3 })
  eq(r:getChildrenRect(), r:getRect(), 'one small child in the corner, stretched to the padding rect')
end)

wtest('bindRectToParent keeps a child inside the parent', function()
  local p = make('p')
  p:setRect({ x = 100, y = 100, width = 50, height = 50 })
  local cases = {
    { { x = 140, y = 90, width = 20, height = 20 }, { x = 130, y = 100, width = 20, height = 20 } },
    { { x = 90, y = 140, width = 20, height = 20 }, { x = 100, y = 130, width = 20, height = 20 } },
    { { x = 80, y = 80, width = 80, height = 10 }, { x = 100, y = 100, width = 80, height = 10 } },
    { { x = 110, y = 110, width = 5, height = 5 }, { x = 110, y = 110, width = 5, height = 5 } },
  }
  for i, case in ipairs(cases) do
    local c = make('c' .. i, p)
    c:setRect(case[1])
    c:bindRectToParent()
    eq(c:getRect(), case[2], 'case ' .. i)
  end
  local free = make('free')
  free:setRect({ x = -5, y = -5, width = 5, height = 5 })
  free:bindRectToParent()
  eq(free:getRect(), { x = -5, y = -5, width = 5, height = 5 }, 'without a parent nothing moves')
end)

wtest('opacity, rotation and the simple flags', function()
  local w = make('w')
  local cases = { { 0.25, 0.25 }, { 2, 1 }, { -0.5, 0 }, { 0 / 0, 0 }, { 1, 1 } }
  for _, case in ipairs(cases) do
    w:setOpacity(case[1])
    eq(w:getOpacity(), case[2], 'setOpacity(' .. tostring(case[1]) .. ')')
  end
  w:rotate(30)
  eq(w:getRotation(), 30, 'rotate')
  w:setRotation(-45.5)
  eq(w:getRotation(), -45.5, 'setRotation')

  local flags = { { 'setPhantom', 'isPhantom' }, { 'setDraggable', 'isDraggable' },
                  { 'setFixedSize', 'isFixedSize' }, { 'setClipping', 'isClipping' },
                  { 'setFocusable', 'isFocusable' } }
  for _, f in ipairs(flags) do
    local before = w[f[2]](w)
    w[f[1]](w, not before)
    eq(w[f[2]](w), not before, f[1])
    w[f[1]](w, before)
    eq(w[f[2]](w), before, f[1] .. ' back')
  end
  w:setVirtualOffset({ x = 3, y = -4 })
  eq(w:getVirtualOffset(), { x = 3, y = -4 }, 'virtual offset')
  w:setAutoFocusPolicy(0)
  w:setLastFocusReason(7)
  eq({ w:getAutoFocusPolicy(), w:getLastFocusReason() }, { 0, 7 }, 'policy and reason stored')

  local changes = {}
  w.onIdChange = function(self, id) changes[#changes + 1] = id end
  w:setId('v')
  w:setId('v')
  eq({ w:getId(), changes }, { 'v', { 'v' } }, 'onIdChange once, for a real change')
end)

wtest('effective and explicit visibility and enabling', function()
  local p = make('p')
  local c = make('c', p)
  local g = make('g', c)
  local fired = {}
  for _, w in ipairs({ p, c, g }) do
    w.onVisibilityChange = function(self, visible) fired[#fired + 1] = self:getId() .. '=' .. tostring(visible) end
  end
  p:hide()
  eq(table.concat(fired, ','), 'g=false,c=false,p=false', 'children before parents')
  eq({ c:isVisible(), c:isHidden(), c:isExplicitlyVisible() }, { false, true, true }, 'hidden through the parent')
  p:show()
  eq({ c:isVisible(), p:isExplicitlyVisible() }, { true, true }, 'shown again')
  c:setVisible(false)
  fired = {}
  p:hide()
  p:show()
  eq(table.concat(fired, ','), 'p=false,p=true', 'an explicitly hidden child does not change')
  c:setVisible(true)

  p:disable()
  eq({ g:isEnabled(), g:isDisabled(), g:isExplicitlyEnabled() }, { false, true, true }, 'disabled through p')
  c:setEnabled(false)
  p:enable()
  eq({ p:isEnabled(), c:isEnabled(), g:isEnabled() }, { true, false, false }, 'c keeps its own flag')
  c:enable()
  eq(g:isEnabled(), true, 'and lets go of g')

  local checks = {}
  p.onCheckChange = function(self, checked) checks[#checks + 1] = checked end
  p:setChecked(true)
  p:setChecked(true)
  p:setChecked(false)
  eq(checks, { true, false }, 'onCheckChange on changes only')
  p:setOn(true)
  eq({ p:isOn(), p:isChecked() }, { true, false }, 'on and checked apart')
  p:setOn(false)
  eq(p:isOn(), false, 'off')
end)

wtest('focus: children, reasons and the events', function()
  local p, k = family('abc')
  local stranger = make('x')
  local events = {}
  for _, w in ipairs(k) do
    w.onFocusChange = function(self, focused, reason)
      events[#events + 1] = self:getId() .. ':' .. tostring(focused) .. ':' .. reason
    end
  end
  p.onChildFocusChange = function(self, new, old, reason)
    events[#events + 1] = 'p:' .. (new and new:getId() or 'nil') .. '<' .. (old and old:getId() or 'nil') .. ':' .. reason
  end
  p:focusChild(k[1], 5)
  p:focusChild(k[2], 9)
  eq(events, { 'a:true:5', 'p:a<nil:5', 'b:true:9', 'a:false:9', 'p:b<a:9' }, 'the events in order')
  eq({ p:getFocusedChild(), k[2]:isFocused(), k[1]:isFocused() }, { k[2], true, false }, 'b has the focus')
  eq({ k[2]:getLastFocusReason(), k[1]:getLastFocusReason() }, { 9, 9 }, 'both carry the reason')

  events = {}
  eq(logOf(function() p:focusChild(stranger, 1) end), { 'ERROR: attempt to focus an unknown child in a UIWidget' },
     'a stranger')
  p:focusChild(k[2], 1)
  eq(#events, 0, 'no events for the stranger or for the child that has the focus')
  k[3]:focus()
  eq({ p:getFocusedChild(), k[3]:getLastFocusReason() }, { k[3], 2 }, 'focus() uses reason 2')
  p:focusChild(nil, 3)
  eq({ p:getFocusedChild(), k[3]:isFocused() }, { nil, false }, 'nil clears the focus')

  -- The active bit needs the whole chain focused and enabled.
  local root = make('root')
  root:addChild(p)
  p:focus()
  k[1]:focus()
  eq({ k[1]:isActive(), p:isActive() }, { true, true }, 'a focused chain is active')
  p:disable()
  eq(k[1]:isActive(), false, 'a disabled ancestor ends it')
  p:enable()
end)

wtest('focus rotation', function()
  local p, k = family('abcd')
  k[2]:setFocusable(false)
  k[3]:hide()
  -- start focus, operation, rotate flag, the child focused after
  local cases = {
    { nil, 'focusNextChild', true, 'a', 'next with no focus: the first' },
    { k[4], 'focusNextChild', true, 'a', 'next wraps past the end' },
    { k[4], 'focusNextChild', false, 'd', 'next without rotation stops' },
    { k[4], 'focusNextChild', nil, 'd', 'a missing flag is false' },
    { k[1], 'focusNextChild', false, 'd', 'the unfocusable and the hidden are skipped' },
    { nil, 'focusPreviousChild', false, 'd', 'previous with no focus: the last' },
    { k[1], 'focusPreviousChild', true, 'd', 'previous wraps' },
    { k[1], 'focusPreviousChild', false, 'a', 'previous without rotation stops' },
  }
  for _, case in ipairs(cases) do
    p:focusChild(case[1], 0)
    p[case[2]](p, 4, case[3])
    local focused = p:getFocusedChild()
    eq(focused and focused:getId(), case[4], case[5])
    if focused ~= case[1] then eq(focused:getLastFocusReason(), 4, case[5] .. ': the reason given') end
  end
  k[1]:disable()
  k[4]:disable()
  p:focusChild(nil, 0)
  p:focusNextChild(4, true)
  eq(p:getFocusedChild(), nil, 'nothing qualifies: the focus stays')
end)

wtest('locking children', function()
  local p, k = family('abc')
  local function enabled()
    return { k[1]:isExplicitlyEnabled(), k[2]:isExplicitlyEnabled(), k[3]:isExplicitlyEnabled() }
  end
  k[2]:lock()
  eq(enabled(), { false, true, false }, 'locking b disables its siblings')
  eq({ p:getFocusedChild(), p:isChildLocked(k[2]), p:isChildLocked(k[1]) }, { k[2], true, false }, 'and focuses b')
  p:lockChild(k[3])
  eq(enabled(), { false, false, true }, 'locking c disables b')
  p:unlockChild(k[3])
  eq(enabled(), { false, true, false }, 'unlocking c enables b only')
  eq(p:getFocusedChild(), k[2], 'and focuses it')
  k[2]:unlock()
  eq(enabled(), { true, true, true }, 'the last unlock enables all')

  -- A child disabled before the lock gets its own flag back.
  k[1]:disable()
  p:lockChild(k[3])
  p:unlockChild(k[3])
  eq(enabled(), { false, true, true }, 'a keeps the flag it had')
  k[1]:enable()

  local stranger = make('x')
  eq(logOf(function() p:lockChild(stranger) p:unlockChild(stranger) end),
     { 'ERROR: cannot find child', 'ERROR: cannot find child' }, 'strangers')
  eq(logOf(function() p:lockChild(nil) stranger:lock() stranger:unlock() p:unlockChild(k[1]) end), {},
     'nil, no parent and a child that is not locked: nothing')
  eq(enabled(), { true, true, true }, 'nothing changed')
end)

wtest('locking: each child keeps a flag of its own', function()
  local p, k = family('abc')
  local function enabled()
    local out = {}
    for _, c in ipairs(p:getChildren()) do out[#out + 1] = c:getId() .. '=' .. tostring(c:isExplicitlyEnabled()) end
    return table.concat(out, ' ')
  end
  p:lockChild(k[2])
  k[1]:setEnabled(false)
  eq(enabled(), 'a=false b=true c=false', 'a setEnabled during the lock changes nothing yet')
  local d = make('d', p)
  eq(enabled(), 'a=false b=true c=false d=true', 'a child added during the lock is left as it is')
  p:removeChild(k[3])
  eq(k[3]:isExplicitlyEnabled(), true, 'a removed child gets its own flag back')
  p:unlockChild(k[2])
  eq(enabled(), 'a=false b=true d=true', 'after the lock: what each child asked for')
  k[1]:enable()

  -- Locking a locked child again brings it to the front of the locks.
  p:addChild(k[3])
  p:lockChild(k[2])
  p:lockChild(k[3])
  p:lockChild(k[2])
  eq(enabled(), 'a=false b=true d=false c=false', 'b locked last')
  p:unlockChild(k[2])
  eq(enabled(), 'a=false b=false d=false c=true', 'c is the lock again')
  eq(p:getFocusedChild(), k[3], 'and has the focus')
  p:unlockChild(k[3])
  eq(enabled(), 'a=true b=true d=true c=true', 'no locks left')
end)

wtest('the focus moves away from a child that cannot keep it', function()
  -- what happens to the focused child c, the auto-focus policy, the child focused after
  local cases = {
    { 'hidden', function(p, c) c:hide() end, 2, 'b' },
    { 'made unfocusable', function(p, c) c:setFocusable(false) end, 2, 'b' },
    { 'removed', function(p, c) p:removeChild(c) end, 2, 'b' },
    { 'removed, policy none', function(p, c) p:removeChild(c) end, 0, nil },
    { 'disabled', function(p, c) c:disable() end, 2, 'c' },
  }
  for _, case in ipairs(cases) do
    local p, k = family('abc')
    p:setAutoFocusPolicy(case[3])
    p:focusChild(k[3], 7)
    case[2](p, k[3])
    local focused = p:getFocusedChild()
    eq(focused and focused:getId(), case[4], case[1])
    if focused and focused ~= k[3] then eq(focused:getLastFocusReason(), 2, case[1] .. ': reason 2') end
    for _, c in ipairs(k) do c:destroy() end
  end
end)

local AnchorTop, AnchorBottom, AnchorLeft, AnchorRight = 1, 2, 3, 4

wtest('layouts: the anchor layout a first child brings, and setLayout refusals', function()
  local p = make('p')
  eq(p:getLayout(), nil, 'a new widget has no layout')
  local c = make('c', p)
  local layout = p:getLayout()
  check(layout ~= nil, 'the first child brings a layout')
  eq(layout:getClassName(), 'UIAnchorLayout', 'an anchor layout')
  eq(c:getAnchoredLayout(), layout, 'the child sees its parent\'s anchor layout')
  eq({ p:getAnchoredLayout(), c:getLayout() }, {}, 'neither the parent nor the childless child has one')
  raises(function() c:setLayout(nil) end, 'attempt to set a nil layout to a widget')
  local q = make('q')
  local log = logOf(function() q:setLayout(layout) end)
  eq(log, { "WARNING: attempt to set a layout that widget 'p' still uses" }, 'a layout in use')
  eq(q:getLayout(), nil, 'and q has none')
  p:setLayout(layout)
  eq(p:getLayout(), layout, 'setting the layout it has keeps it')
end)

wtest('anchors place a child in its parent', function()
  local p = make('p')
  p:setRect({ x = 10, y = 20, width = 100, height = 50 })
  local c = make('c', p)
  c:fill('parent')
  eq(c:getRect(), p:getRect(), 'fill')
  c:breakAnchors()
  c:resize(10, 10)
  c:centerIn('parent')
  eq(c:getRect(), { x = 55, y = 40, width = 10, height = 10 }, 'centerIn')
  c:breakAnchors()
  c:addAnchor(AnchorTop, 'parent', AnchorBottom)
  c:addAnchor(AnchorLeft, 'parent', AnchorLeft)
  eq({ c:getX(), c:getY() }, { 10, 69 }, 'top to the parent\'s bottom (its last row), left to its left')
  c:removeAnchor(AnchorTop)
  p:updateLayout()
  c:setY(0)
  p:updateLayout()
  eq({ c:getX(), c:getY() }, { 10, 0 }, 'the removed edge is free, the left still held')
  local free = make('free')
  local log = logOf(function() free:addAnchor(AnchorTop, 'parent', AnchorTop) free:fill('parent') end)
  eq(#log, 2, 'two errors without an anchor layout')
  eq(log[1], "ERROR: cannot add anchors to widget 'free': the parent doesn't use anchors layout", 'the text')
  c:updateParentLayout()
  c:destroy()
  eq(logOf(function() c:fill('parent') c:updateLayout() c:updateParentLayout() end), {}, 'a destroyed widget: nothing')
end)

wtest('styles from a node: "!" values, the style name and the node handed to scripts', function()
  local w = make('w')
  local applied = {}
  w.onStyleApply = function(self, name, node) applied[#applied + 1] = { name, node } end
  w:setStyleFromNode({ id = 'styled' })
  eq({ w:getId(), w:getStyleName(), w:getStyle() }, { 'styled', '', { id = 'styled' } },
     'a node from a table has an empty tag')
  eq(applied, { { '', { id = 'styled' } } }, 'onStyleApply with the name and the node')
  w:setStyleFromNode({ ['!id'] = "'x' .. 1 + 1" })
  eq(w:getId(), 'x2', 'a "!" value is evaluated')
  w:mergeStyle({ id = 'merged' })
  eq({ w:getId(), w:getStyle() }, { 'merged', { ['id'] = 'merged' } }, 'merged into the style')
  eq(logOf(function() w:setStyle('NoSuchStyle') end),
     { "ERROR: unable to retrieve style 'NoSuchStyle': not a defined style" }, 'an unknown style name')
  eq(w:getId(), 'merged', 'and nothing applied')
  applied = {}
  w:applyStyle({})
  eq(#applied, 0, 'an empty node applies nothing')
end)

wtest('a style by name and its state blocks', function()
  check(g_resources.setWriteDir(g_resources.getWorkDir()), 'write directory')
  check(g_resources.writeFileContents('/widgetstyles.qvui', table.concat({
    'Lamp < UIWidget',
    '  id: lamp',
    '  $on:',
    '    id: lit',
    '  $on checked:',
    '    id: both',
    '  $!on:',
    '    id: dark',
  }, '\n') .. '\n'), 'style file')
  check(g_ui.importStyle('/widgetstyles'), 'imported')
  local w = make()
  w:setStyle('Lamp')
  eq({ w:getStyleName(), w:getId() }, { 'Lamp', 'dark' }, 'the base, then the block for !on')
  local cases = { { 'setOn', true, 'lit' }, { 'setChecked', true, 'both' }, { 'setOn', false, 'dark' },
                  { 'setChecked', false, 'dark' }, { 'setOn', true, 'lit' } }
  for _, case in ipairs(cases) do
    w[case[1]](w, case[2])
    eq(w:getId(), case[3], case[1] .. '(' .. tostring(case[2]) .. ')')
  end
  g_ui.clearStyles()
end)

wtest('the first style gives the focus as the parent\'s policy says', function()
  -- the parent's policy, whether a sibling has the focus already, whether the styled child takes it
  local cases = { { 2, false, true }, { 2, true, true }, { 1, false, true }, { 1, true, false }, { 0, false, false } }
  for _, case in ipairs(cases) do
    local p, k = family('ab')
    p:setAutoFocusPolicy(case[1])
    if case[2] then p:focusChild(k[1], 0) end
    k[2]:setStyleFromNode({ id = 'b' })
    eq(p:getFocusedChild() == k[2], case[3], 'policy ' .. case[1] .. (case[2] and ', focus taken' or ''))
    p:focusChild(nil, 0)
    k[2]:setStyleFromNode({ id = 'b' })
    eq(p:getFocusedChild(), nil, 'only the first style gives it')
    for _, c in ipairs(k) do c:destroy() end
  end
end)

wtest('auto-repeat delay and the last click position', function()
  local w = make('w')
  eq({ w:getAutoRepeatDelay(), w:getLastClickPosition() }, { 500, { x = 0, y = 0 } }, 'the defaults')
  w:setAutoRepeatDelay(120)
  eq(w:getAutoRepeatDelay(), 120, 'stored')
end)

wtest('position queries', function()
  local p = make('p')
  p:setRect({ x = 0, y = 0, width = 100, height = 100 })
  local low = make('low', p)
  low:setRect({ x = 10, y = 10, width = 50, height = 50 })
  local inner = make('inner', low)
  inner:setRect({ x = 20, y = 20, width = 10, height = 10 })
  local ghost = make('ghost', p)
  ghost:setRect({ x = 0, y = 0, width = 40, height = 40 })
  ghost:setPhantom(true)
  local at = { x = 25, y = 25 }
  eq(p:getChildByPos(at), ghost, 'getChildByPos takes the phantom on top')
  eq(p:recursiveGetChildByPos(at, true), ghost, 'wanting phantoms')
  eq(p:recursiveGetChildByPos(at, false), inner, 'skipping phantoms, the deepest below')
  eq(p:recursiveGetChildByPos(at), inner, 'a missing flag skips phantoms')
  eq(ids(p:recursiveGetChildrenByPos(at)), 'ghost,inner,low', 'topmost and deepest first')
  eq(ids(p:recursiveGetChildrenByMarginPos({ x = 55, y = 55 })), 'low', 'by margin rect')
  eq({ p:getChildByPos({ x = 200, y = 5 }), #p:recursiveGetChildrenByPos({ x = 200, y = 5 }) }, { nil, 0 },
     'outside the padding rect')
  ghost:hide()
  eq(p:getChildByPos(at), low, 'a hidden child is passed over')
end)

-- Geometry events come one dispatcher cycle later, carrying the rect from before the first change.
local geometry = {}
local stepCases = {}
runSteps({
  { name = 'geometry changes within one cycle', fn = function()
    local a, b = UIWidget.create(), UIWidget.create()
    stepCases = { a = a, b = b }
    for _, w in ipairs({ a, b }) do
      w.onGeometryChange = function(self, old, new) geometry[#geometry + 1] = { self, old, new } end
    end
    a:setRect({ x = 1, y = 1, width = 1, height = 1 })
    a:setRect({ x = 2, y = 2, width = 2, height = 2 })
    b:setRect({ x = 5, y = 5, width = 5, height = 5 })
    b:setRect({ x = 0, y = 0, width = 0, height = 0 })
    eq(#geometry, 0, 'nothing yet')
  end },
  { name = 'one event per widget and cycle', fn = function()
    eq(#geometry, 1, 'one event; none for the undone change')
    eq(geometry[1], { stepCases.a, { x = 0, y = 0, width = 0, height = 0 }, { x = 2, y = 2, width = 2, height = 2 } },
       'from the first old rect to the last')
    stepCases.a:destroy()
    stepCases.b:destroy()
    stepCases = {}
    geometry = {}
  end },
}, finish)
