// Modal loops: a nested message loop for one window that runs until the
// window ends it with a result, while the window's owner is disabled so that
// its input is dropped. Messages sent to the thread from other threads are
// served inside the loop like in every wait of the message core.
#pragma once

#include "os/ModalScope.h"
#include "os/WinTypes.h"

// Runs the calling thread's messages (through the thread's message filter)
// until EndModalLoop for the window, the window's destruction (-1) or
// WM_QUIT (-1; the quit is queued again for the outer loop).
int RunModalLoop(HWND hwnd);
// Ends the innermost modal loop of the window with the result; FALSE when no
// loop runs for it. May be called from any thread.
BOOL EndModalLoop(HWND hwnd, int result);
bool IsInModalLoop(HWND hwnd);

// Runs a window modally over its owner: disables the owner's top-level
// window, shows and activates the window, runs its modal loop, hides it,
// enables the owner again and activates it. Returns the loop's result. The
// window is not destroyed. A window whose native window the backend could
// not make runs no loop: -1, with the owner enabled again and a message box
// over it that says why.
int RunModalWindow(HWND hwnd);
