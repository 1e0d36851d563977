// The window core's side of the seams with the message core
// (os/MessageCoreInternal.h): what the window core (Window.cpp) and the input
// layer (Input.cpp) answer, and what they call of each other. Not for use
// outside ui.
#pragma once

#include "os/MessageCoreInternal.h"

namespace wndcore {

// True when the handle is a window of the window core.
bool IsWindowHandle(HWND hwnd);
// A WM_PAINT for the first window of the thread (parents before children,
// top-level windows in z-order) that is visible and has something to
// paint, passing the handle filter.
bool FindPaintMessage(DWORD threadId, HWND filter, MSG* out);
// Called around the dispatch of a message to a window on its own thread.
void BeforeDispatch(const MSG& msg);
void AfterDispatch(const MSG& msg, unsigned paintSerialBefore);
unsigned PaintSerial(HWND hwnd);
// A window whose target goes away: from Destroy (full destruction with its
// messages) or from the target's destructor (no messages to the target).
void DestroyForTarget(HWND hwnd, bool fromDestructor);
// Installs the answers above as the message core's window core. The window
// tree does it when it comes into being.
void InstallSeam();

}  // namespace wndcore

namespace inputcore {

// The cursor position in screen coordinates.
POINT CursorPos();

}  // namespace inputcore
