// The built-in table of a run: the standard families (numbers, texts, files,
// ini and record files, programs and keys, the data export, time values)
// and every family that reaches the objects of the running program (data
// objects and storage, users, timers, arrays and libraries, windows,
// strategies and devices, recipes, serial ports).
//
// The shell fills CRunBuiltinServices at run start with what it has and
// calls RegisterRunBuiltins. A services pointer left null does not leave
// numbers without a handler (compiled code expects exactly one result cell
// after every call, and an unknown number would leave the arguments in its
// place): the family is registered over an absent-services object that pops
// the arguments and answers the family's own failure values, as if every
// data id, user, window, strategy, device, recipe, port or timer named did
// not exist. Exceptions, each a sound value of its own: a null main window
// uses the platform's main-window target; null system services use the
// installed ones; a null clock setter refuses silently (SetTime's checks
// still run and its result is theirs); a null scheduler lets built-in 214
// do nothing, as it keeps no outcome anyway.
#pragma once

#include <memory>

class CBuiltinTable;
class CDllFuncTable;
class CRecipeBuiltins;
class CScriptArrays;
class CScriptTimers;
class IBuiltinMainWindow;
class IDataBuiltinServices;
class IDataExportSource;
class IProjectFileName;
class IRecipeFactory;
class IScriptRandom;
class ISerialChannelSource;
class ISysBuiltinScheduler;
class ISystemClockSetter;
class ISystemServices;
class IUserBuiltinServices;
class IWindowBuiltinServices;

// What the run's built-ins reach; none is owned, each must outlive the
// table it is registered into.
struct CRunBuiltinServices {
  // --- shared by several families
  IBuiltinMainWindow* mainWindow = nullptr;  // null: the platform's main-window target
  ISystemServices* system = nullptr;         // null: the installed system services

  // --- standard families
  IScriptRandom* random = nullptr;           // null: the process's generator
  IProjectFileName* projectFile = nullptr;   // null: the project name is empty
  IDataExportSource* exportSource = nullptr; // null: nothing to export
  ISystemClockSetter* clockSetter = nullptr; // null: SetTime's clock change is refused silently

  // --- families over the data centre (adapters: DataServicesOnCenterData.h,
  // UserServicesOnCenterData.h, ScriptServicesOnCenterData.h)
  IDataBuiltinServices* data = nullptr;
  IUserBuiltinServices* users = nullptr;
  CScriptTimers* timers = nullptr;
  CScriptArrays* arrays = nullptr;
  CDllFuncTable* libraries = nullptr;
  ISerialChannelSource* serial = nullptr;    // adapter: RunServicesOnPlatform.h

  // --- families served by the shell and the run scheduler
  IWindowBuiltinServices* windows = nullptr;
  IRecipeFactory* recipes = nullptr;
  ISysBuiltinScheduler* scheduler = nullptr;
};

// The family objects the table's handlers point into. Must outlive every
// use of the table it registered.
class CRunBuiltins {
public:
  explicit CRunBuiltins(const CRunBuiltinServices& services);
  ~CRunBuiltins();
  CRunBuiltins(const CRunBuiltins&) = delete;
  CRunBuiltins& operator=(const CRunBuiltins&) = delete;

  // Registers every family into the table (later registrations of a number
  // replace earlier ones, so this may run over a table already filled).
  void Register(CBuiltinTable& table);

  // The open-recipe table, for the data centre's close (CloseAll).
  CRecipeBuiltins& Recipes();

private:
  struct Families;
  std::unique_ptr<Families> m_families;
};

// Makes the family objects over the services and registers them; the result
// must outlive every use of the table.
[[nodiscard]] std::unique_ptr<CRunBuiltins> RegisterRunBuiltins(CBuiltinTable& table,
                                                                const CRunBuiltinServices& services);
