-- The font registry's table as scripts see it.
dofile('testing.lua')

test('names of the table', function()
  sameNames(g_fonts, { 'clearFonts', 'importFont', 'fontExists', 'setDefaultFont' }, 'g_fonts')
  check(getmetatable(g_fonts) == nil, 'a plain table')
end)

test('a failed import answers false and registers nothing', function()
  eq(g_fonts.importFont('/no-such-font'), false, 'missing descriptor')
  g_resources.setWriteDir(g_resources.getWorkDir())
  eq(g_resources.writeFileContents('/broken.qvfont', 'Font\n  name: broken\n  texture: none.png\n'), true, 'written')
  eq(g_fonts.importFont('/broken'), false, 'descriptor without glyph size')
  eq(g_fonts.fontExists('broken'), false, 'not registered')
end)

test('lookups by name', function()
  eq(g_fonts.fontExists('emptyfont'), false, 'the empty default is no listed font')
  eq(select('#', g_fonts.setDefaultFont('nowhere')), 0, 'setDefaultFont returns nothing')
  eq(select('#', g_fonts.clearFonts()), 0, 'clearFonts returns nothing')
end)

finish()
