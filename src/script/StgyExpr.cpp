/*
 * Evaluates into a local and copies it out only on success or empty code, so that any other engine
 * result leaves the caller's variable as it was.
 */
#include "script/StgyExpr.h"

#include "os/CString.h"
#include "script/ScriptEngine.h"

namespace stgy {

ScriptResult EvalFloat(const CScriptEngine& engine, const CByteArray& code, float& value) {
  float out = 1.0f;
  const ScriptResult r = engine.EvalExpression(code, out, false);
  if (r != SCRIPT_OK && r != SCRIPT_EMPTY_CODE) return r;
  value = out;
  return SCRIPT_OK;
}

ScriptResult EvalText(const CScriptEngine& engine, const CByteArray& code, CString& text) {
  CString out;
  const ScriptResult r = engine.EvalStringExpression(code, out, false);
  if (r != SCRIPT_OK && r != SCRIPT_EMPTY_CODE) return r;
  text = out;
  return SCRIPT_OK;
}

}  // namespace stgy
