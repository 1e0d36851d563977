// Seams between the message core (Messages.cpp), the window core
// (ui/Window.cpp) and the input layer (ui/Input.cpp). The message core sits
// below them and cannot call them: they install what it asks of them here.
// Not for use outside os and ui.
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

// What the message core and the modal scope ask of the window core. The
// window core installs it before its first window exists; until then no
// handle is a window, so there is nothing to paint and nothing to do around
// a dispatch.
class IWindowCore {
public:
  virtual ~IWindowCore() = default;
  // True when the handle is a window of the window core.
  virtual bool IsWindowHandle(HWND hwnd) = 0;
  // A WM_PAINT for the first window of the thread (parents before children,
  // top-level windows in z-order) that is visible and has something to
  // paint, passing the handle filter.
  virtual bool FindPaintMessage(DWORD threadId, HWND filter, MSG* out) = 0;
  // Called around the dispatch of a message to a window on its own thread.
  virtual void BeforeDispatch(const MSG& msg) = 0;
  virtual void AfterDispatch(const MSG& msg, unsigned paintSerialBefore) = 0;
  virtual unsigned PaintSerial(HWND hwnd) = 0;
  // A window whose target goes away: from Destroy (full destruction with its
  // messages) or from the target's destructor (no messages to the target).
  virtual void DestroyForTarget(HWND hwnd, bool fromDestructor) = 0;
  // The top-level window of a window (GetAncestor with GA_ROOT), whether a
  // window takes input, and enabling or disabling it.
  virtual HWND RootWindow(HWND hwnd) = 0;
  virtual bool IsWindowEnabled(HWND hwnd) = 0;
  virtual void EnableWindow(HWND hwnd, bool enable) = 0;
};

// Installs the window core (not owned; it lives as long as the process).
void SetWindowCore(IWindowCore* core);

// The same questions for other code of os, answered as with no window when
// no window core is installed.
HWND RootWindow(HWND hwnd);
bool IsWindowEnabled(HWND hwnd);
void EnableWindow(HWND hwnd, bool enable);

// The cursor position in screen coordinates that every message records.
// The input layer installs where it keeps it; (0, 0) until then.
using CursorSource = POINT (*)();
void SetCursorSource(CursorSource source);
POINT CursorPos();

}  // namespace msgcore
