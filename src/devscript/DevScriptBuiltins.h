// The formatting and time built-ins of the device-script engine's first
// stage (64, 107, 124, 125): arguments popped last first, one result pushed.
#pragma once

class CScriptStack;
class CScriptTemps;

void DevScriptFormatNumber(CScriptStack& stack, CScriptTemps& temps);
void DevScriptFormat(CScriptStack& stack, CScriptTemps& temps);
void DevScriptTimeValue(CScriptStack& stack, CScriptTemps& temps);
void DevScriptTimeText(CScriptStack& stack, CScriptTemps& temps);

// The popped text to change in place, or a new empty text of the run when
// the cell held none.
class CString;
CString& DevScriptInPlaceText(CString*& text, CScriptTemps& temps);
