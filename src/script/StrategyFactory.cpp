// The bases of conditions and functions and their factories by type code.
#include "script/StgyCond.h"
#include "script/StgyFuncData.h"
#include "script/StgyFuncDev.h"
#include "script/StgyFuncFlow.h"
#include "script/StgyFuncTimer.h"
#include "script/StgyFuncWnd.h"
#include "script/StrategyConn.h"
#include "script/StrategyFunc.h"

void CStrategyConn::LoadFromStream(CByteStream&) {}

// The result must be written although nothing is tested: the flag passed in may still be 0 from
// the caller, and the cell reads 0 as not holding.
ScriptResult CStrategyConn::Evaluate(CStrategyRun&, std::int32_t& result) {
  result = 1;
  return SCRIPT_OK;
}

void CStrategyFunc::SetThread(CThreadStrategy*) {}

void CStrategyFunc::LoadFromStream(CByteStream&) {}

// A function that does not override this, such as CStrategyFuncSpc, lets the block run on to its
// next row.
ScriptResult CStrategyFunc::Execute(CStrategyRun&, std::int32_t& continueFlag) {
  continueFlag = 1;
  return SCRIPT_OK;
}

std::unique_ptr<CStrategyConn> CreateStrategyConn(std::int32_t code) {
  switch (code) {
    case STGY_CONN_SPC: return std::make_unique<CStrategyConnSpc>();
    case STGY_CONN_DATA: return std::make_unique<CStgyConnData>();
    case STGY_CONN_IF: return std::make_unique<CStgyConnIF>();
    // Null makes the cell stop loading, since the length of an unknown condition's data cannot be
    // known.
    default: return nullptr;
  }
}

// Only constructs the object; the row then has it read its data from the same stream. A new type
// needs its constant in the header and a case here, and its LoadFromStream must consume exactly
// the data stored for it, or whatever follows is read out of step.
std::unique_ptr<CStrategyFunc> CreateStrategyFunc(std::int32_t code) {
  switch (code) {
    case STGY_FUNC_SPC: return std::make_unique<CStrategyFuncSpc>();
    case STGY_FUNC_ADDIN: return std::make_unique<CStgyFuncAddin>();
    case STGY_FUNC_CALL_STGY: return std::make_unique<CStgyFuncCallStgy>();
    case STGY_FUNC_COUNTER: return std::make_unique<CStgyFuncCounter>();
    case STGY_FUNC_DEV: return std::make_unique<CStgyFuncDev>();
    case STGY_FUNC_EXIT: return std::make_unique<CStgyFuncExit>();
    case STGY_FUNC_PROC: return std::make_unique<CStgyFuncProc>();
    case STGY_FUNC_SND: return std::make_unique<CStgyFuncSnd>();
    case STGY_FUNC_SVR: return std::make_unique<CStgyFuncSvr>();
    case STGY_FUNC_TIMER: return std::make_unique<CStgyFuncTimer>();
    case STGY_FUNC_WND: return std::make_unique<CStgyFuncWnd>();
    case STGY_FUNC_DATA: return std::make_unique<CStgyFuncData>();
    case STGY_FUNC_PROG: return std::make_unique<CStgyFuncProg>();
    default: return nullptr;
  }
}
