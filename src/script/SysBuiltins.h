// The system, array and library built-ins of the extended numbers: free
// memory and disk space (210, 211), the printer setup (225), the script
// arrays (218-220, 223, 224), the external function "highspeed.dll:Addnum"
// over four data objects (222), and the numbers that only pop their
// arguments (180, 182-196, 214, 217, 221).
#pragma once

class CBuiltinTable;
class CDllFuncTable;
class CScriptArrays;
class IBuiltinMainWindow;
class ISystemServices;

// The run scheduler's look-up of a strategy and of the worker running it
// (built-in 214 keeps no outcome).
class ISysBuiltinScheduler {
public:
  virtual ~ISysBuiltinScheduler() = default;
  virtual void LookUpStrategy(int number) = 0;
};

class CSysBuiltins {
public:
  CSysBuiltins(CScriptArrays& arrays, CDllFuncTable& libraries, ISystemServices& system,
               IBuiltinMainWindow& mainWindow, ISysBuiltinScheduler& scheduler)
      : m_arrays(arrays), m_libraries(libraries), m_system(system), m_mainWindow(mainWindow), m_scheduler(scheduler) {}

  void Register(CBuiltinTable& table);

  CScriptArrays& Arrays() const { return m_arrays; }
  CDllFuncTable& Libraries() const { return m_libraries; }
  ISystemServices& System() const { return m_system; }
  IBuiltinMainWindow& MainWindow() const { return m_mainWindow; }
  ISysBuiltinScheduler& Scheduler() const { return m_scheduler; }

private:
  CScriptArrays& m_arrays;
  CDllFuncTable& m_libraries;
  ISystemServices& m_system;
  IBuiltinMainWindow& m_mainWindow;
  ISysBuiltinScheduler& m_scheduler;
};
