// The main window's handler of the three messages that carry a strategy
// function object to the user-interface thread: WMU_STGY_PROC_CALL,
// WMU_STGY_SERVER_CALL and WMU_STGY_ADDIN_CALL.
#pragma once

#include "os/WinTypes.h"

class CStrategyBlocks;
class IStgyServerNotify;

// Calls the operation of the function object in wParam on the calling (user
// interface) thread inside an exception guard and answers 0. The object is
// touched only when a row of the blocks still holds it and it is of the
// message's class: a request that was still queued when a run stop deleted
// the blocks is dropped.
LRESULT DispatchStrategyCall(UINT message, WPARAM wParam, LPARAM lParam, const CStrategyBlocks& blocks,
                             IStgyServerNotify* scheduler);
