// The mathematical functions, the integer bit operations and the random
// number of the script language (built-ins 0-8, 88-96 and 109).
#pragma once

#include "script/ScriptResults.h"

class CBuiltinTable;
struct CBuiltinCall;

// The source of Rand's numbers: 0 to 32767.
class IScriptRandom {
public:
  virtual ~IScriptRandom() = default;
  virtual int Next() = 0;
};

// The process's pseudo-random generator (std::rand, which the program seeds
// elsewhere), cut to 0..32767.
IScriptRandom& ProcessScriptRandom();

// Registers the numeric and bit built-ins; Rand draws from `random`, which
// must outlive the table.
void RegisterNumericBuiltins(CBuiltinTable& table, IScriptRandom& random = ProcessScriptRandom());

