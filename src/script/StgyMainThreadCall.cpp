/*
 * Receives strategy function objects on the user-interface thread and runs their operation there.
 * The pointer is first looked up among the current blocks, then its class is matched to the
 * message, and the answer is 0 in every handled case.
 */
#include "script/StgyMainThreadCall.h"

#include <new>

#include "common/ExceptionPolicy.h"
#include "common/MainWindowMessages.h"
#include "os/Exceptions.h"
#include "script/StgyFuncFlow.h"
#include "script/StrategyBlocks.h"

LRESULT DispatchStrategyCall(UINT message, WPARAM wParam, LPARAM lParam, const CStrategyBlocks& blocks,
                             IStgyServerNotify* scheduler) {
  auto* function = reinterpret_cast<CStrategyFunc*>(wParam);
  // Compared as a pointer first: an object that is gone is never touched.
  if (!function || !blocks.HoldsFunction(function)) return 0;
  try {
    switch (message) {
      case WMU_STGY_PROC_CALL:
        // A reused address may now hold a function of another class; the cast then gives null and
        // the message is dropped.
        if (auto* proc = dynamic_cast<CStgyFuncProc*>(function)) proc->OnMainThread();
        break;
      case WMU_STGY_SERVER_CALL:
        if (auto* server = dynamic_cast<CStgyFuncSvr*>(function)) server->OnMainThread(scheduler);
        break;
      case WMU_STGY_ADDIN_CALL:
        if (auto* addin = dynamic_cast<CStgyFuncAddin*>(function)) addin->OnMainThread(lParam);
        break;
      default: break;
    }
  } catch (const CException& e) {
    LogException(e);
  } catch (const std::bad_alloc&) {
    // Logged as a CMemoryException so that both kinds go through LogException.
    LogException(CMemoryException());
  }
  return 0;
}
