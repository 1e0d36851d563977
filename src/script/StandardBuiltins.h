// The standard built-ins: the families that reach no service of a run
// (numbers, texts, files, ini and record files, programs and keys). The
// table of a run is made by RegisterRunBuiltins (RunBuiltins.h).
#pragma once

class CBuiltinTable;
class IProjectFileName;
class IScriptRandom;
class ISystemServices;

// The services the standard families may take; null: their defaults.
struct CStandardBuiltinServices {
  IScriptRandom* random = nullptr;
  ISystemServices* system = nullptr;
  IProjectFileName* projectFile = nullptr;
};

// Registers each number once: a run's table passes its services here
// rather than registering the families again.
void RegisterStandardBuiltins(CBuiltinTable& table, const CStandardBuiltinServices& services = {});
