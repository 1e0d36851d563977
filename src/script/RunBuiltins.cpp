#include "script/RunBuiltins.h"

#include "os/CString.h"
#include "os/SystemServices.h"
#include "script/BuiltinTable.h"
#include "script/DataBuiltinServices.h"
#include "script/DataBuiltins.h"
#include "script/ExportBuiltin.h"
#include "script/LibraryCall.h"
#include "script/NumericBuiltins.h"
#include "script/ProgramBuiltins.h"
#include "script/RecipeBuiltins.h"
#include "script/RecordFileBuiltins.h"
#include "script/RunServicesOnPlatform.h"
#include "script/ScriptArrays.h"
#include "script/ScriptTimersBuiltins.h"
#include "script/SerialBuiltins.h"
#include "script/StandardBuiltins.h"
#include "script/SysBuiltins.h"
#include "script/TimeBuiltins.h"
#include "script/UserBuiltins.h"
#include "script/WindowBuiltins.h"

namespace {

// --- Absent services: every object named does not exist.

class AbsentData final : public IDataBuiltinServices {
public:
  // The answers agree with one another: no objects are counted, and every look-up by id gives
  // index -1. The getters leave their output arguments as they were, so a caller must look at the
  // returned false.
  std::int32_t ObjectCount() override { return 0; }
  bool GetEventInterval(std::int32_t, double&) override { return false; }
  bool GetEventSeconds(std::int32_t, double&) override { return false; }
  bool GetEventText(std::int32_t, CString&) override { return false; }
  bool SetAlarmLimitByKind(std::int32_t, std::int32_t, float) override { return false; }
  bool GetAlarmLimitByKind(std::int32_t, std::int32_t, float&) override { return false; }
  std::uint32_t AckAlarm(std::int32_t) override { return 2; }
  bool EnableAlarm(std::int32_t, bool) override { return false; }
  bool RequestHistoryDelete(std::int32_t, float) override { return false; }
  int SaveDataById(std::int32_t) override { return 2; }
  int SaveDataAtTime(std::int32_t, std::uint32_t, std::uint32_t) override { return 2; }
  std::int32_t FindIndexById(std::int32_t) override { return -1; }
  void SetHistoryFlag(std::int32_t, bool) override {}
  void SetAutoSaveTime(std::int32_t, std::int64_t) override {}
};

class AbsentUsers final : public IUserBuiltinServices {
public:
  bool CheckRightByGroupName(const CString&) override { return false; }
  bool LoginAccepted() override { return false; }
  bool LogoutDone() override { return false; }
  CString CurrentUserName() override { return CString(); }
  CString CurrentFirstGroup() override { return CString(); }
  void Beep() override {}
  bool& ExitRightCheck() override { return m_exitRightCheck; }
  bool& ExitConfirm() override { return m_exitConfirm; }

private:
  bool m_exitRightCheck = false;
  bool m_exitConfirm = false;
};

// Queries give empty names, 0 or false, and commands to windows, strategies and devices do
// nothing.
class AbsentWindows final : public IWindowBuiltinServices {
public:
  bool GetWindowTableFlag(std::int32_t, std::int32_t&) override { return false; }
  CString GetWindowName(std::int32_t) override { return CString(); }
  void OpenWindowsByName(const CString&) override {}
  void PostSetActiveX(const CString&, std::int32_t, const CString&) override {}
  void RunStrategyByNumber(std::int32_t) override {}
  CString GetStgyName(std::int32_t) override { return CString(); }
  void EnableStrategy(std::int32_t, bool) override {}
  int SetStrategyPeriod(std::int32_t, std::int32_t) override { return 0; }
  int GetDeviceState(const CString&) override { return 0; }
  int SetDevice(const CString&, std::int32_t, const CString&) override { return 0; }
  CString GetDeviceName(std::int32_t) override { return CString(); }
};

// Every recipe fails to load.
class AbsentRecipes final : public IRecipeFactory {
public:
  // A null recipe makes CRecipeBuiltins::Get return null, so row commands push -1 and
  // RecipeGetRowName pushes the empty text.
  std::unique_ptr<IRecipe> Create() override { return nullptr; }
};

// The main frame has no channel manager.
class AbsentSerial final : public ISerialChannelSource {
public:
  ISerialChannels* GetChannels() override { return nullptr; }
};

// A request to set the clock is accepted and has no effect.
class RefusingClock final : public ISystemClockSetter {
public:
  void SetLocalTime(int, int, int, int, int, int) override {}
};

class IdleScheduler final : public ISysBuiltinScheduler {
public:
  void LookUpStrategy(int) override {}
};

// The system services installed at the time of each call.
class InstalledSystemServices final : public ISystemServices {
public:
  // Each method asks GetSystemServices() anew instead of keeping a reference, so services
  // installed after the registration are used from the next call on.
  void SendKeyEvent(BYTE key, bool up, bool extended) override { GetSystemServices().SendKeyEvent(key, up, extended); }
  bool StartProgram(const CString& line, int show) override { return GetSystemServices().StartProgram(line, show); }
  bool FindWindowProcess(const CString& title, DWORD& id) override {
    return GetSystemServices().FindWindowProcess(title, id);
  }
  int CloseProcessGently(DWORD id, DWORD ms) override { return GetSystemServices().CloseProcessGently(id, ms); }
  bool GetMemoryStatus(MemoryStatus& out) override { return GetSystemServices().GetMemoryStatus(out); }
};

// --- Handlers of numbers whose store is absent: the arguments are popped
// and the value of a bad timer, array or library name is pushed.

template <int Cells>
void DropCells(CBuiltinCall& call) {
  // The count is in stack cells, not in script arguments, and must match what the script pushed,
  // or the result would land on the wrong level of the stack.
  for (int i = 0; i < Cells; ++i) call.Stack().Drop();
}

// The cell count is a template argument, so each instance is a plain handler that needs no
// context. The result type matters as well: a number must push the kind of value its callers
// expect even when its store is absent.
template <int Cells>
BuiltinResult AbsentFloat(CBuiltinCall& call) {
  DropCells<Cells>(call);
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

template <int Cells, std::int32_t Value>
BuiltinResult AbsentInt(CBuiltinCall& call) {
  DropCells<Cells>(call);
  call.PushInt(Value);
  return BUILTIN_DONE;
}

// Pushes an empty text as a new string, so that the script finds a text cell and not a number.
template <int Cells>
BuiltinResult AbsentText(CBuiltinCall& call) {
  DropCells<Cells>(call);
  call.PushNewString(CString());
  return BUILTIN_DONE;
}

struct AbsentRow {
  std::int32_t number;
  BuiltinHandler handler;
};

// Timer numbers 67-77; an output argument (75) is two cells.
constexpr AbsentRow kAbsentTimers[] = {
    {67, AbsentFloat<1>}, {68, AbsentFloat<1>}, {69, AbsentFloat<2>}, {70, AbsentFloat<2>},
    {71, AbsentFloat<2>}, {72, AbsentText<2>},  {73, AbsentFloat<1>}, {74, AbsentFloat<3>},
    {75, AbsentFloat<3>}, {76, AbsentFloat<2>}, {77, AbsentFloat<1>},
};

// The first template argument is the number of cells dropped, the second the integer pushed: 220
// takes three cells and answers 1.
constexpr AbsentRow kAbsentArrays[] = {
    {218, AbsentInt<2, 1>}, {219, AbsentFloat<2>}, {220, AbsentInt<3, 1>}, {223, AbsentInt<2, 0>}, {224, AbsentInt<2, 0>},
};

// The answer is the table's own constant for a function that was not resolved, so a script sees
// the same value as for a bad library name.
constexpr AbsentRow kAbsentLibraries[] = {
    {222, AbsentInt<4, CDllFuncTable::kUnresolved>},
};

// The stand-ins of an absent service take the place of the handlers that
// would use it, in so many words (Replace), or come first where no family
// registered the number.
template <std::size_t N>
void RegisterRows(CBuiltinTable& table, const AbsentRow (&rows)[N]) {
  // Replace is used because the system family may already have entered these numbers. No context
  // is passed, as these handlers read none.
  for (const AbsentRow& row : rows) table.Replace(row.number, row.handler);
}

// The reference returned points to the caller's object or to the fallback, so both must outlive
// whatever keeps it.
template <typename T>
T& Or(T* given, T& fallback) {
  return given != nullptr ? *given : fallback;
}

}  // namespace

struct CRunBuiltins::Families {
  explicit Families(const CRunBuiltinServices& s)
      : services(s),
        mainWindow(Or<IBuiltinMainWindow>(s.mainWindow, targetWindow)),
        system(Or<ISystemServices>(s.system, installedSystem)),
        spareArrays(s.arrays ? nullptr : std::make_unique<CScriptArrays>()),
        spareLibraries(s.libraries ? nullptr : std::make_unique<CDllFuncTable>()),
        data(Or<IDataBuiltinServices>(s.data, absentData), mainWindow),
        users(Or<IUserBuiltinServices>(s.users, absentUsers), mainWindow),
        time(Or<ISystemClockSetter>(s.clockSetter, refusingClock)),
        sys(s.arrays ? *s.arrays : *spareArrays, s.libraries ? *s.libraries : *spareLibraries, system, mainWindow,
            Or<ISysBuiltinScheduler>(s.scheduler, idleScheduler)),
        windows(Or<IWindowBuiltinServices>(s.windows, absentWindows), mainWindow),
        recipes(Or<IRecipeFactory>(s.recipes, absentRecipes), mainWindow) {}

  // A copy of the caller's set of pointers, which Register reads later; the services they point to
  // remain the caller's.
  CRunBuiltinServices services;
  CBuiltinMainWindowOnTarget targetWindow;
  InstalledSystemServices installedSystem;
  AbsentData absentData;
  AbsentUsers absentUsers;
  AbsentWindows absentWindows;
  AbsentRecipes absentRecipes;
  AbsentSerial absentSerial;
  RefusingClock refusingClock;
  IdleScheduler idleScheduler;
  IBuiltinMainWindow& mainWindow;
  ISystemServices& system;
  // Only there to build the system family; their numbers are answered by
  // the absent-store handlers.
  std::unique_ptr<CScriptArrays> spareArrays;
  std::unique_ptr<CDllFuncTable> spareLibraries;

  CDataBuiltins data;
  CUserBuiltins users;
  CTimeBuiltins time;
  CSysBuiltins sys;
  CWindowBuiltins windows;
  CRecipeBuiltins recipes;
};

CRunBuiltins::CRunBuiltins(const CRunBuiltinServices& services)
    : m_families(std::make_unique<Families>(services)) {}

// Defined here because destroying the unique_ptr needs the complete type Families, which this file
// alone defines.
CRunBuiltins::~CRunBuiltins() = default;

// The reference stays valid as long as this object lives.
CRecipeBuiltins& CRunBuiltins::Recipes() { return m_families->recipes; }

void CRunBuiltins::Register(CBuiltinTable& table) {
  Families& f = *m_families;
  const CRunBuiltinServices& s = f.services;

  CStandardBuiltinServices standard;
  standard.random = s.random;
  standard.system = s.system;
  standard.projectFile = s.projectFile;
  RegisterStandardBuiltins(table, standard);
  RegisterExportBuiltins(table, s.exportSource);
  f.time.Register(table);

  f.data.Register(table);
  f.users.Register(table);
  // One set or the other answers the timer numbers, so a script that uses them without a timer
  // store still gets a value.
  if (s.timers != nullptr)
    RegisterScriptTimerBuiltins(table, *s.timers);
  else
    RegisterRows(table, kAbsentTimers);
  f.sys.Register(table);
  // Has to follow f.sys.Register: that family was built on the spare arrays and libraries, and its
  // handlers for these numbers are the ones to be replaced.
  if (s.arrays == nullptr) RegisterRows(table, kAbsentArrays);
  if (s.libraries == nullptr) RegisterRows(table, kAbsentLibraries);
  f.windows.Register(table);
  f.recipes.Register(table);
  // The fallback is a member of Families and not a temporary, so the reference given here lives as
  // long as this object.
  RegisterSerialBuiltins(table, Or<ISerialChannelSource>(s.serial, f.absentSerial));
}

std::unique_ptr<CRunBuiltins> RegisterRunBuiltins(CBuiltinTable& table, const CRunBuiltinServices& services) {
  auto builtins = std::make_unique<CRunBuiltins>(services);
  // Handlers now carry pointers into the new object, for instance to its CRecipeBuiltins; dropping
  // the returned pointer early would leave them dangling in the table.
  builtins->Register(table);
  return builtins;
}
