#include "script/StandardBuiltins.h"

#include "script/BuiltinTable.h"
#include "script/NumericBuiltins.h"
#include "script/TextBuiltins.h"

void RegisterStandardBuiltins(CBuiltinTable& table) {
  RegisterNumericBuiltins(table);
  RegisterTextBuiltins(table);
}
