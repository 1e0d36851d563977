// The program and flow functions of strategies: running a compiled program,
// calling another strategy, ending the block, and the functions that carry
// no data: the empty one, sound, server, add-in and procedure. Three of them
// (procedure, server, add-in) have an operation that the main window calls on
// the user-interface thread when a message carries the object there.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "os/Collections.h"
#include "os/WinTypes.h"
#include "script/StrategyFunc.h"

class CStrategyBlocks;

// What the server function's user-interface call needs of the run scheduler.
class IStgyServerNotify {
public:
  virtual ~IStgyServerNotify() = default;
  virtual std::int32_t NotifyServer(std::int32_t argument) = 0;
};

// Code 0x1000E: runs its compiled program as a statement block on the
// strategy's thread, with an operand stack of its own for every execution.
class CStgyFuncProg final : public CStrategyFunc {
public:
  void LoadFromStream(CByteStream& stream) override;
  ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag) override;

  CByteArray m_program;
};

// Code 0x10004: evaluates the block with a strategy number at once, on this
// thread, with this row's continue flag; an exit inside it also ends the
// calling block. Calls nest at most kMaxStrategyCallDepth deep.
class CStgyFuncCallStgy final : public CStrategyFunc {
public:
  void LoadFromStream(CByteStream& stream) override;
  ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag) override;

  std::int32_t m_number = 0;
  // The index of the called block; -1 until resolved or when no block has
  // the number.
  int GetIndex() const { return m_index.load(std::memory_order_acquire); }

private:
  // Resolves the number on the first execution.
  int Resolve(const CStrategyBlocks& blocks);

  std::mutex m_resolveLock;
  std::atomic<int> m_index{-1};
  bool m_resolved = false;
};

// Code 0x10007: ends the block after its row.
class CStgyFuncExit final : public CStrategyFunc {
public:
  ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag) override;
};

// Code 0x10009: goes on with the block; the sound request has no sender.
class CStgyFuncSnd final : public CStrategyFunc {
public:
  ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag) override;
};

// Code 0x1000A: goes on with the block. Its user-interface call notifies the
// run scheduler's server hook unless the function is disabled.
class CStgyFuncSvr final : public CStrategyFunc {
public:
  void SetThread(CThreadStrategy* thread) override;
  ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag) override;
  LRESULT OnMainThread(IStgyServerNotify* scheduler);

  bool IsDisabled() const { return m_disabled.load(std::memory_order_acquire); }
  void SetDisabled(bool disabled) { m_disabled.store(disabled, std::memory_order_release); }
  CThreadStrategy* GetThread() const { return m_thread.load(std::memory_order_acquire); }

private:
  std::atomic<bool> m_disabled{false};
  std::atomic<CThreadStrategy*> m_thread{nullptr};
};

// Code 0x10003: leaves the continue flag as the row's conditions left it;
// its user-interface call does nothing.
class CStgyFuncAddin final : public CStrategyFunc {
public:
  ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag) override;
  LRESULT OnMainThread(LPARAM argument);
};

// Code 0x10008: posts WMU_STGY_PROC_CALL with itself to the main window; its
// user-interface call does nothing.
class CStgyFuncProc final : public CStrategyFunc {
public:
  ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag) override;
  LRESULT OnMainThread();
};
