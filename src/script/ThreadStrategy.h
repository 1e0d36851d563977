// CThreadStrategy: a worker thread that runs strategy blocks.
//
// Three ways of running, chosen by the flags before the thread starts:
// - pooled (the default after construction is run-once): evaluates the block
//   it was given; a run-once thread then ends, a pool thread waits suspended
//   for its next run (RunStrategy hands it one with TryAssign and a resume);
// - cyclic: evaluates its block on every tick of a thread timer of the
//   block's period until WM_CLOSE;
// - interrupt: ends at once (the system has no interrupt source).
//
// Stopping: RequestStop sets the stop request and the stop event; the pooled
// loop ends before its next run, every wait of the thread ends on the stop
// event, and a running block ends at its next engine word through the script
// exit flag. Nothing ends the thread from outside.
//
// A thread that did not end in time may outlive its host (the scheduler
// goes while the thread is still inside a block): the host cuts it off first
// (CutOffHost). From then on the thread calls nothing of the host: it starts
// no further evaluation, a running one goes on with its own copy of the
// context, and its end tells nobody.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "os/Sync.h"
#include "os/Thread.h"
#include "script/DetachableHost.h"
#include "script/ScriptNesting.h"
#include "script/StrategyContext.h"

class CStrategyBlock;
class CTriggerObj;
class IStrategyThreadHost;

// Set by the user-window view at the end of each drawing pass; the cyclic
// thread of strategy index 1 waits for it after each evaluation.
extern CEvent g_evtViewPassDone;

class CThreadStrategy final : public CWinThread {
public:
  // How long the cyclic thread of index 1 waits for the view's pass.
  static constexpr DWORD kViewPassWaitMs = 300;
  // The cyclic thread's timer id is the block's number plus this.
  static constexpr std::int32_t kTimerIdOffset = 10;

  // Registers the thread in the host's pool.
  explicit CThreadStrategy(IStrategyThreadHost& host);
  // Strategy programs run here: the engine nested to its bound.
  std::size_t GetDefaultStackBytes() const override { return kScriptThreadStackBytes; }
  // Leaves the pool (unless cut off); the thread must have ended (or never
  // started).
  ~CThreadStrategy() override;
  // Cuts the thread off its host, waiting for a host call in progress: the
  // host may go once this returns, while the thread still runs. The thread
  // keeps its share of what it may still reach (keepAlive) until its object
  // is deleted.
  void CutOffHost(std::shared_ptr<void> keepAlive);

  // Set up before the thread starts.
  void SetStrategy(int index, CTriggerObj* trigger);
  void SetRunOnce(bool on) { m_runOnce.store(on ? 1 : 0); }
  void SetCyclic(bool on) { m_cyclic.store(on ? 1 : 0); }
  void SetInterrupt(bool on) { m_interrupt.store(on ? 1 : 0); }

  bool IsRunOnce() const { return m_runOnce.load() != 0; }
  bool IsCyclic() const { return m_cyclic.load() != 0; }
  bool IsInterrupt() const { return m_interrupt.load() != 0; }

  // The busy flag, under the thread's lock. A run handed to the thread counts
  // as busy from the hand-off on.
  bool IsBusy() const;
  // The strategy index of the run it holds (-1: none) and its trigger.
  int GetStrategyIndex() const;
  CTriggerObj* GetTrigger() const;
  // Hands a run to an idle pool thread: under the thread's lock, only when it
  // is not busy, holds no run, is a pool thread (not run-once, cyclic or
  // interrupt) and is still waiting for runs; the thread is
  // then busy with it. The caller resumes the thread on success.
  bool TryAssign(int index, CTriggerObj* trigger);

  void SignalStop();
  // The stop request and the stop event.
  void RequestStop();
  bool IsStopping() const;

  // Does not reset the stop event: a stop given before the thread got this
  // far must still end it.
  BOOL InitInstance() override;
  int Run() override;
  // Sleeps 5 ms, tells the host, base exit.
  int ExitInstance() override;
  // WM_CLOSE, WM_TIMER and the period change; everything else to the base.
  BOOL PreTranslateMessage(MSG* msg) override;

private:
  void RunPooled();
  int RunCyclic();
  // One pooled run of the current index; false when the index is invalid.
  bool RunOnce();
  void OnCyclicTimer();
  void OnClose();
  // A copy of the host's context; false (out empty) once cut off.
  bool HostContext(CStrategyContext& out);
  // The block of the current index; none when it is out of range or the
  // thread is cut off.
  CStrategyBlock* CurrentBlock();
  void EvaluateBlock(CStrategyBlock& block);
  bool StopWanted() const;

  CDetachableHost<IStrategyThreadHost> m_host;
  std::shared_ptr<void> m_keepAlive;
  mutable CCriticalSection m_lock;  // guards busy, index, trigger, ended
  std::int32_t m_busy = 0;
  int m_index = -1;
  CTriggerObj* m_trigger = nullptr;
  bool m_waitsForRuns = true;  // cleared when the pooled loop ends
  std::atomic<std::uint8_t> m_runOnce{1};
  std::atomic<std::uint8_t> m_cyclic{0};
  std::atomic<std::uint8_t> m_stopRequest{0};
  std::atomic<std::uint8_t> m_interrupt{0};
  UINT_PTR m_timerId = 0;
  CEvent m_stop{FALSE, TRUE};
};
