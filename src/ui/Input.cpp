/*
 * Turns reported mouse and keyboard events into queued window messages and keeps the live key,
 * cursor and double-click state. Each Inject function that changes state does so under one mutex,
 * copies a snapshot, releases the lock, and then finds the target window and posts with that copy.
 * State is therefore updated even when no window takes the event. GetKeyState prefers the snapshot
 * belonging to the calling thread's messages, while GetAsyncKeyState reads the live state.
 */
#include "ui/Input.h"

#include <cstdlib>
#include <mutex>

#include "os/Clock.h"
#include "ui/WindowCoreInternal.h"
#include "ui/VirtualKeys.h"
#include "ui/Window.h"

namespace {

constexpr UINT kDefaultDoubleClickTime = 500;

// The last press of one button, compared with the next press to detect a double click. InputState
// keeps one for each MouseButton value, indexed by the enum's number.
struct ClickMemory {
  bool valid = false;
  DWORD time = 0;
  POINT pt;
  HWND hwnd = nullptr;
};

struct InputState {
  // Guards all the fields below. It is not recursive and CursorPos takes it too, so it must not be
  // held while calling into code that may ask for the cursor.
  std::mutex mutex;
  POINT cursor;
  msgcore::KeySnapshot keys;
  ClickMemory clicks[3];
  UINT doubleClickTime = kDefaultDoubleClickTime;
};

// Never destroyed: input may arrive while the process ends.
union ImmortalInputState {
  InputState state;
  ImmortalInputState() : state() {}
  ~ImmortalInputState() {}
};

// Each access to the state goes through here, so the first use also registers CursorPos with the
// message core.
InputState& S() {
  static ImmortalInputState holder;
  // Messages record the cursor kept here from the moment it exists; before
  // that it is at (0, 0), which is also the message core's answer alone.
  static const bool sourceInstalled = (msgcore::SetCursorSource(&inputcore::CursorPos), true);
  (void)sourceInstalled;
  return holder.state;
}

UINT ButtonKey(MouseButton b) {
  switch (b) {
    case MouseButton::kLeft: return VK_LBUTTON;
    case MouseButton::kRight: return VK_RBUTTON;
    default: return VK_MBUTTON;
  }
}

// Relies on the Windows numbering, where each button's up message is its down message plus 1 and
// its double click plus 2: 0x201, 0x202 and 0x203 for the left button.
UINT ButtonMessage(MouseButton b, bool down, bool doubleClick) {
  const UINT base = b == MouseButton::kLeft ? WM_LBUTTONDOWN : b == MouseButton::kRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  if (!down) return base + 1;
  return doubleClick ? base + 2 : base;
}

WPARAM MouseKeyFlags(const msgcore::KeySnapshot& keys) {
  WPARAM flags = 0;
  if (keys.IsDown(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (keys.IsDown(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (keys.IsDown(VK_MBUTTON)) flags |= MK_MBUTTON;
  if (keys.IsDown(VK_SHIFT)) flags |= MK_SHIFT;
  if (keys.IsDown(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

// The window that takes mouse input at the point: the capture, else the
// window under it; none when its top-level window (or itself) is disabled.
HWND MouseTarget(POINT screen) {
  // A capture window is returned before the enabled checks, so it gets the input even while
  // disabled.
  HWND capture = GetCapture();
  if (capture != nullptr) return capture;
  HWND hwnd = WindowFromPoint(screen);
  if (hwnd == nullptr) return nullptr;
  if (!IsWindowEnabled(hwnd) || !IsWindowEnabled(GetAncestor(hwnd, GA_ROOT))) return nullptr;
  return hwnd;
}

// Each coordinate is packed into 16 bits. During capture the point may lie left of or above the
// client area, so -1 arrives as 0xFFFF and has to be read back as signed.
LPARAM ClientLParam(HWND hwnd, POINT screen) {
  POINT client = screen;
  ScreenToClient(hwnd, &client);
  return MAKELPARAM(client.x, client.y);
}

// The generic key of a left or right one.
UINT GenericKey(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

bool SidesDown(const msgcore::KeySnapshot& keys, UINT generic) {
  switch (generic) {
    case VK_SHIFT: return keys.IsDown(VK_LSHIFT) || keys.IsDown(VK_RSHIFT);
    case VK_CONTROL: return keys.IsDown(VK_LCONTROL) || keys.IsDown(VK_RCONTROL);
    case VK_MENU: return keys.IsDown(VK_LMENU) || keys.IsDown(VK_RMENU);
    default: return false;
  }
}

// The character a key-down queues by itself (the characters of printable
// keys come as text); 0 for none.
UINT ControlCharacter(UINT vk, bool ctrl) {
  switch (vk) {
    case VK_RETURN: return 0x0D;
    case VK_BACK: return 0x08;
    case VK_TAB: return 0x09;
    case VK_ESCAPE: return 0x1B;
    default: break;
  }
  // Ctrl+A gives 1 and Ctrl+Z gives 26. The four keys above give their character with or without
  // Ctrl.
  if (ctrl && vk >= 'A' && vk <= 'Z') return vk - 'A' + 1;
  return 0;
}

SHORT StateWord(const msgcore::KeySnapshot& keys, int vk) {
  if (vk < 0 || vk > 255) return 0;
  const auto key = static_cast<UINT>(vk);
  std::uint16_t word = 0;
  if (keys.IsDown(key)) word |= 0x8000u;
  if (keys.IsToggled(key)) word |= 0x0001u;
  return static_cast<SHORT>(word);
}

}  // namespace

namespace inputcore {

POINT CursorPos() {
  InputState& s = S();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.cursor;
}

}  // namespace inputcore

void InjectMouseMove(POINT screen) {
  msgcore::KeySnapshot keys;
  {
    InputState& s = S();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.cursor = screen;
    keys = s.keys;
  }
  HWND hwnd = MouseTarget(screen);
  if (hwnd == nullptr) return;
  msgcore::PostInput(hwnd, WM_MOUSEMOVE, MouseKeyFlags(keys), ClientLParam(hwnd, screen), screen, GetTickCount(),
                     keys);
}

// The snapshot is taken after the change, so a press carries its own MK_ flag in wParam and a
// release no longer does.
void InjectMouseButton(MouseButton button, bool down, POINT screen) {
  const UINT key = ButtonKey(button);
  msgcore::KeySnapshot keys;
  {
    InputState& s = S();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.cursor = screen;
    s.keys.SetDown(key, down);
    if (down) s.keys.Toggle(key);
    keys = s.keys;
  }
  HWND hwnd = MouseTarget(screen);
  if (hwnd == nullptr) return;
  const DWORD now = GetTickCount();
  bool doubleClick = false;
  if (down) {
    // The metrics span the whole rectangle, so half of each is the distance allowed either way: a
    // width of 4 permits 2 pixels left or right.
    const int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    const int cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    const bool wantsDouble = (GetClassStyle(hwnd) & CS_DBLCLKS) != 0;
    InputState& s = S();
    std::lock_guard<std::mutex> guard(s.mutex);
    ClickMemory& last = s.clicks[static_cast<int>(button)];
    // The unsigned subtraction stays right when the tick count wraps past zero. Window, time and
    // distance must all match the remembered press.
    doubleClick = wantsDouble && last.valid && last.hwnd == hwnd && now - last.time <= s.doubleClickTime &&
                  std::abs(screen.x - last.pt.x) <= cx && std::abs(screen.y - last.pt.y) <= cy;
    if (doubleClick) {
      // The next press starts a new click.
      last.valid = false;
    } else {
      last.valid = true;
      last.time = now;
      last.pt = screen;
      last.hwnd = hwnd;
    }
  }
  msgcore::PostInput(hwnd, ButtonMessage(button, down, doubleClick), MouseKeyFlags(keys), ClientLParam(hwnd, screen),
                     screen, now, keys);
}

// The focus window comes first and the window under the cursor is only the fallback. Unlike the
// other mouse messages, lParam holds screen coordinates.
void InjectMouseWheel(int delta, POINT screen) {
  msgcore::KeySnapshot keys;
  {
    InputState& s = S();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.cursor = screen;
    keys = s.keys;
  }
  HWND hwnd = GetFocus();
  if (hwnd == nullptr) hwnd = MouseTarget(screen);
  if (hwnd == nullptr) return;
  const WPARAM wParam = MAKEWPARAM(static_cast<int>(MouseKeyFlags(keys)), delta);
  msgcore::PostInput(hwnd, WM_MOUSEWHEEL, wParam, MAKELPARAM(screen.x, screen.y), screen, GetTickCount(), keys);
}

// Updates the pressed key and its generic key together, then works out the message kind and lParam
// from the states before and after the change.
void InjectKey(UINT vk, bool down, UINT scanCode, bool extended) {
  if (vk == 0 || vk > 255) return;
  const UINT generic = GenericKey(vk);
  msgcore::KeySnapshot keys;
  bool wasDown = false;
  bool altBefore = false;
  POINT cursor;
  {
    InputState& s = S();
    std::lock_guard<std::mutex> guard(s.mutex);
    wasDown = s.keys.IsDown(vk);
    // Read before the change, because releasing Alt clears the state that its own key-up message
    // still has to report.
    altBefore = s.keys.IsDown(VK_MENU);
    s.keys.SetDown(vk, down);
    // An auto-repeat must not flip the toggle, so only a real transition from up to down counts.
    if (down && !wasDown) s.keys.Toggle(vk);
    if (generic != vk) {
      const bool genericWasDown = s.keys.IsDown(generic);
      // The generic key stays down while either side is held: with both Shifts down, releasing the
      // left one leaves VK_SHIFT down. Pressing the second side does not toggle it again.
      s.keys.SetDown(generic, SidesDown(s.keys, generic));
      if (down && !genericWasDown) s.keys.Toggle(generic);
    }
    keys = s.keys;
    cursor = s.cursor;
  }
  bool standardExtended = false;
  if (scanCode == 0) scanCode = ScanCodeFromVirtualKey(vk, &standardExtended);
  extended = extended || standardExtended;
  const bool ctrl = keys.IsDown(VK_CONTROL);
  const bool alt = generic == VK_MENU ? (down || altBefore) : keys.IsDown(VK_MENU);
  // Ctrl together with Alt gives ordinary key messages, whereas F10 is a system key whatever else
  // is held.
  bool sys = (alt && !ctrl) || generic == VK_F10;
  HWND hwnd = GetFocus();
  bool context = alt;
  if (hwnd == nullptr) {
    // Without a focus window keys go to the active window as system keys.
    hwnd = GetActiveWindow();
    sys = true;
    context = false;
  }
  if (hwnd == nullptr) return;
  std::uint32_t flags = 1u | ((scanCode & 0xFFu) << 16);
  if (extended) flags |= 1u << 24;
  if (context) flags |= 1u << 29;
  // A release always has the previous-state bit set; a press has it only on auto-repeat. With scan
  // code 0x1C and no other flags, a first press gives 0x001C0001 and the release 0xC01C0001.
  if (down ? wasDown : true) flags |= 1u << 30;
  if (!down) flags |= 1u << 31;
  const auto lParam = static_cast<LPARAM>(flags);
  const UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  const DWORD now = GetTickCount();
  msgcore::PostInput(hwnd, message, generic, lParam, cursor, now, keys);
  if (down && !sys) {
    // Ctrl+Alt+letter queues no control character. The character is posted after its key-down and
    // shares its lParam, time and snapshot.
    const UINT ch = ControlCharacter(generic, ctrl && !alt);
    if (ch != 0) msgcore::PostInput(hwnd, WM_CHAR, ch, lParam, cursor, now, keys);
  }
}

void InjectChars(const char* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return;
  HWND hwnd = GetFocus();
  if (hwnd == nullptr) hwnd = GetActiveWindow();
  if (hwnd == nullptr) return;
  msgcore::KeySnapshot keys;
  POINT cursor;
  {
    InputState& s = S();
    std::lock_guard<std::mutex> guard(s.mutex);
    keys = s.keys;
    cursor = s.cursor;
  }
  const DWORD now = GetTickCount();
  for (size_t i = 0; i < length; ++i) {
    // The unsigned cast keeps bytes from 0x80 upwards from being sign-extended: 0xB0 stays 0xB0 in
    // wParam.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    msgcore::PostInput(hwnd, WM_CHAR, byte, 1, cursor, now, keys);
  }
}

SHORT GetKeyState(int vk) {
  msgcore::KeySnapshot keys;
  if (!msgcore::GetThreadKeyState(&keys)) {
    InputState& s = S();
    std::lock_guard<std::mutex> guard(s.mutex);
    keys = s.keys;
  }
  return StateWord(keys, vk);
}

// Reports only the high bit; the toggle state is left out. A key outside 0 to 255 counts as up.
SHORT GetAsyncKeyState(int vk) {
  InputState& s = S();
  std::lock_guard<std::mutex> guard(s.mutex);
  if (vk < 0 || vk > 255 || !s.keys.IsDown(static_cast<UINT>(vk))) return 0;
  return static_cast<SHORT>(static_cast<std::uint16_t>(0x8000u));
}

BOOL GetCursorPos(POINT* pt) {
  if (pt == nullptr) return FALSE;
  *pt = inputcore::CursorPos();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  InputState& s = S();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.cursor.x = x;
  s.cursor.y = y;
  return TRUE;
}

UINT GetDoubleClickTime() {
  InputState& s = S();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.doubleClickTime;
}

BOOL SetDoubleClickTime(UINT milliseconds) {
  InputState& s = S();
  std::lock_guard<std::mutex> guard(s.mutex);
  // Zero restores the default of 500 ms.
  s.doubleClickTime = milliseconds == 0 ? kDefaultDoubleClickTime : milliseconds;
  return TRUE;
}

// Also returns the cursor and the double-click time to their initial values.
void ResetInputStateForTests() {
  InputState& s = S();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.keys = msgcore::KeySnapshot();
  for (ClickMemory& c : s.clicks) c = ClickMemory();
  s.cursor = POINT();
  s.doubleClickTime = kDefaultDoubleClickTime;
}
