// Format (built-in 107): a format text with %-conversions filled from a list
// of values. Every conversion is parsed here and printed from a value of the
// type it needs; the format text itself never reaches printf, "%n" and "*"
// widths are refused, widths and precisions are bounded.
#pragma once

#include "script/ScriptResults.h"

struct CBuiltinCall;

BuiltinResult FormatValues(CBuiltinCall& call);
