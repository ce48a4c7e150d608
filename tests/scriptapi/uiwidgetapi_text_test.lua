-- The text functions of UIWidget as scripts see them, and the class's whole table: setting, firing, layout, the font.
dofile('testing.lua')

test('UIWidget names exactly its functions', function()
  local names = dofile('uiwidgetnames.lua')
  eq(#names, 270, 'the whole list')
  sameNames(UIWidget, names, 'UIWidget')
end)

test('setting the text fires once per change', function()
  local w = UIWidget.create()
  local heard = {}
  w.onTextChange = function(self, new, old) heard[#heard + 1] = old .. '>' .. new end
  w:setText('one')
  w:setText('one')
  w:setText('two', true)
  eq(w:getText(), 'two', 'set without firing')
  w:clearText()
  w:clearText()
  eq(heard, { '>one', 'two>' }, 'the same text and the flag fire nothing')
  eq(w:getDrawText(), '', 'nothing to draw')
end)

test('layout values', function()
  local w = UIWidget.create()
  eq({ w:getTextAlign(), w:getTextOffset(), w:getTextWrap() }, { 48, { x = 0, y = 0 }, false }, 'defaults')
  w:setTextAlign(5)
  w:setTextOffset({ x = 2, y = 3 })
  w:setTextWrap(true)
  eq({ w:getTextAlign(), w:getTextOffset(), w:getTextWrap() }, { 5, { x = 2, y = 3 }, true }, 'stored')
  w:setText('abc')
  eq(w:getDrawText(), 'abc', 'no rect, no wrap')
end)

test('the font', function()
  local w = UIWidget.create()
  eq(w:getFont(), 'emptyfont', 'the default font while none is imported')
  local heard
  w.onFontChange = function(self, name) heard = name end
  w:setFont('nosuchfont')
  eq({ heard, w:getFont() }, { 'nosuchfont', 'emptyfont' }, 'an unknown name fires with the name, the default serves')
end)

finish()
