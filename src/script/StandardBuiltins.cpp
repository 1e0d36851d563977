#include "script/StandardBuiltins.h"

#include "script/BuiltinTable.h"
#include "script/FileBuiltins.h"
#include "script/IniBuiltins.h"
#include "script/NumericBuiltins.h"
#include "script/ProgramBuiltins.h"
#include "script/RecordFileBuiltins.h"
#include "script/TextBuiltins.h"

// Families that need objects of the running program (the project file
// name, the data export's source) are registered again by the shell with
// those objects once they exist; here they take their defaults.
void RegisterStandardBuiltins(CBuiltinTable& table) {
  RegisterNumericBuiltins(table);
  RegisterTextBuiltins(table);
  RegisterFileBuiltins(table);
  RegisterIniBuiltins(table);
  RegisterProgramBuiltins(table);
  RegisterRecordFileBuiltins(table);
}
