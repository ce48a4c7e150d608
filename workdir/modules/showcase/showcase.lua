-- The showcase: its font and cursor, its particle effects and styles, and the window built from its UI file.
Showcase = {}

local window

function Showcase.init()
  g_fonts.importFont('/showcase/fonts/tiny')
  g_fonts.setDefaultFont('tiny')
  -- The world's names and texts ask for their font by this name; the same glyphs serve.
  g_fonts.importFont('/showcase/fonts/names')
  g_mouse.loadCursors('/showcase/cursors/cursors')
  g_particles.importParticle('/showcase/sparkle')
  g_ui.importStyle('/showcase/styles')

  -- Room for the window and the world beside it, in the middle of the display.
  local size = { width = 1000, height = 560 }
  local display = g_window.getDisplaySize()
  g_window.resize(size)
  g_window.move({ x = math.max(0, math.floor((display.width - size.width) / 2)),
                  y = math.max(0, math.floor((display.height - size.height) / 2)) })
  -- The desktop fills the root, which needs anchors for that.
  local root = g_ui.getRootWidget()
  if not root:getLayout() then root:setLayout(UIAnchorLayout.create(root)) end
  window = g_ui.displayUI('/showcase/showcase')
  if not window then return end
  g_mouse.pushCursor('arrow')

  local sparks = window:recursiveGetChildById('sparks')
  local picture = window:recursiveGetChildById('picture')
  window:recursiveGetChildById('burstButton').onClick = function() sparks:addEffect('showcase-burst') end
  window:recursiveGetChildById('pictureButton').onClick = function() picture:setVisible(not picture:isVisible()) end
  window:recursiveGetChildById('closeButton').onClick = function() g_app.exit() end
  ShowcaseWorld.init(window:recursiveGetChildById('worldMap'))
end

function Showcase.terminate()
  ShowcaseWorld.terminate()
  if window then
    window:destroy()
    window = nil
  end
  g_mouse.popCursor('arrow')
end
