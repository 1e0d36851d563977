// User input: how mouse and keyboard events become the messages the
// runtime expects, and the key and cursor state that goes with them.
//
// The screen backend (or a test) reports what the user did; the input layer
// finds the window that takes it and queues the message for that window's
// thread, with the cursor position (MSG::pt, screen) and the key state of
// the moment:
// - Mouse: the capture window, else the deepest visible window under the
//   cursor (a top-level window's region respected). Input for a window whose
//   top-level window is disabled (a modal loop runs over it) is dropped.
//   lParam holds the client position, wParam the MK_ flags. A second press
//   within the double-click time and distance on a window whose class has
//   CS_DBLCLKS comes as WM_xBUTTONDBLCLK, so a double click arrives as down,
//   up, double-click, up. A press activates an inactive top-level window
//   when it is dispatched.
// - Keys: the focus window, else the active window (then as WM_SYSKEY*).
//   While Alt is down, and for F10, keys come as WM_SYSKEYDOWN/UP. lParam:
//   repeat count 1 (bits 0-15), scan code (16-23), extended key (24), Alt
//   down (29), previous state (30), transition (31). Enter, Backspace, Tab,
//   Escape and Ctrl+letter also queue their WM_CHAR after the key-down;
//   printable characters come from InjectChars.
#pragma once

#include <cstddef>

#include "os/WinTypes.h"

enum class MouseButton { kLeft, kRight, kMiddle };

void InjectMouseMove(POINT screen);
void InjectMouseButton(MouseButton button, bool down, POINT screen);
// delta: multiples of WHEEL_DELTA, positive away from the user.
void InjectMouseWheel(int delta, POINT screen);
constexpr int WHEEL_DELTA = 120;

// A key going down or up. vk may name the left or right Shift, Ctrl or Alt
// (VK_LSHIFT ...): the message carries VK_SHIFT, VK_CONTROL or VK_MENU and
// both keys' states are kept. scanCode 0 takes the standard one. A down of a
// key that is down already is an auto-repeat.
void InjectKey(UINT vk, bool down, UINT scanCode = 0, bool extended = false);
// Typed characters in GBK: one WM_CHAR per byte (a double-byte character
// comes as its lead byte, then its trail byte) to the focus window.
void InjectChars(const char* bytes, size_t length);

// Key state: high bit (negative) when down, low bit when toggled. GetKeyState
// answers for the input message the calling thread took last (the live state
// until it took one); GetAsyncKeyState answers for now.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);

BOOL GetCursorPos(POINT* pt);
// Moves the cursor without any message (the backend follows the pointer).
BOOL SetCursorPos(int x, int y);

// Double-click time (ms) and distance (pixels either way, SM_CXDOUBLECLK).
UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT milliseconds);

// Forgets the key, button and double-click state (tests).
void ResetInputStateForTests();
