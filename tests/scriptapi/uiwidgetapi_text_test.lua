-- The text functions of UIWidget as scripts see them, and the class's whole table: setting, firing, layout, the font.
dofile('testing.lua')

test('UIWidget names exactly its functions', function()
  local names = {
    'create', 'addChild', 'insertChild', 'removeChild', 'focusChild', 'focusNextChild', 'focusPreviousChild',
    'lowerChild', 'raiseChild', 'moveChildToIndex', 'lockChild', 'unlockChild', 'mergeStyle', 'applyStyle',
    'addAnchor', 'removeAnchor', 'fill', 'centerIn', 'breakAnchors', 'updateParentLayout', 'updateLayout', 'lock',
    'unlock', 'focus', 'lower', 'raise', 'grabMouse', 'ungrabMouse', 'grabKeyboard', 'ungrabKeyboard',
    'bindRectToParent', 'destroy', 'destroyChildren', 'setId', 'setParent', 'setLayout', 'setRect', 'setStyle',
    'setStyleFromNode', 'setEnabled', 'setVisible', 'setOn', 'setChecked', 'setFocusable', 'setPhantom',
    'setDraggable', 'setFixedSize', 'setClipping', 'setLastFocusReason', 'setAutoFocusPolicy', 'setAutoRepeatDelay',
    'setVirtualOffset', 'isVisible', 'isChildLocked', 'hasChild', 'getChildIndex', 'getMarginRect',
    'getPaddingRect', 'getChildrenRect', 'getAnchoredLayout', 'getRootParent', 'getChildAfter', 'getChildBefore',
    'getChildById', 'getChildByPos', 'getChildByIndex', 'recursiveGetChildById', 'recursiveGetChildByPos',
    'recursiveGetChildren', 'recursiveGetChildrenByPos', 'recursiveGetChildrenByMarginPos',
    'backwardsGetWidgetById', 'resize', 'move', 'rotate', 'hide', 'show', 'disable', 'enable', 'isActive',
    'isEnabled', 'isDisabled', 'isFocused', 'isHovered', 'isPressed', 'isFirst', 'isMiddle', 'isLast',
    'isAlternate', 'isChecked', 'isOn', 'isDragging', 'isHidden', 'isExplicitlyEnabled', 'isExplicitlyVisible',
    'isFocusable', 'isPhantom', 'isDraggable', 'isFixedSize', 'isClipping', 'isDestroyed', 'hasChildren',
    'containsMarginPoint', 'containsPaddingPoint', 'containsPoint', 'getId', 'getParent', 'getFocusedChild',
    'getChildren', 'getFirstChild', 'getLastChild', 'getLayout', 'getStyle', 'getChildCount', 'getLastFocusReason',
    'getAutoFocusPolicy', 'getAutoRepeatDelay', 'getVirtualOffset', 'getStyleName', 'getLastClickPosition', 'setX',
    'setY', 'setWidth', 'setHeight', 'setSize', 'setPosition', 'setColor', 'setBackgroundColor',
    'setBackgroundOffsetX', 'setBackgroundOffsetY', 'setBackgroundOffset', 'setBackgroundWidth',
    'setBackgroundHeight', 'setBackgroundSize', 'setBackgroundRect', 'setIcon', 'setIconColor', 'setIconOffsetX',
    'setIconOffsetY', 'setIconOffset', 'setIconWidth', 'setIconHeight', 'setIconSize', 'setIconRect', 'setIconClip',
    'setIconAlign', 'setBorderWidth', 'setBorderWidthTop', 'setBorderWidthRight', 'setBorderWidthBottom',
    'setBorderWidthLeft', 'setBorderColor', 'setBorderColorTop', 'setBorderColorRight', 'setBorderColorBottom',
    'setBorderColorLeft', 'setMargin', 'setMarginHorizontal', 'setMarginVertical', 'setMarginTop', 'setMarginRight',
    'setMarginBottom', 'setMarginLeft', 'setPadding', 'setPaddingHorizontal', 'setPaddingVertical', 'setPaddingTop',
    'setPaddingRight', 'setPaddingBottom', 'setPaddingLeft', 'setOpacity', 'setRotation', 'getX', 'getY',
    'getPosition', 'getWidth', 'getHeight', 'getSize', 'getRect', 'getColor', 'getBackgroundColor',
    'getBackgroundOffsetX', 'getBackgroundOffsetY', 'getBackgroundOffset', 'getBackgroundWidth',
    'getBackgroundHeight', 'getBackgroundSize', 'getBackgroundRect', 'getIconColor', 'getIconOffsetX',
    'getIconOffsetY', 'getIconOffset', 'getIconWidth', 'getIconHeight', 'getIconSize', 'getIconRect', 'getIconClip',
    'getIconAlign', 'getBorderTopColor', 'getBorderRightColor', 'getBorderBottomColor', 'getBorderLeftColor',
    'getBorderTopWidth', 'getBorderRightWidth', 'getBorderBottomWidth', 'getBorderLeftWidth', 'getMarginTop',
    'getMarginRight', 'getMarginBottom', 'getMarginLeft', 'getPaddingTop', 'getPaddingRight', 'getPaddingBottom',
    'getPaddingLeft', 'getOpacity', 'getRotation', 'setImageSource', 'setImageClip', 'setImageOffsetX',
    'setImageOffsetY', 'setImageOffset', 'setImageWidth', 'setImageHeight', 'setImageSize', 'setImageRect',
    'setImageColor', 'setImageFixedRatio', 'setImageRepeated', 'setImageSmooth', 'setImageAutoResize',
    'setImageBorderTop', 'setImageBorderRight', 'setImageBorderBottom', 'setImageBorderLeft', 'setImageBorder',
    'getImageClip', 'getImageOffsetX', 'getImageOffsetY', 'getImageOffset', 'getImageWidth', 'getImageHeight',
    'getImageSize', 'getImageRect', 'getImageColor', 'isImageFixedRatio', 'isImageSmooth', 'isImageAutoResize',
    'getImageBorderTop', 'getImageBorderRight', 'getImageBorderBottom', 'getImageBorderLeft',
    'getImageTextureWidth', 'getImageTextureHeight', 'resizeToText', 'clearText', 'setText', 'setTextAlign',
    'setTextOffset', 'setTextWrap', 'setTextAutoResize', 'setTextVerticalAutoResize', 'setTextHorizontalAutoResize',
    'setFont', 'getText', 'getDrawText', 'getTextAlign', 'getTextOffset', 'getTextWrap', 'getFont', 'getTextSize',
  }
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
