// Run-scheduler fakes for tests that start a run for one part of it: a
// control document without windows, and a scheduler host that answers every
// call with nothing, leaving the documents a test needs to a subclass.
#pragma once

#include <cstdint>
#include <memory>

#include "os/Collections.h"
#include "script/RunScheduler.h"
#include "script/StrategyContext.h"

class QuietControlDoc final : public IRunControlDoc {
public:
  std::int32_t GetStartWindow() const override { return -1; }
  std::int32_t GetStartWindowTime() const override { return 0; }
  std::int32_t GetRefreshPeriod() const override { return m_refresh; }
  void SetRefreshPeriod(std::int32_t ms) override { m_refresh = ms; }
  std::int32_t GetBlinkPeriod(int) const override { return 500; }
  void SetBlinkPeriod(int, std::int32_t) override {}

private:
  std::int32_t m_refresh = 100;
};

// No strategies, no windows, no set-point runs; the device document is the
// subclass's.
class QuietSchedulerHost : public IRunSchedulerHost {
public:
  std::unique_ptr<IRunControlDoc> LoadControlDocument() override { return std::make_unique<QuietControlDoc>(); }
  std::unique_ptr<IPlanRunManager> CreatePlanRunManager() override { return nullptr; }
  void ReadStorageEntry(const char*, CByteArray& out) override { out.RemoveAll(); }
  bool HasUserWindow(std::int32_t) override { return false; }
  std::int32_t GetShownStartWindow() override { return 0; }
  void PostToMainWindow(UINT, WPARAM, LPARAM) override {}
  void SetMainWindowTimer(UINT_PTR, UINT, TIMERPROC) override {}
  void KillMainWindowTimer(UINT_PTR) override {}
  void StartAnimationClock(const IRunControlDoc&) override {}
  void StopAnimationClock() override {}
  void KickAnimationClock() override {}
  void SignalThreadDone(CWinThread*) override {}
  void RunThreadAndWait(CWinThread* thread, int) override { thread->ResumeThread(); }
  void ReportThreadNotEnded(const char*) override {}
  void ReportRunNotStarted(const CRunStartFailure&) override {}
  PeriodicCallFunction GetDelayedAssignmentCall() override { return nullptr; }
  void SetDataCentreStopEvent() override {}
  void ResetScriptEvents() override {}
  void OnSecondTick() override {}
  CStrategyContext GetStrategyContext() override { return CStrategyContext{}; }
  IStgyRightsCheck* GetRightsCheck() override { return nullptr; }
};
