-- The UI manager's table as scripts see it.
dofile('testing.lua')

test('names of the table', function()
  sameNames(g_ui, {
    'clearStyles', 'importStyle', 'getStyle', 'getStyleClass', 'loadUI', 'displayUI', 'createWidget',
    'createWidgetFromQVML', 'getRootWidget', 'getDraggingWidget', 'getPressedWidget', 'setDebugBoxesDrawing',
    'isDrawingDebugBoxes', 'isMouseGrabbed', 'isKeyboardGrabbed',
  }, 'g_ui')
  check(getmetatable(g_ui) == nil, 'a plain table')
end)

test('the root and the receivers at start', function()
  local root = g_ui.getRootWidget()
  eq(root:getId(), 'root', 'root id')
  eq({ g_ui.isMouseGrabbed(), g_ui.isKeyboardGrabbed() }, { false, false }, 'nothing grabbed')
  check(g_ui.getDraggingWidget() == nil and g_ui.getPressedWidget() == nil, 'nothing dragged or pressed')
  local w = UIWidget.create()
  root:addChild(w)
  w:grabMouse()
  eq(g_ui.isMouseGrabbed(), true, 'a widget holds the mouse')
  w:destroy()
  eq(g_ui.isMouseGrabbed(), false, 'destroying it hands the mouse back to the root')
  g_ui.setDebugBoxesDrawing(true)
  eq(g_ui.isDrawingDebugBoxes(), true, 'debug boxes')
  g_ui.setDebugBoxesDrawing(false)
end)

finish()
