#include "script/StandardBuiltins.h"

#include "script/BuiltinTable.h"
#include "script/FileBuiltins.h"
#include "script/IniBuiltins.h"
#include "script/NumericBuiltins.h"
#include "script/ProgramBuiltins.h"
#include "script/RecordFileBuiltins.h"
#include "script/TextBuiltins.h"

// The families that need no object of the running program, or take their
// defaults here (the project file name, the data export's source, the
// system services). The run's table (RunBuiltins.h) registers them again
// with the run's objects, beside the service families.
void RegisterStandardBuiltins(CBuiltinTable& table) {
  RegisterNumericBuiltins(table);
  RegisterTextBuiltins(table);
  RegisterFileBuiltins(table);
  RegisterIniBuiltins(table);
  RegisterProgramBuiltins(table);
  RegisterRecordFileBuiltins(table);
}
