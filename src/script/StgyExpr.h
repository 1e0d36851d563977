// The evaluation of the compiled expressions that strategy conditions and
// functions hold, on the strategy's thread (never as the user-interface
// thread). An empty expression is no error: it counts as 1.0 (or as an empty
// text); the engine's empty-code result is therefore taken as success.
#pragma once

#include "script/ScriptResults.h"

class CByteArray;
class CScriptEngine;
class CString;

namespace stgy {

// 0 with the value (1.0 for an empty block), or the engine's error code with
// `value` untouched.
ScriptResult EvalFloat(const CScriptEngine& engine, const CByteArray& code, float& value);
// 0 with the text (empty for an empty block), or the engine's error code.
ScriptResult EvalText(const CScriptEngine& engine, const CByteArray& code, CString& text);

}  // namespace stgy
