// Posting a request of the data centre to the main window. Value changes and
// alarms only ever post, so that a value can be set from any thread without
// waiting for the user-interface thread.
#pragma once

#include "os/WinTypes.h"

namespace rtdb {

// Posts the message to the main window's request target; FALSE (and nothing
// queued) when no main window is installed, so that the request never lands
// in the queue of the thread that made it.
BOOL PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace rtdb
