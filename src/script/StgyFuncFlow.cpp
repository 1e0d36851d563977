/*
 * Runs the rows that steer a strategy: a compiled program, a call of another strategy, an exit,
 * and functions that merely go on. Each Execute reports through its result and the continue flag,
 * where 0 ends the block without being an error. A called block gets the caller's own flag, which
 * is how its exit reaches the calling block.
 */
#include "script/StgyFuncFlow.h"

#include "common/MainWindowMessages.h"
#include "os/Messages.h"
#include "script/ScriptEngine.h"
#include "script/StgyStream.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"
#include "script/StrategyContext.h"

// --- CStgyFuncProg -------------------------------------------------------------

void CStgyFuncProg::LoadFromStream(CByteStream& stream) { stgy::ReadBlock(stream, m_program); }

ScriptResult CStgyFuncProg::Execute(CStrategyRun& run, std::int32_t& continueFlag) {
  continueFlag = 1;
  // The engine checks the block (empty 0, size 9, end word 8) and runs it
  // from its second word on a stack of this execution's own.
  return run.Engine().RunStatementBlock(m_program, false);
}

// --- CStgyFuncCallStgy ---------------------------------------------------------

void CStgyFuncCallStgy::LoadFromStream(CByteStream& stream) { m_number = stgy::ReadInt(stream); }

int CStgyFuncCallStgy::Resolve(const CStrategyBlocks& blocks) {
  std::lock_guard<std::mutex> guard(m_resolveLock);
  if (!m_resolved) {
    // The lock lets concurrent first executions search just once. A number that is not found is
    // kept as well, so the search is not repeated for it.
    m_index.store(blocks.FindIndex(m_number), std::memory_order_release);
    m_resolved = true;
  }
  return m_index.load(std::memory_order_acquire);
}

ScriptResult CStgyFuncCallStgy::Execute(CStrategyRun& run, std::int32_t& continueFlag) {
  continueFlag = 1;
  CStrategyBlocks& blocks = run.Context().Blocks();
  const int index = Resolve(blocks);
  CStrategyBlock* block = blocks.GetAt(index);
  // An unknown strategy number leaves the row without effect and the calling block goes on.
  if (!block) return SCRIPT_OK;
  // A strategy that calls itself, directly or through others, ends with an
  // error at the bound instead of nesting without end.
  CStrategyRun::CNesting nesting(run);
  if (!nesting.Entered()) return STRATEGY_CALL_TOO_DEEP;
  // The nesting object has to stay in scope until this returns, as it stands for this call's
  // level.
  return block->Evaluate(run, continueFlag);
}

// --- Functions without data ----------------------------------------------------

ScriptResult CStgyFuncExit::Execute(CStrategyRun&, std::int32_t& continueFlag) {
  continueFlag = 0;
  return SCRIPT_OK;
}

ScriptResult CStgyFuncSnd::Execute(CStrategyRun&, std::int32_t& continueFlag) {
  continueFlag = 1;
  return SCRIPT_OK;
}

void CStgyFuncSvr::SetThread(CThreadStrategy* thread) { m_thread.store(thread, std::memory_order_release); }

ScriptResult CStgyFuncSvr::Execute(CStrategyRun&, std::int32_t& continueFlag) {
  continueFlag = 1;
  return SCRIPT_OK;
}

LRESULT CStgyFuncSvr::OnMainThread(IStgyServerNotify* scheduler) {
  // Runs on the user-interface thread while other threads may change the disabled flag, hence the
  // atomic read.
  if (!IsDisabled() && scheduler) scheduler->NotifyServer(0);
  return 0;
}

// The flag is deliberately not written, unlike in the other functions here.
ScriptResult CStgyFuncAddin::Execute(CStrategyRun&, std::int32_t&) { return SCRIPT_OK; }

LRESULT CStgyFuncAddin::OnMainThread(LPARAM) { return 0; }

ScriptResult CStgyFuncProc::Execute(CStrategyRun&, std::int32_t& continueFlag) {
  continueFlag = 1;
  ::PostMessage(GetMainWindowTarget(), WMU_STGY_PROC_CALL, reinterpret_cast<WPARAM>(this), 0);
  return SCRIPT_OK;
}

LRESULT CStgyFuncProc::OnMainThread() { return 0; }
