#include "script/FormatBuiltin.h"

#include <cstdint>
#include <string>

#include "os/CString.h"
#include "script/BuiltinTable.h"
#include "script/FormatPiece.h"
#include "script/ScriptDataAccess.h"
#include "script/ScriptEngine.h"

namespace {

// A float cell is a double; a text cell its text; an integer cell is a data
// id whose integer, float or string object gives the value. Anything else
// (a bad id, another object type, a failed read, another cell) is none.
FormatValue ResolveValue(const CScriptValue& cell, IScriptDataAccess& data) {
  FormatValue v;
  switch (cell.GetType()) {
    case SCRIPT_VT_FLOAT:
    case SCRIPT_VT_STRING: return FormatValueOfCell(cell);
    case SCRIPT_VT_INT: {
      const std::int32_t id = cell.AsInt();
      std::int32_t type = 0;
      if (data.GetTypeById(id, type) != 0) break;
      if (type == 1 && data.GetIntValue(id, v.i) == 0) {
        v.kind = FormatValue::Kind::kInt;
      } else if (type == 2) {
        float f = 0.0f;
        if (data.GetFloatValue(id, f) == 0) {
          v.kind = FormatValue::Kind::kDouble;
          v.d = f;
        }
      } else if (type == 3 && data.GetStringValue(id, v.text) == 0) {
        v.kind = FormatValue::Kind::kText;
      }
      break;
    }
    default: break;
  }
  return v;
}

}  // namespace

// Format(format, values..., count): values in script order fill the
// conversions one by one; "%%" before a conversion becomes "%"; what is left
// when the values run out is appended unchanged.
BuiltinResult FormatValues(CBuiltinCall& call) {
  CScriptStack& stack = call.Stack();
  std::int32_t count = call.PopInt();
  if (count < 0) count = 0;
  if (count > stack.GetDepth()) {
    // Broken code: more values claimed than the stack holds.
    stack.SetFault();
    count = stack.GetDepth();
  }
  const int n = count;
  // The values lie on the stack with the first one deepest; the format text
  // is below them.
  const CScriptValue formatCell = stack.Peek(n);
  CString* format = formatCell.AsString();
  IScriptDataAccess& data = call.engine.Data();
  std::string result = FormatByPieces(format ? format->str() : std::string(), n, [&](int i) {
    return ResolveValue(stack.Peek(n - 1 - i), data);
  });

  for (int i = 0; i < n; ++i) stack.Drop();
  call.PopString();
  CString& target = call.InPlaceText(format);
  target.str().swap(result);
  call.PushInPlace(format);
  return BUILTIN_DONE;
}
