// The set-point run manager: runs set-point profiles in the background. Each
// set-point curve registers under its run name; a started run keeps its own
// copy of the profile and, on the manager's 100 ms periodic call, writes the
// set point at the elapsed run time into its output data object until the
// profile ends. Every change goes to the run log, which the next start reads
// back, so that runs go on across run stops and program restarts from the
// start time they had.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "curves/PlanRecipe.h"
#include "os/CString.h"
#include "os/Sync.h"
#include "os/Time.h"
#include "script/RunScheduler.h"

class IRecipeData;

// The curve showing a run: told when its run has ended so that its window
// redraws it. Called on the periodic-call thread with the manager's lock
// held: it must only set a flag.
class IPlanRunOwner {
public:
  virtual ~IPlanRunOwner() = default;
  virtual void RequestRedraw() = 0;
};

struct CPlanRunEntry {
  CString Name;
  std::int32_t Running = 0;
  std::int32_t Output = 0;
  std::int32_t Elapsed = 0;
  std::unique_ptr<CPlanRecipe> Recipe;
  std::int32_t DataId = -1;
  std::int32_t Period = 100;
  std::uint32_t LastTick = 0;
  CTime StartTime;
  std::int32_t StartMs = 0;
  // The steady count (GetSteadyMilliseconds) at which the run's elapsed
  // time is 0: the run time goes on at the pace of real time whatever the
  // calendar clock is set to. Not stored: a run read back from the log is
  // anchored at its stored start time.
  std::int64_t StartSteadyMs = 0;
  IPlanRunOwner* Owner = nullptr;

  void SetRecipe(const CPlanRecipe& recipe);
};

class CPlanRunManager;

// How the set-point curves reach the run manager of the current run: a face
// of the run context (CRunContext::faces), put in by the shell's run wiring.
class IPlanRunManagerSource {
public:
  virtual ~IPlanRunManagerSource() = default;
  // The manager of the run that is on; none between runs.
  virtual CPlanRunManager* GetCurrentPlanRunManager() = 0;
};

class CPlanRunManager final : public IPlanRunManager {
public:
  // The run clock: whole seconds since 1970 and a millisecond part 0..999.
  using RunClock = std::function<void(std::int32_t& seconds, std::uint32_t& milliseconds)>;

  // The data access must outlive the manager. Without a clock the
  // program's run clock is used.
  explicit CPlanRunManager(IRecipeData& data, RunClock clock = nullptr);
  ~CPlanRunManager() override;
  CPlanRunManager(const CPlanRunManager&) = delete;
  CPlanRunManager& operator=(const CPlanRunManager&) = delete;

  // Reads the run log and starts the periodic call (the scheduler's
  // TickPlanRunManager); 1.
  std::int32_t Start(CRunScheduler& scheduler) override;
  void Stop() override;

  std::int32_t Register(const CString& name, std::int32_t periodMs, IPlanRunOwner* owner);
  int DetachOwner(std::int32_t key);
  int StartRun(std::int32_t key, const CPlanRecipe* recipe, const CString& dataName);
  int StopRun(std::int32_t key);
  int SetPeriod(std::int32_t key, std::int32_t periodMs);
  int SetOutput(std::int32_t key, int on);
  int GetRunInfo(std::int32_t key, std::int32_t& running, std::int32_t& output, CTime& start,
                 std::int32_t& startMs, std::int32_t& elapsed);
  int SetRecipe(std::int32_t key, const CPlanRecipe* recipe);
  void Tick() override;
  int ReadRunLog();
  int WriteRunLog();
  int GetEntryCount();

  static CString RunLogPath();

private:
  CPlanRunEntry* Find(std::int32_t key);
  std::int32_t FreeKey() const;
  void TickEntry(CPlanRunEntry& entry);
  // Anchors the steady start of an entry at its calendar start time, from
  // the run clock's now.
  void AnchorAtStartTime(CPlanRunEntry& entry);
  void WriteOutput(CPlanRunEntry& entry, float value);
  int WriteRunLogLocked();

  IRecipeData& m_data;
  RunClock m_clock;
  CCriticalSection m_lock;
  std::map<std::int32_t, std::unique_ptr<CPlanRunEntry>> m_entries;
};
