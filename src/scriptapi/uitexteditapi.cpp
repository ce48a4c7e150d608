// Script API of the text edit: the UITextEdit class, on the widget's table.
#include "scriptapi/uitexteditapi.h"

#include "scriptapi/bindingtable.h"
#include "ui/uitextedit.h"

// Publishes the text edit to scripts as a class under UIWidget, covering editing, the cursor, the
// selection, the clipboard and the limits on the text. A script makes one, configures it through
// the setters and then edits through appendText, removeCharacter, paste and the like. Script calls
// land directly on the native members, so whatever a member does about length or permitted
// characters applies to scripts as well.
void registerUITextEditClass()
{
    // setValidCharacters has no reader, so a script that changes the set for a while must keep the
    // old one itself. Other settings change their name on the way back, as setChangeCursorImage
    // does with isChangingCursorImage. No row here sets the whole text at once. The selection is
    // set by one row, setSelection, and read through getSelection, getSelectionStart,
    // getSelectionEnd and hasSelection.
    bindClass<UITextEdit, UIWidget>({
        // Surplus arguments are never read.
        {"create", [] { return UITextEditPtr(new UITextEdit); }},
        {"setCursorPos", &UITextEdit::setCursorPos},
        {"setSelection", &UITextEdit::setSelection},
        {"setCursorVisible", &UITextEdit::setCursorVisible},
        {"setChangeCursorImage", &UITextEdit::setChangeCursorImage},
        {"setTextHidden", &UITextEdit::setTextHidden},
        {"setValidCharacters", &UITextEdit::setValidCharacters},
        {"setShiftNavigation", &UITextEdit::setShiftNavigation},
        {"setMultiline", &UITextEdit::setMultiline},
        {"setEditable", &UITextEdit::setEditable},
        {"setSelectable", &UITextEdit::setSelectable},
        {"setSelectionColor", &UITextEdit::setSelectionColor},
        {"setSelectionBackgroundColor", &UITextEdit::setSelectionBackgroundColor},
        {"setMaxLength", &UITextEdit::setMaxLength},
        {"setTextVirtualOffset", &UITextEdit::setTextVirtualOffset},
        {"getTextVirtualOffset", &UITextEdit::getTextVirtualOffset},
        {"getTextVirtualSize", &UITextEdit::getTextVirtualSize},
        {"getTextTotalSize", &UITextEdit::getTextTotalSize},
        {"moveCursorHorizontally", &UITextEdit::moveCursorHorizontally},
        {"moveCursorVertically", &UITextEdit::moveCursorVertically},
        {"appendText", &UITextEdit::appendText},
        {"wrapText", &UITextEdit::wrapText},
        {"removeCharacter", &UITextEdit::removeCharacter},
        {"blinkCursor", &UITextEdit::blinkCursor},
        {"del", &UITextEdit::del},
        {"paste", &UITextEdit::paste},
        {"copy", &UITextEdit::copy},
        {"cut", &UITextEdit::cut},
        {"selectAll", &UITextEdit::selectAll},
        {"clearSelection", &UITextEdit::clearSelection},
        {"getDisplayedText", &UITextEdit::getDisplayedText},
        {"getSelection", &UITextEdit::getSelection},
        {"getTextPos", &UITextEdit::getTextPos},
        {"getCursorPos", &UITextEdit::getCursorPos},
        {"getMaxLength", &UITextEdit::getMaxLength},
        {"getSelectionStart", &UITextEdit::getSelectionStart},
        {"getSelectionEnd", &UITextEdit::getSelectionEnd},
        {"getSelectionColor", &UITextEdit::getSelectionColor},
        {"getSelectionBackgroundColor", &UITextEdit::getSelectionBackgroundColor},
        {"hasSelection", &UITextEdit::hasSelection},
        {"isEditable", &UITextEdit::isEditable},
        {"isSelectable", &UITextEdit::isSelectable},
        {"isCursorVisible", &UITextEdit::isCursorVisible},
        {"isChangingCursorImage", &UITextEdit::isChangingCursorImage},
        {"isTextHidden", &UITextEdit::isTextHidden},
        {"isShiftNavigation", &UITextEdit::isShiftNavigation},
        {"isMultiline", &UITextEdit::isMultiline},
    });
}
