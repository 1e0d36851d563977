#include <string>

#include "devscript/DevScriptBuiltins.h"
#include "os/CString.h"
#include "os/Time.h"
#include "common/TimeFormat.h"
#include "script/FormatPiece.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "script/TextBuiltins.h"
#include "script/TimeBuiltins.h"

CString& DevScriptInPlaceText(CString*& text, CScriptTemps& temps) {
  if (!text) text = temps.New();
  return *text;
}

// FormatNumber(x, template): x by the template's leading zeros and the zeros
// after its point.
void DevScriptFormatNumber(CScriptStack& stack, CScriptTemps& temps) {
  CString* picture = stack.PopString();
  const float x = stack.PopFloat();
  CString& target = DevScriptInPlaceText(picture, temps);
  target = FormatNumberByPicture(x, target);
  stack.PushString(picture);
}


// Format(format, values..., count): the values in call order fill the
// conversions one by one, each piece printed only from a value whose type
// its conversion takes.
void DevScriptFormat(CScriptStack& stack, CScriptTemps& temps) {
  std::int32_t count = stack.PopInt();
  if (count < 0) count = 0;
  if (count >= stack.GetDepth()) {
    // More values claimed than the stack holds below the format: broken code.
    stack.SetFault();
    return;
  }
  const int n = count;
  CString* format = stack.Peek(n).AsString();
  // Integers print as integers, floats as doubles, texts as texts; any other
  // cell (a byte) loses its piece, as does a conversion that does not fit.
  std::string result = FormatByPieces(format ? format->str() : std::string(), n, [&](int i) {
    return FormatValueOfCell(stack.Peek(n - 1 - i));
  }, FormatFit::kStrict);
  for (int i = 0; i < n; ++i) stack.Drop();
  stack.PopString();
  CString& target = DevScriptInPlaceText(format, temps);
  target.str().swap(result);
  stack.PushString(format);
}

// TimeVal(text): up to six digit runs as the local year, month, day, hour,
// minute and second, clamped and rolled over; -1 beyond the time range.
void DevScriptTimeValue(CScriptStack& stack, CScriptTemps& temps) {
  (void)temps;
  const CString* text = stack.PopString();
  stack.PushInt(TimeValueFromText(text ? text->c_str() : ""));
}

// TimeStr(t, pattern): the local time t written by the pattern.
void DevScriptTimeText(CScriptStack& stack, CScriptTemps& temps) {
  CString* pattern = stack.PopString();
  const std::int32_t t = stack.PopInt();
  CString& target = DevScriptInPlaceText(pattern, temps);
  CString out;
  FormatTime(out, CTime(static_cast<std::int64_t>(t)), target.c_str());
  target = out;
  stack.PushString(pattern);
}
