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
// system services), or take the run's objects when it gives them (the run's
// table, RunBuiltins.h).
void RegisterStandardBuiltins(CBuiltinTable& table, const CStandardBuiltinServices& services) {
  if (services.random != nullptr)
    RegisterNumericBuiltins(table, *services.random);
  else
    RegisterNumericBuiltins(table);
  RegisterTextBuiltins(table);
  RegisterFileBuiltins(table);
  RegisterIniBuiltins(table);
  RegisterProgramBuiltins(table, services.system);
  RegisterRecordFileBuiltins(table, services.projectFile);
}
