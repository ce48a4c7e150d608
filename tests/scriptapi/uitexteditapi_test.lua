-- The text edit class as scripts see it: its table, its defaults, and cursor, selection, insertion and deletion.
dofile('testing.lua')

local function field(text)
  local edit = UITextEdit.create()
  if text then edit:setText(text) end
  return edit
end

test('names and base of UITextEdit', function()
  sameNames(UITextEdit, { 'create', 'setCursorPos', 'setSelection', 'setCursorVisible', 'setChangeCursorImage',
    'setTextHidden', 'setValidCharacters', 'setShiftNavigation', 'setMultiline', 'setEditable', 'setSelectable',
    'setSelectionColor', 'setSelectionBackgroundColor', 'setMaxLength', 'setTextVirtualOffset',
    'getTextVirtualOffset', 'getTextVirtualSize', 'getTextTotalSize', 'moveCursorHorizontally',
    'moveCursorVertically', 'appendText', 'wrapText', 'removeCharacter', 'blinkCursor', 'del', 'paste', 'copy', 'cut',
    'selectAll', 'clearSelection', 'getDisplayedText', 'getSelection', 'getTextPos', 'getCursorPos', 'getMaxLength',
    'getSelectionStart', 'getSelectionEnd', 'getSelectionColor', 'getSelectionBackgroundColor', 'hasSelection',
    'isEditable', 'isSelectable', 'isCursorVisible', 'isChangingCursorImage', 'isTextHidden', 'isShiftNavigation',
    'isMultiline' }, 'UITextEdit')
  local edit = field()
  eq(edit.setText, UIWidget.setText, 'the widget functions come through the base')
  eq(edit:getTextAlign(), 5, 'top-left text')
end)

test('defaults of a new text edit', function()
  local edit = field()
  eq({ edit:isEditable(), edit:isSelectable(), edit:isCursorVisible(), edit:isChangingCursorImage() },
     { true, true, true, true }, 'switched on')
  eq({ edit:isTextHidden(), edit:isMultiline(), edit:isShiftNavigation(), edit:hasSelection() },
     { false, false, false, false }, 'switched off')
  eq({ edit:getMaxLength(), edit:getCursorPos(), edit:getSelectionStart(), edit:getSelectionEnd() }, { 0, 0, 0, 0 },
     'numbers')
  eq(edit:getTextVirtualSize(), { width = -1, height = -1 }, 'no layout yet')
  eq(edit:getSelectionColor(), { r = 255, g = 255, b = 255, a = 255 }, 'selection colour')
  eq(edit:getSelectionBackgroundColor(), { r = 0, g = 0, b = 0, a = 255 }, 'selection background')
end)

test('cursor moves and wraps', function()
  local edit = field('abcde')
  eq(edit:getCursorPos(), 0, 'setText leaves the cursor')
  edit:setCursorPos(-1)
  eq(edit:getCursorPos(), 5, '-1 is the end')
  edit:setCursorPos(99)
  eq(edit:getCursorPos(), 5, 'clamped')
  edit:moveCursorHorizontally(true)
  eq(edit:getCursorPos(), 0, 'right past the end wraps to the start')
  edit:moveCursorHorizontally(false)
  eq(edit:getCursorPos(), 5, 'left past the start wraps to the end')
  edit:moveCursorVertically(true)
  eq(edit:getCursorPos(), 5, 'vertical moves do nothing')
  edit:setCursorPos(0)
  edit:appendText('x')
  eq({ edit:getText(), edit:getCursorPos() }, { 'xabcde', 1 }, 'appendText inserts at the cursor')
end)

test('selection ranges', function()
  local edit = field('0123456789')
  local cases = {
    { 7, 2, 2, 7, 'ordered' },
    { 3, -1, 3, 10, '-1 is the end, taken before ordering' },
    { -1, 4, 4, 10, 'on either side' },
    { -5, 99, 0, 10, 'clamped to the text' },
  }
  for _, c in ipairs(cases) do
    edit:setSelection(c[1], c[2])
    eq({ edit:getSelectionStart(), edit:getSelectionEnd() }, { c[3], c[4] }, c[5])
  end
  edit:setSelection(2, 5)
  eq(edit:getSelection(), '234', 'the selected text')
  edit:selectAll()
  eq({ edit:getSelectionStart(), edit:getSelectionEnd(), edit:hasSelection() }, { 0, 10, true }, 'selectAll')
  edit:clearSelection()
  eq({ edit:hasSelection(), edit:getSelection() }, { false, '' }, 'cleared')
  field(''):selectAll()
  local empty = field('')
  empty:selectAll()
  eq(empty:hasSelection(), false, 'nothing to select')

  local fixed = field('abcdef')
  fixed:setSelectable(false)
  fixed:setSelection(1, 3)
  fixed:selectAll()
  eq(fixed:hasSelection(), false, 'a field that is not selectable selects nothing')
end)

test('a selection never outlives its text', function()
  local edit = field('0123456789')
  edit:setSelection(7, 10)
  edit:setText('abc')
  eq(edit:hasSelection(), false, 'a new text drops the selection')
  edit:setCursorPos(-1)
  edit:del(false)
  eq({ edit:getText(), edit:getCursorPos() }, { 'ab', 2 }, 'Backspace after it')
  eq(edit:getTextPos({ x = 5, y = 5 }) <= 2, true, 'a hit inside the text, or none')
end)

test('deleting', function()
  local cases = {
    -- text, cursor, selection, function, argument, text after, cursor after
    { 'abc', 1, nil, 'del', true, 'ac', 1 },
    { 'abc', 1, nil, 'del', false, 'bc', 0 },
    { 'abc', 0, nil, 'del', false, 'abc', 0 },
    { 'abc', 3, nil, 'del', false, 'ab', 2 },
    { 'abc', 3, nil, 'del', true, 'abc', 3 },
    { 'abc', 3, nil, 'removeCharacter', true, 'abc', 3 },
    { 'abc', 3, nil, 'removeCharacter', false, 'ab', 2 },
    { 'abcdef', 0, { 1, 4 }, 'del', true, 'aef', 1 },
    { 'abcdef', 5, { 1, 4 }, 'removeCharacter', false, 'abcdf', 4 },
    { '', 0, nil, 'del', false, '', 0 },
  }
  for i, c in ipairs(cases) do
    local edit = field(c[1])
    edit:setCursorPos(c[2])
    if c[3] then edit:setSelection(c[3][1], c[3][2]) end
    edit[c[4]](edit, c[5])
    eq({ edit:getText(), edit:getCursorPos() }, { c[6], c[7] }, 'case ' .. i .. ': ' .. c[4])
  end
end)

test('what insertion lets in', function()
  local cases = {
    -- text, selection, max length, valid characters, multiline, inserted, text after, selection after
    { 'abcd', nil, 5, '', false, 'e', 'abcde', { 0, 0 } },
    { 'abcd', nil, 5, '', false, 'xy', 'abcd', { 0, 0 } },
    { 'abcde', { 0, 5 }, 5, '', false, 'x', 'x', { 0, 0 } },
    { 'ab', { 0, 2 }, 0, '0123456789', false, '12a', 'ab', { 0, 2 } },
    { 'ab', { 0, 2 }, 3, '', false, 'wxyz', 'ab', { 0, 2 } },
    { '', nil, 0, '0123456789', false, '7', '7', { 0, 0 } },
    { '', nil, 0, '', false, 'a\nb\tc\rd\1\127e', 'a b    cde', { 0, 0 } },
    { '', nil, 0, '', true, 'a\nb', 'a\nb', { 0, 0 } },
    { 'abc', nil, 0, '', false, '\r\2', 'abc', { 0, 0 } },
  }
  for i, c in ipairs(cases) do
    local edit = field(c[1])
    edit:setCursorPos(-1)
    if c[2] then edit:setSelection(c[2][1], c[2][2]) end
    edit:setMaxLength(c[3])
    edit:setValidCharacters(c[4])
    edit:setMultiline(c[5])
    edit:paste(c[6])
    eq({ edit:getText(), edit:getSelectionStart(), edit:getSelectionEnd() }, { c[7], c[8][1], c[8][2] }, 'case ' .. i)
  end
  local long = field('0123456789')
  long:setMaxLength(3)
  eq(long:getText(), '0123456789', 'a shorter maximum cuts nothing')
end)

test('copy and cut', function()
  g_window.setClipboardText('kept')
  local edit = field('abcdef')
  edit:setCursorPos(3)
  eq({ edit:copy(), edit:cut() }, { '', '' }, 'nothing selected')
  eq({ edit:getText(), g_window.getClipboardText() }, { 'abcdef', 'kept' }, 'nothing taken, the clipboard alone')
  edit:setSelection(1, 3)
  eq(edit:copy(), 'bc', 'copied')
  eq(g_window.getClipboardText(), 'bc', 'on the clipboard')
  edit:setSelection(3, 5)
  eq(edit:cut(), 'de', 'cut')
  eq({ edit:getText(), edit:getCursorPos(), g_window.getClipboardText() }, { 'abcf', 3, 'de' }, 'after the cut')

  local password = field('secret')
  password:setTextHidden(true)
  eq({ password:getDisplayedText(), password:getText() }, { '******', 'secret' }, 'hidden')
  password:selectAll()
  eq({ password:copy(), password:cut(), password:getText() }, { '', '', 'secret' }, 'a hidden text stays put')
  eq(g_window.getClipboardText(), 'de', 'and off the clipboard')
  password:setTextHidden(false)
  eq(password:getDisplayedText(), 'secret', 'shown again')
end)

test('the text area', function()
  local edit = field('abc')
  local heard = {}
  edit.onTextAreaUpdate = function(self, offset, size, total) heard[#heard + 1] = { offset, size, total } end
  edit:setRect({ x = 0, y = 0, width = 40, height = 10 })
  edit:setTextHidden(false)
  eq(edit:getTextVirtualSize(), { width = 40, height = 10 }, 'the padding rect')
  check(#heard > 0, 'onTextAreaUpdate heard')
  eq(heard[#heard][2], { width = 40, height = 10 }, 'with the new size')
end)

finish()
