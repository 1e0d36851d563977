// Seams between the message core (Messages.cpp), the window core
// (Window.cpp) and the input layer (Input.cpp). Not for use outside the
// platform layer.
#pragma once

#include <cstdint>

#include "os/WinTypes.h"

class CMessageTarget;

namespace msgcore {

// The keyboard and mouse-button state at one moment: a down bit and a
// toggle bit for each of the 256 virtual keys.
struct KeySnapshot {
  std::uint64_t down[4] = {0, 0, 0, 0};
  std::uint64_t toggled[4] = {0, 0, 0, 0};

  bool IsDown(UINT vk) const { return vk < 256 && ((down[vk >> 6] >> (vk & 63)) & 1u) != 0; }
  bool IsToggled(UINT vk) const { return vk < 256 && ((toggled[vk >> 6] >> (vk & 63)) & 1u) != 0; }
  void SetDown(UINT vk, bool isDown) {
    if (vk >= 256) return;
    const std::uint64_t bit = std::uint64_t{1} << (vk & 63);
    if (isDown) {
      down[vk >> 6] |= bit;
    } else {
      down[vk >> 6] &= ~bit;
    }
  }
  void Toggle(UINT vk) {
    if (vk < 256) toggled[vk >> 6] ^= std::uint64_t{1} << (vk & 63);
  }
};

// Queues an input message for the thread that owns the window. The message
// carries the cursor position and the key state of its moment; they become
// the thread's (GetMessagePos, GetKeyState) when the thread takes it. A
// mouse move replaces a mouse move for the same window that is still the
// last message of the queue.
BOOL PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT pt, DWORD time,
               const KeySnapshot& keys);

// The key state of the last input message the calling thread took; false
// while it has taken none.
bool GetThreadKeyState(KeySnapshot* out);

// Wakes the thread's waits so that they look at the queue and the windows
// again (an invalidation from another thread).
void WakeThread(DWORD threadId);

// Unregisters a target's handle (the end of a window's destruction).
void ReleaseTarget(CMessageTarget& target);

// The target registered under the handle, or none.
CMessageTarget* LookupTargetObject(HWND hwnd);

}  // namespace msgcore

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

}  // namespace wndcore

namespace inputcore {

// The cursor position in screen coordinates.
POINT CursorPos();

}  // namespace inputcore
