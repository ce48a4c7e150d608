// Script API of the text edit: the UITextEdit class.
#pragma once

void registerUITextEditClass();
