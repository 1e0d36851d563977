#include "ui/SdlBackend.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstring>
#include <map>
#include <unordered_map>

#include "os/DescriptorWatch.h"
#include "os/Encoding.h"
#include "os/MessageCoreInternal.h"
#include "ui/Input.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "os/Thread.h"
#include "ui/CursorImages.h"
#include "ui/SdlDisplayDescriptor.h"
#include "ui/VirtualKeys.h"

// Last: with the X11 driver it brings the X headers, which define macros
// (None, Status, KeyPress ...).
#include <SDL_syswm.h>

namespace {

// Cursor resources of the runtime that have a standard look.
constexpr UINT kHandCursorResource = 136;
constexpr UINT kDragCursorResource = 229;

// Non-blocking polls (peeks) look at SDL at most this often.
constexpr auto kPeekPollSpacing = std::chrono::milliseconds(2);
// While SDL must be looked at on a time-out, a sleeping thread looks this
// often.
constexpr DWORD kPollIntervalMs = 5;
// After SDL delivered an event it is looked at on the time-out for a while:
// SDL finishes some things a little after the event that started them (a
// focus change, an input method's answer), without a byte on the display
// connection.
constexpr auto kSettleAfterEvent = std::chrono::milliseconds(250);

// The places the backend asked the window system for, oldest first, that it
// has not reported yet. The window system reports every place a window takes
// (SDL_WINDOWEVENT_MOVED), also those asked for long before: while a window
// drags itself, reports of its earlier places are still on their way when it
// is already further on, and must not take it back.
class AskedPlaces {
public:
  void Add(POINT at) {
    if (m_count == m_places.size()) Drop(1);
    m_places[(m_first + m_count) % m_places.size()] = at;
    ++m_count;
  }
  // A report of the place: whether it was asked for, and whether a later
  // place is still asked for (the report is then an old one). Drops the
  // place and every place asked for before it; a place that was never
  // asked for (the window system moved the window) drops them all.
  bool TakeReport(POINT at, bool* laterAsked) {
    for (size_t i = 0; i < m_count; ++i) {
      const POINT& p = m_places[(m_first + i) % m_places.size()];
      if (p.x != at.x || p.y != at.y) continue;
      Drop(i + 1);
      *laterAsked = m_count != 0;
      return true;
    }
    m_count = 0;
    *laterAsked = false;
    return false;
  }

private:
  void Drop(size_t count) {
    m_first = (m_first + count) % m_places.size();
    m_count -= count;
  }

  // A drag asks for a place on each pointer move; far fewer are ever on
  // their way at once.
  std::array<POINT, 16> m_places{};
  size_t m_first = 0;
  size_t m_count = 0;
};

struct NativeWindow {
  SDL_Window* window = nullptr;
  bool shaped = false;
  int width = 0;
  int height = 0;
  AskedPlaces asked;
};

UINT LetterOrDigitKey(SDL_Keycode key, SDL_Scancode scan) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + static_cast<UINT>(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + static_cast<UINT>(key - SDLK_0);
  // Layouts without Latin letters: the key's place on the keyboard.
  if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) return 'A' + static_cast<UINT>(scan - SDL_SCANCODE_A);
  if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_9) return '1' + static_cast<UINT>(scan - SDL_SCANCODE_1);
  if (scan == SDL_SCANCODE_0) return '0';
  return 0;
}

// The virtual key of an SDL key; extended marks the keys that PC keyboards
// report as extended besides the standard ones (keypad Enter).
UINT VirtualKeyOf(const SDL_Keysym& sym, bool* extended) {
  *extended = false;
  if (const UINT vk = LetterOrDigitKey(sym.sym, sym.scancode)) return vk;
  const SDL_Scancode sc = sym.scancode;
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + static_cast<UINT>(sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD1 + static_cast<UINT>(sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_ENTER:
      *extended = true;
      return VK_RETURN;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
  }
}

SDL_SystemCursor SystemCursorOf(UINT id) {
  switch (id) {
    case IDC_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
    case IDC_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
    case IDC_APPSTARTING: return SDL_SYSTEM_CURSOR_WAITARROW;
    case IDC_CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case IDC_SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case IDC_SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case IDC_SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case IDC_SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
    case IDC_SIZEALL:
    case kDragCursorResource: return SDL_SYSTEM_CURSOR_SIZEALL;
    case IDC_NO: return SDL_SYSTEM_CURSOR_NO;
    case IDC_HAND:
    case kHandCursorResource: return SDL_SYSTEM_CURSOR_HAND;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// Owns an SDL surface for the scope.
struct SurfaceGuard {
  explicit SurfaceGuard(SDL_Surface* s) : surface(s) {}
  ~SurfaceGuard() {
    if (surface != nullptr) SDL_FreeSurface(surface);
  }
  SurfaceGuard(const SurfaceGuard&) = delete;
  SurfaceGuard& operator=(const SurfaceGuard&) = delete;
  SDL_Surface* surface;
};

// The window titles go to the window system as UTF-8 (Utf8FromGbk). SDL's X11
// driver writes the legacy title property (WM_NAME, which window managers
// and tools without the newer one read) through the C library's character
// type locale; in the "C" locale that is Latin-1, and a Chinese title's bytes
// arrive there garbled. A process still in "C" takes a UTF-8 character type
// locale for it. Nothing else of the runtime reads that locale: its GBK
// texts are converted with iconv by name, and its case folding is ASCII's.
void UseUtf8CharacterTypes() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  if (current == nullptr || (std::strcmp(current, "C") != 0 && std::strcmp(current, "POSIX") != 0)) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) return;
  }
}

}  // namespace

// Where the X server said the pointer was on the screen for one of its
// pointer events, kept until the SDL event made of it comes.
struct PointerOnScreen {
  bool known = false;
  POINT at{0, 0};
};

// A core window being moved to where the window system put its window: the
// backend does not ask the window system for that place again.
struct FollowedMove {
  HWND hwnd = nullptr;
  POINT at{0, 0};
};

struct CSdlBackend::Impl {
  DWORD threadId = 0;
  bool installed = false;
  FollowedMove following;
  // With the X11 driver its own events come too: their pointer events carry
  // the pointer's screen position.
  PointerOnScreen motionAt;
  PointerOnScreen buttonAt;
  std::unordered_map<HWND, NativeWindow> windows;
  std::unordered_map<Uint32, HWND> byId;
  std::map<SDL_SystemCursor, SDL_Cursor*> cursors;
  // Cursors drawn from our own pictures, by resource id.
  std::map<UINT, SDL_Cursor*> ownCursors;
  std::chrono::steady_clock::time_point lastPeekPoll;
  std::chrono::steady_clock::time_point lastEvent;
  // The driver gets no input from outside the process (offscreen): SDL has
  // events only from calls of this thread, or from threads that push them,
  // which wake this thread (WakeOnPush).
  bool inputFromProcessOnly = false;
  // The X11 driver: a window that drags itself is followed by polling.
  bool x11Driver = false;
  // Wakes this thread when the display connection has something to read
  // (X11); made with the first SDL window, which names the connection.
  std::unique_ptr<CDescriptorWatch> displayWatch;
  bool displayLookedUp = false;

  bool OnOwnThread() const { return GetCurrentThreadId() == threadId; }

  // An event that another thread adds to SDL's queue wakes this thread's
  // waits; its own events are read by the poll that is under way.
  static int WakeOnPush(void* user, SDL_Event* /*event*/) {
    const auto* impl = static_cast<const Impl*>(user);
    if (!impl->OnOwnThread()) msgcore::WakeThread(impl->threadId);
    return 1;
  }

  void WatchDisplay(SDL_Window* window) {
    if (displayLookedUp || window == nullptr) return;
    displayLookedUp = true;
    const int fd = SdlDisplayDescriptor(window);
    if (fd >= 0) displayWatch = CDescriptorWatch::Start(fd, threadId);
  }

  // How long a sleeping thread may go without looking at SDL: as long as it
  // likes where nothing reaches SDL unannounced, else the poll interval.
  DWORD SleepLimit() const {
    if (inputFromProcessOnly) return INFINITE;
    if (!displayWatch || displayWatch->Failed()) return kPollIntervalMs;
    // A window dragging itself follows the pointer, which SDL does not
    // report while it keeps its place inside the window.
    if (x11Driver && GetCapture() != nullptr) return kPollIntervalMs;
    if (std::chrono::steady_clock::now() - lastEvent < kSettleAfterEvent) return kPollIntervalMs;
    return INFINITE;
  }

  HWND WindowOfId(Uint32 id) const {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
  }

  // The screen point of a pointer event at a position inside an SDL window:
  // where the X server put the pointer when it made the event, when it said
  // so; else the window's place plus the position. The position alone goes
  // wrong while a window drags itself: events still queued from before the
  // window moved are relative to its old place. (SDL's global pointer state
  // is no help there: it follows only the motion that input devices report,
  // not the pointer placed by a warp, as touch screens, tablets and
  // `xdotool mousemove` do it.) Touches turned into pointer events have no
  // screen position of their own.
  static POINT ScreenPoint(PointerOnScreen& native, Uint32 which, SDL_Window* window, int x, int y) {
    const bool fromServer = native.known && which != SDL_TOUCH_MOUSEID;
    native.known = false;
    if (fromServer) return native.at;
    int wx = 0;
    int wy = 0;
    if (window != nullptr) SDL_GetWindowPosition(window, &wx, &wy);
    return POINT{wx + x, wy + y};
  }

  // The pointer positions of the driver's own events; X11 only.
  void TakeNativeEvent(const SDL_SysWMmsg& msg) {
    // The pointer event before this one made no SDL event.
    FollowCapturedPointer();
#if defined(SDL_VIDEO_DRIVER_X11)
    if (msg.subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = msg.msg.x11.event;
    switch (x.type) {
      case MotionNotify: motionAt = PointerOnScreen{true, POINT{x.xmotion.x_root, x.xmotion.y_root}}; break;
      case EnterNotify:
      case LeaveNotify: motionAt = PointerOnScreen{true, POINT{x.xcrossing.x_root, x.xcrossing.y_root}}; break;
      case ButtonPress:
      case ButtonRelease: buttonAt = PointerOnScreen{true, POINT{x.xbutton.x_root, x.xbutton.y_root}}; break;
      default: break;
    }
#else
    (void)msg;
#endif
  }

  // A mask surface of the window size: opaque inside the region.
  static bool ApplyShape(NativeWindow& native, HWND hwnd) {
    CRgn region;
    const bool hasRegion = GetWindowRgn(hwnd, &region) != RGN_ERROR;
    SurfaceGuard mask(SDL_CreateRGBSurfaceWithFormat(0, std::max(1, native.width), std::max(1, native.height), 32,
                                                     SDL_PIXELFORMAT_RGBA8888));
    if (mask.surface == nullptr) return false;
    const Uint32 opaque = SDL_MapRGBA(mask.surface->format, 255, 255, 255, 255);
    SDL_FillRect(mask.surface, nullptr, hasRegion ? SDL_MapRGBA(mask.surface->format, 0, 0, 0, 0) : opaque);
    if (hasRegion) {
      for (const RECT& r : region.Data().Rects()) {
        SDL_Rect sr{r.left, r.top, r.right - r.left, r.bottom - r.top};
        SDL_FillRect(mask.surface, &sr, opaque);
      }
    }
    SDL_WindowShapeMode mode;
    mode.mode = ShapeModeBinarizeAlpha;
    mode.parameters.binarizationCutoff = 128;
    return SDL_SetWindowShape(native.window, mask.surface, &mode) == 0;
  }

  // The SDL window of the core window's owner; null for none.
  SDL_Window* OwnerNative(HWND hwnd) const {
    auto it = windows.find(GetWindow(hwnd, GW_OWNER));
    return it == windows.end() ? nullptr : it->second.window;
  }

  // Dialogs, message boxes and pop-up inputs are owned windows: for a
  // window manager they are transients of their owner's window (kept above
  // it, raised with it, not listed apart) and of the dialog type. Tool
  // windows (menus, drop-down lists) stay what they are.
  static bool IsDialogOf(HWND hwnd, SDL_Window* ownerNative) {
    return ownerNative != nullptr && (GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0;
  }

  // Makes the owned windows of a window that got a new SDL window its
  // transients again.
  void RelinkOwned(HWND owner) {
    auto made = windows.find(owner);
    if (made == windows.end()) return;
    for (auto& entry : windows) {
      if (entry.first != owner && GetWindow(entry.first, GW_OWNER) == owner && IsDialogOf(entry.first, made->second.window)) {
        SDL_SetWindowModalFor(entry.second.window, made->second.window);
      }
    }
  }

  void CreateNative(HWND hwnd) {
    RECT rc;
    if (!GetWindowRect(hwnd, &rc)) return;
    NativeWindow native;
    native.width = std::max(1, static_cast<int>(rc.right - rc.left));
    native.height = std::max(1, static_cast<int>(rc.bottom - rc.top));
    const std::string title = Utf8FromGbk(GetWindowText(hwnd));
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if ((GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* const ownerNative = OwnerNative(hwnd);
    const bool dialog = IsDialogOf(hwnd, ownerNative);
    // The type is read when SDL makes the window (X11; other drivers
    // ignore it).
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "");
    CRgn region;
    if (GetWindowRgn(hwnd, &region) != RGN_ERROR) {
      // Placed after the shape is set; SDL takes only unsigned positions here.
      native.window = SDL_CreateShapedWindow(title.c_str(), 0, 0, static_cast<unsigned>(native.width),
                                             static_cast<unsigned>(native.height), flags);
      native.shaped = native.window != nullptr && ApplyShape(native, hwnd);
    }
    if (native.window == nullptr) {
      native.window = SDL_CreateWindow(title.c_str(), rc.left, rc.top, native.width, native.height, flags);
    }
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "");
    if (native.window == nullptr) {
      SetNativeWindowFailure(hwnd, GbkFromUtf8(SDL_GetError()));
      return;
    }
    // Before it is mapped, so that the window manager sees it from the start.
    if (dialog) SDL_SetWindowModalFor(native.window, ownerNative);
    WatchDisplay(native.window);
    Place(native, rc.left, rc.top);
    SDL_ShowWindow(native.window);
    byId[SDL_GetWindowID(native.window)] = hwnd;
    windows[hwnd] = native;
    RelinkOwned(hwnd);
    MarkPictureDirty(hwnd);
  }

  // Asks the window system to put the window there.
  static void Place(NativeWindow& native, int x, int y) {
    native.asked.Add(POINT{x, y});
    SDL_SetWindowPosition(native.window, x, y);
  }

  // The window system put the window there (a window manager's move, a
  // client's XMoveWindow, its placement of a new window): the core window
  // goes there too, so that the pointer's screen positions find the windows
  // and controls where the screen shows them. A report of a place the
  // backend asked for, while a later one is still on its way, is an old one.
  void FollowNativeMove(HWND hwnd, POINT at) {
    auto it = windows.find(hwnd);
    if (it == windows.end()) return;
    bool laterAsked = false;
    it->second.asked.TakeReport(at, &laterAsked);
    if (laterAsked) return;
    RECT rc;
    if (!GetWindowRect(hwnd, &rc) || (rc.left == at.x && rc.top == at.y)) return;
    following = FollowedMove{hwnd, at};
    SetWindowPos(hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    following = FollowedMove{};
  }

  // Raises the SDL window and gives it the display's keyboard.
  void BringUp(HWND hwnd) {
    auto it = windows.find(hwnd);
    if (it == windows.end()) return;
    SDL_RaiseWindow(it->second.window);
    TakeInputFocus(it->second.window);
  }

  // A press on a window that a modal pop-up disabled, which a window
  // manager may have raised over the pop-up and given the keyboard: the
  // pop-up comes up again and takes the keyboard back. The core's own order
  // and activation have not changed (a disabled window cannot be activated),
  // so only the display is told.
  void BringUpPopupOf(HWND pressed) {
    const HWND root = GetAncestor(pressed, GA_ROOT);
    if (root == nullptr || IsWindowEnabled(root)) return;
    const HWND popup = GetLastActivePopup(root);
    if (popup == nullptr || popup == root) return;
    // Activation brings it up on the display (OnTopLevelActivated).
    if (GetActiveWindow() == popup) {
      BringUp(popup);
    } else {
      SetActiveWindow(popup);
    }
  }

  // The display's keyboard input goes to the window. Without a window
  // manager the X server gives it to no window at all once the window that
  // had it goes (a closed pop-up), until a client asks for it.
  static void TakeInputFocus(SDL_Window* window) {
    if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) == 0) return;
    SDL_SetWindowInputFocus(window);
  }

  void DestroyNative(HWND hwnd) {
    auto it = windows.find(hwnd);
    if (it == windows.end()) return;
    byId.erase(SDL_GetWindowID(it->second.window));
    SDL_DestroyWindow(it->second.window);
    windows.erase(it);
  }

  void Present() {
    for (auto& entry : windows) {
      RECT dirty;
      const CSurface* picture = nullptr;
      if (!ComposeDirtyPicture(entry.first, &dirty, &picture) || picture == nullptr) continue;
      SDL_Surface* target = SDL_GetWindowSurface(entry.second.window);
      if (target == nullptr) continue;
      const int right = std::min({static_cast<int>(dirty.right), picture->Width(), target->w});
      const int bottom = std::min({static_cast<int>(dirty.bottom), picture->Height(), target->h});
      const int width = right - dirty.left;
      const int height = bottom - dirty.top;
      if (width <= 0 || height <= 0) continue;
      if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
      const auto* src = picture->Row(dirty.top) + dirty.left;
      auto* dst = static_cast<Uint8*>(target->pixels) + dirty.top * target->pitch +
                  dirty.left * target->format->BytesPerPixel;
      SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, src, picture->Width() * 4,
                        target->format->format, dst, target->pitch);
      if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
      SDL_Rect rect{dirty.left, dirty.top, width, height};
      SDL_UpdateWindowSurfaceRects(entry.second.window, &rect, 1);
    }
  }

  void Translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_SYSWMEVENT:
        if (e.syswm.msg != nullptr) TakeNativeEvent(*e.syswm.msg);
        break;
      case SDL_MOUSEMOTION: {
        SDL_Window* w = SDL_GetWindowFromID(e.motion.windowID);
        const POINT at = ScreenPoint(motionAt, e.motion.which, w, e.motion.x, e.motion.y);
        if (w != nullptr) InjectMouseMove(at);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        SDL_Window* w = SDL_GetWindowFromID(e.button.windowID);
        const POINT at = ScreenPoint(buttonAt, e.button.which, w, e.button.x, e.button.y);
        if (w == nullptr) break;
        MouseButton button = MouseButton::kLeft;
        if (e.button.button == SDL_BUTTON_RIGHT) {
          button = MouseButton::kRight;
        } else if (e.button.button == SDL_BUTTON_MIDDLE) {
          button = MouseButton::kMiddle;
        } else if (e.button.button != SDL_BUTTON_LEFT) {
          break;
        }
        InjectMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN, at);
        if (e.type == SDL_MOUSEBUTTONDOWN) BringUpPopupOf(WindowOfId(e.button.windowID));
        break;
      }
      case SDL_MOUSEWHEEL: {
        POINT at;
        GetCursorPos(&at);
        const int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (steps != 0) InjectMouseWheel(steps * WHEEL_DELTA, at);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        bool extended = false;
        const UINT vk = VirtualKeyOf(e.key.keysym, &extended);
        if (vk != 0) InjectKey(vk, e.type == SDL_KEYDOWN, 0, extended);
        break;
      }
      case SDL_TEXTINPUT: {
        // Control characters come with their keys (Input.h).
        std::string text;
        for (const char* p = e.text.text; *p != '\0'; ++p) {
          const auto c = static_cast<unsigned char>(*p);
          if (c >= 0x20 && c != 0x7F) text.push_back(*p);
        }
        if (text.empty()) break;
        const CString gbk = GbkFromUtf8(text.c_str());
        InjectChars(gbk.c_str(), static_cast<size_t>(gbk.GetLength()));
        break;
      }
      case SDL_WINDOWEVENT: {
        const HWND hwnd = WindowOfId(e.window.windowID);
        if (hwnd == nullptr) break;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) MarkPictureDirty(hwnd);
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (e.window.event == SDL_WINDOWEVENT_MOVED) FollowNativeMove(hwnd, POINT{e.window.data1, e.window.data2});
        break;
      }
      default: break;
    }
  }

  // Presents first: showing a picture can read display events into the
  // display library's own queue, where the display watch does not see them,
  // and the reading that follows takes them out.
  void PumpEvents() {
    Present();
    SDL_Event e;
    bool any = false;
    while (SDL_PollEvent(&e) != 0) {
      any = true;
      Translate(e);
    }
    FollowCapturedPointer();
    if (any) lastEvent = std::chrono::steady_clock::now();
    // Everything there was is read: the next byte on the connection wakes
    // the thread.
    if (displayWatch) displayWatch->Arm();
  }

  // SDL makes no motion event when the pointer keeps its place inside the
  // window, which is what happens while a window drags itself along with it:
  // while the core holds the capture, a pointer motion of the X server that
  // SDL let go is a move all the same.
  void FollowCapturedPointer() {
    const PointerOnScreen motion = motionAt;
    motionAt.known = false;
    if (!motion.known || GetCapture() == nullptr) return;
    POINT known;
    GetCursorPos(&known);
    if (motion.at.x != known.x || motion.at.y != known.y) InjectMouseMove(motion.at);
  }
};

// ---------------------------------------------------------------------------

CSdlBackend::CSdlBackend(Key /*key*/) : m_impl(std::make_unique<Impl>()) {}

std::unique_ptr<CSdlBackend> CSdlBackend::Create(std::string* error) {
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Pictures are composed in memory: a plain software window surface, no
  // renderer (that would load the GL stack for nothing).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  UseUtf8CharacterTypes();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error != nullptr) *error = SDL_GetError();
    return nullptr;
  }
  auto backend = std::make_unique<CSdlBackend>(Key{});
  backend->m_impl->threadId = GetCurrentThreadId();
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool x11 = driver != nullptr && SDL_strcmp(driver, "x11") == 0;
  if (x11) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  backend->m_impl->x11Driver = x11;
  backend->m_impl->inputFromProcessOnly = driver != nullptr && SDL_strcmp(driver, "offscreen") == 0;
  SDL_AddEventWatch(&Impl::WakeOnPush, backend->m_impl.get());
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(0, &bounds) == 0) SetScreenSize(bounds.w, bounds.h);
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    RECT work;
    work.left = usable.x;
    work.top = usable.y;
    work.right = usable.x + usable.w;
    work.bottom = usable.y + usable.h;
    SetWorkArea(work);
  }
  SDL_StartTextInput();
  return backend;
}

CSdlBackend::~CSdlBackend() {
  Uninstall();
  SDL_DelEventWatch(&Impl::WakeOnPush, m_impl.get());
  // The watch ends before the display connection closes.
  m_impl->displayWatch.reset();
  while (!m_impl->windows.empty()) m_impl->DestroyNative(m_impl->windows.begin()->first);
  for (auto& cursor : m_impl->cursors) SDL_FreeCursor(cursor.second);
  for (auto& cursor : m_impl->ownCursors) SDL_FreeCursor(cursor.second);
  m_impl->cursors.clear();
  SDL_StopTextInput();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

void CSdlBackend::Install() {
  if (m_impl->installed) return;
  m_impl->installed = true;
  SetWindowBackend(this);
  SetThreadPollSource(this);
  for (HWND hwnd : GetTopLevelWindows()) {
    if (IsWindowVisible(hwnd) && GetWindowThreadId(hwnd) == m_impl->threadId) m_impl->CreateNative(hwnd);
  }
}

void CSdlBackend::Uninstall() {
  if (!m_impl->installed) return;
  m_impl->installed = false;
  if (GetWindowBackend() == this) SetWindowBackend(nullptr);
  if (m_impl->OnOwnThread()) SetThreadPollSource(nullptr);
}

void CSdlBackend::PumpNow() {
  if (m_impl->OnOwnThread()) m_impl->PumpEvents();
}

std::string CSdlBackend::VideoDriver() const {
  const char* name = SDL_GetCurrentVideoDriver();
  return name != nullptr ? name : "";
}

bool CSdlBackend::HasNativeWindow(HWND hwnd) const { return m_impl->windows.count(hwnd) != 0; }

bool CSdlBackend::IsNativeWindowShaped(HWND hwnd) const {
  auto it = m_impl->windows.find(hwnd);
  return it != m_impl->windows.end() && it->second.shaped;
}

std::uint32_t CSdlBackend::NativeWindowId(HWND hwnd) const {
  auto it = m_impl->windows.find(hwnd);
  return it == m_impl->windows.end() ? 0 : SDL_GetWindowID(it->second.window);
}

bool CSdlBackend::ReadNativePixels(HWND hwnd, CSurface* out) const {
  auto it = m_impl->windows.find(hwnd);
  if (out == nullptr || it == m_impl->windows.end()) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(it->second.window);
  if (surface == nullptr) return false;
  out->Resize(surface->w, surface->h, 0);
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const int rc = SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                                   SDL_PIXELFORMAT_RGB888, out->Data(), surface->w * 4);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return rc == 0;
}

void CSdlBackend::OnTopLevelShown(HWND hwnd) {
  if (!m_impl->OnOwnThread()) return;
  auto it = m_impl->windows.find(hwnd);
  if (it != m_impl->windows.end()) {
    SDL_ShowWindow(it->second.window);
    MarkPictureDirty(hwnd);
    return;
  }
  m_impl->CreateNative(hwnd);
}

void CSdlBackend::OnTopLevelHidden(HWND hwnd) {
  if (!m_impl->OnOwnThread()) return;
  auto it = m_impl->windows.find(hwnd);
  if (it != m_impl->windows.end()) SDL_HideWindow(it->second.window);
}

void CSdlBackend::OnTopLevelDestroyed(HWND hwnd) {
  if (m_impl->OnOwnThread()) m_impl->DestroyNative(hwnd);
}

void CSdlBackend::OnTopLevelMoved(HWND hwnd) {
  if (!m_impl->OnOwnThread()) return;
  auto it = m_impl->windows.find(hwnd);
  RECT rc;
  if (it == m_impl->windows.end() || !GetWindowRect(hwnd, &rc)) return;
  NativeWindow& native = it->second;
  const int width = std::max(1, static_cast<int>(rc.right - rc.left));
  const int height = std::max(1, static_cast<int>(rc.bottom - rc.top));
  if (width != native.width || height != native.height) {
    native.width = width;
    native.height = height;
    SDL_SetWindowSize(native.window, width, height);
    if (native.shaped) Impl::ApplyShape(native, hwnd);
    MarkPictureDirty(hwnd);
  }
  const FollowedMove& followed = m_impl->following;
  if (followed.hwnd == hwnd && followed.at.x == rc.left && followed.at.y == rc.top) return;
  Impl::Place(native, rc.left, rc.top);
}

void CSdlBackend::OnTopLevelShapeChanged(HWND hwnd) {
  if (!m_impl->OnOwnThread()) return;
  auto it = m_impl->windows.find(hwnd);
  if (it == m_impl->windows.end()) return;
  if (it->second.shaped) {
    Impl::ApplyShape(it->second, hwnd);
    return;
  }
  // Only a window made shaped can take a shape: make it anew.
  CRgn region;
  if (GetWindowRgn(hwnd, &region) == RGN_ERROR) return;
  m_impl->DestroyNative(hwnd);
  m_impl->CreateNative(hwnd);
}

void CSdlBackend::OnTopLevelActivated(HWND hwnd) {
  if (!m_impl->OnOwnThread()) return;
  auto it = m_impl->windows.find(hwnd);
  if (it == m_impl->windows.end()) return;
  // A window manager activates the raised window; without one the raise
  // moves no keyboard input, which the request for it then does.
  m_impl->BringUp(hwnd);
}

void CSdlBackend::OnTopLevelFocused(HWND hwnd) {
  if (!m_impl->OnOwnThread()) return;
  auto it = m_impl->windows.find(hwnd);
  if (it != m_impl->windows.end()) m_impl->TakeInputFocus(it->second.window);
}

void CSdlBackend::OnCursorChanged(HCURSOR cursor) {
  if (!m_impl->OnOwnThread()) return;
  if (cursor == nullptr) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  const UINT id = GetCursorId(cursor);
  CursorImage image;
  if (GetOwnCursorImage(id, image)) {
    SDL_Cursor*& own = m_impl->ownCursors[id];
    if (own == nullptr)
      own = SDL_CreateCursor(image.data.data(), image.mask.data(), CursorImage::kSize, CursorImage::kSize, image.hotX,
                             image.hotY);
    if (own != nullptr) {
      SDL_SetCursor(own);
      SDL_ShowCursor(SDL_ENABLE);
      return;
    }
  }
  const SDL_SystemCursor kind = SystemCursorOf(id);
  SDL_Cursor*& made = m_impl->cursors[kind];
  if (made == nullptr) made = SDL_CreateSystemCursor(kind);
  if (made != nullptr) SDL_SetCursor(made);
  SDL_ShowCursor(SDL_ENABLE);
}

void CSdlBackend::OnCaptureChanged(HWND capture) {
  if (!m_impl->OnOwnThread()) return;
  SDL_CaptureMouse(capture != nullptr ? SDL_TRUE : SDL_FALSE);
}

bool CSdlBackend::SetClipboardText(const CString& text) {
  return SDL_SetClipboardText(Utf8FromGbk(text).c_str()) == 0;
}

bool CSdlBackend::GetClipboardText(CString* text) {
  if (text == nullptr || SDL_HasClipboardText() != SDL_TRUE) return false;
  char* utf8 = SDL_GetClipboardText();
  if (utf8 == nullptr) return false;
  *text = GbkFromUtf8(utf8);
  SDL_free(utf8);
  return true;
}

DWORD CSdlBackend::PollInterval() const { return m_impl->SleepLimit(); }

void CSdlBackend::Poll(bool block) {
  if (!m_impl->OnOwnThread()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!block && now - m_impl->lastPeekPoll < kPeekPollSpacing) return;
  m_impl->lastPeekPoll = now;
  m_impl->PumpEvents();
}
