-- The layout classes as scripts see them: their tables, their bases and what their functions do.
dofile('testing.lua')

test('names and bases of the layout classes', function()
  sameNames(UILayout, { 'update', 'updateLater', 'applyStyle', 'addWidget', 'removeWidget', 'disableUpdates',
                        'enableUpdates', 'setParent', 'getParentWidget', 'isUpdateDisabled', 'isUpdating',
                        'isUIAnchorLayout', 'isUIBoxLayout', 'isUIHorizontalLayout', 'isUIVerticalLayout',
                        'isUIGridLayout' }, 'UILayout')
  sameNames(UIBoxLayout, { 'setSpacing', 'setFitChildren' }, 'UIBoxLayout')
  sameNames(UIVerticalLayout, { 'create', 'setAlignBottom', 'isAlignBottom' }, 'UIVerticalLayout')
  sameNames(UIHorizontalLayout, { 'create', 'setAlignRight' }, 'UIHorizontalLayout')
  sameNames(UIGridLayout, { 'create', 'setCellSize', 'setCellWidth', 'setCellHeight', 'setCellSpacing', 'setFlow',
                            'setNumColumns', 'setNumLines', 'getNumColumns', 'getNumLines', 'getCellSize',
                            'getCellSpacing', 'isUIGridLayout' }, 'UIGridLayout')
  sameNames(UIAnchorLayout, { 'create', 'removeAnchors', 'centerIn', 'fill' }, 'UIAnchorLayout')
  eq(UIBoxLayout.create, nil, 'no UIBoxLayout.create')
  eq(UILayout.create, nil, 'no UILayout.create')
  eq(UIVerticalLayout.setSpacing, UIBoxLayout.setSpacing, 'a column is a box layout')
  eq(UIAnchorLayout.update, UILayout.update, 'an anchor layout is a layout')
end)

test('each class answers its own tests', function()
  local cases = {
    { UIVerticalLayout, { false, true, false, true, false } },
    { UIHorizontalLayout, { false, true, true, false, false } },
    { UIGridLayout, { false, false, false, false, true } },
    { UIAnchorLayout, { true, false, false, false, false } },
  }
  for _, case in ipairs(cases) do
    local layout = case[1].create(nil)
    eq({ layout:isUIAnchorLayout(), layout:isUIBoxLayout(), layout:isUIHorizontalLayout(),
         layout:isUIVerticalLayout(), layout:isUIGridLayout() }, case[2], 'kind tests')
    eq(layout:getParentWidget(), nil, 'made without a parent')
  end
end)

test('update counts and parents', function()
  local parent = UIWidget.create()
  local layout = UIHorizontalLayout.create(parent)
  eq(layout:getParentWidget(), parent, 'the parent given to create')
  layout:disableUpdates()
  layout:disableUpdates()
  layout:enableUpdates()
  layout:enableUpdates()
  layout:enableUpdates()
  eq(layout:isUpdateDisabled(), false, 'the count stops at zero')
  layout:disableUpdates()
  eq(layout:isUpdateDisabled(), true, 'one disable is felt')
  layout:enableUpdates()
  eq(layout:isUpdating(), false, 'not placing now')
  layout:setParent(nil)
  eq(layout:getParentWidget(), nil, 'setParent with nil')
  parent:destroy()
end)

test('a row placed from a script, and the grid getters', function()
  local parent = UIWidget.create()
  parent:setRect({ x = 0, y = 0, width = 200, height = 30 })
  local layout = UIHorizontalLayout.create(parent)
  parent:setLayout(layout)
  local seen = 0
  parent.onLayoutUpdate = function(self)
    seen = seen + 1
    eq(layout:isUpdating(), true, 'updating inside the placement')
  end
  for width = 10, 30, 10 do
    local child = UIWidget.create()
    child:setRect({ x = 0, y = 0, width = width, height = 5 })
    parent:addChild(child)
  end
  layout:setSpacing(5)
  local lefts = {}
  for _, child in ipairs(parent:getChildren()) do table.insert(lefts, child:getRect().x) end
  eq(lefts, { 0, 15, 40 }, 'lefts with spacing 5')
  check(seen > 0, 'onLayoutUpdate fired')
  raises(function() layout:applyStyle({ spacing = '4px' }) end, 'failed to cast node value')
  parent:destroy()

  local grid = UIGridLayout.create(nil)
  eq(grid:getCellSize(), { width = 16, height = 16 }, 'default cell size')
  eq({ grid:getCellSpacing(), grid:getNumColumns(), grid:getNumLines() }, { 0, 1, 0 }, 'defaults')
  grid:setCellWidth(40)
  grid:setNumColumns(4)
  eq({ grid:getCellSize().width, grid:getNumColumns() }, { 40, 4 }, 'stored')
end)

finish()
