// The window core: windows of our own, the source of truth of the user
// interface, with or without a screen.
//
// A window is a message target (Messages.h) with a place in a tree: a child
// window has a parent and lies in its parent's client area; a top-level
// window may have an owner, always stays above it and lies on the screen.
// Top-level windows are kept in one z-order (top first), children in a
// z-order among their siblings (a new child goes to the bottom, so the z-order
// of a dialog's controls is their creation order). A window belongs to the
// thread that created it; its handler runs only there. Call the functions of
// this header on that thread; from other threads only the queries, the posts
// and sends, and the invalidations are safe.
//
// Geometry: a window has no non-client area (no caption, border or scroll
// bars of its own; those are child controls when wanted), so its client area
// is its whole rectangle. Child rectangles are in the parent's client
// coordinates, top-level rectangles in screen coordinates.
//
// Painting: every window keeps a retained 32-bit picture of its client area.
// Invalidating adds to the window's update region (with or without erase);
// while a visible window has one, its thread's queue generates WM_PAINT after
// every posted and input message (Messages.h). Painting (WindowDc.h) clips to
// the update region and validates it, so what is not painted keeps its
// pixels. A child's pixels are its own: painting a parent never paints over
// its children, and invalidating a parent does not invalidate its children
// (RedrawWindow with RDW_ALLCHILDREN does). The picture of a top-level window
// is its own picture with its visible children composed over it; the screen
// backend shows that picture, cut to the window's region.
#pragma once

#include <memory>
#include <vector>

#include "os/CString.h"
#include "os/Messages.h"
#include "os/WinTypes.h"

class CRgn;
class CSurface;

// ---------------------------------------------------------------------------
// Styles

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags and insert-after handles.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

// GetWindow relations.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;  // the next window below
constexpr UINT GW_HWNDPREV = 3;  // the next window above
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;     // the top child

// GetAncestor relations.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

// GetWindowLong indexes.
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_ID = -12;
constexpr int GWLP_USERDATA = -21;

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;

// Standard cursors (LoadCursor).
constexpr UINT IDC_ARROW = 32512;
constexpr UINT IDC_IBEAM = 32513;
constexpr UINT IDC_WAIT = 32514;
constexpr UINT IDC_CROSS = 32515;
constexpr UINT IDC_UPARROW = 32516;
constexpr UINT IDC_SIZENWSE = 32642;
constexpr UINT IDC_SIZENESW = 32643;
constexpr UINT IDC_SIZEWE = 32644;
constexpr UINT IDC_SIZENS = 32645;
constexpr UINT IDC_SIZEALL = 32646;
constexpr UINT IDC_NO = 32648;
constexpr UINT IDC_HAND = 32649;
constexpr UINT IDC_APPSTARTING = 32650;

// ---------------------------------------------------------------------------
// Records

// What a window is created with; WM_CREATE carries a pointer to it.
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HWND hwndParent = nullptr;  // the parent (WS_CHILD) or the owner
  UINT id = 0;                // control id of a child
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  DWORD style = 0;
  const char* lpszName = nullptr;   // window text (GBK)
  const char* lpszClass = nullptr;  // a registered class, or none for the default
  DWORD dwExStyle = 0;
};

// A window class: the class style, the cursor and the background shared by
// the windows created with it.
struct WNDCLASS {
  const char* lpszClassName = nullptr;
  UINT style = CS_DBLCLKS;
  HCURSOR hCursor = nullptr;      // set by WM_SETCURSOR's default; none leaves the cursor alone
  bool hasBackground = false;     // WM_ERASEBKGND's default fills with hbrBackground
  COLORREF hbrBackground = 0;
};

// What WM_WINDOWPOSCHANGED carries (lParam).
struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;  // SWP_NOMOVE / SWP_NOSIZE when the position / size did not change
};

// ---------------------------------------------------------------------------
// Creation and destruction

// Registers (or replaces) a class; false without a name.
bool RegisterWindowClass(const WNDCLASS& wc);

// Makes the target a window: registers it with the calling thread, puts it in
// the tree, sends WM_CREATE (-1 refuses: the window is destroyed again), then
// WM_SIZE and WM_MOVE, and shows it when the style has WS_VISIBLE. A WS_CHILD
// window needs a parent window; a top-level window takes the top-level window
// of hwndParent as its owner. Returns the handle, null on failure.
HWND CreateWindowFor(CMessageTarget& target, const CREATESTRUCT& cs);

// Hides the window, destroys the windows it owns, sends WM_DESTROY, destroys
// its children, takes it out of the tree, ends its handle and sends
// WM_NCDESTROY last (to the handler object, the handle is already gone).
// Only on the owning thread.
BOOL DestroyWindow(HWND hwnd);

// ---------------------------------------------------------------------------
// State

BOOL IsWindowVisible(HWND hwnd);  // it and all its ancestors have WS_VISIBLE
BOOL IsWindowEnabled(HWND hwnd);  // the window itself has no WS_DISABLED
BOOL IsChild(HWND parent, HWND hwnd);
// Shows or hides (WM_SHOWWINDOW first). Showing invalidates the whole window
// with erase and activates a top-level window unless the command says not to;
// hiding the active window activates its owner or the next window. Returns
// whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
// Sends WM_CANCELMODE and takes the focus away when disabling, then
// WM_ENABLE. Returns whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint = TRUE);
BOOL BringWindowToTop(HWND hwnd);

BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);  // (0, 0, width, height)
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
// Maps points from one window's client coordinates to another's (null: the
// screen).
int MapWindowPoints(HWND from, HWND to, POINT* points, int count);

LONG_PTR GetWindowLong(HWND hwnd, int index);
// Styles: WS_VISIBLE and WS_DISABLED are not changed this way (ShowWindow,
// EnableWindow). Returns the previous value.
LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value);
UINT GetClassStyle(HWND hwnd);
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND parent, int id);

// Window text through WM_SETTEXT / WM_GETTEXT (their default stores and
// copies the text).
BOOL SetWindowText(HWND hwnd, const CString& text);
CString GetWindowText(HWND hwnd);
int GetWindowTextLength(HWND hwnd);

// ---------------------------------------------------------------------------
// Relations and enumeration

// The parent of a child window, the owner of a top-level window.
HWND GetParent(HWND hwnd);
HWND GetAncestor(HWND hwnd, UINT relation);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetTopWindow(HWND parent);  // null parent: the top of the top-level windows
std::vector<HWND> GetChildWindows(HWND parent);  // z-order, top first
std::vector<HWND> GetTopLevelWindows();          // z-order, top first
// The top-level windows above the given one (topmost first) that belong to
// the thread (0: any thread); visible and hidden alike, as the z-order walk
// upwards from the window meets them.
std::vector<HWND> GetWindowsAbove(HWND hwnd, DWORD threadId);
// The window that answers for a top-level window while a modal pop-up it
// owns is up: the topmost visible, enabled top-level window that it owns,
// directly or through other owned windows; the window itself (its top-level
// window) when it owns none. A press on a window disabled by a modal loop
// brings this one up.
HWND GetLastActivePopup(HWND hwnd);
// The first top-level window of the process whose text is the given text.
HWND FindWindowByText(const CString& text);
// The deepest visible window at the screen point, a top-level window's region
// respected; disabled children let the point through to their parent.
HWND WindowFromPoint(POINT screen);
HWND ChildWindowFromPoint(HWND parent, POINT client);

// ---------------------------------------------------------------------------
// Activation, focus, capture

// Activates a top-level window (WM_ACTIVATE to the old and the new one) and
// brings it to the top; disabled or hidden windows are refused.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// WM_KILLFOCUS to the old focus, WM_SETFOCUS to the new one; a window of
// another top-level window activates that first. Null takes the focus away.
// Returns the old focus.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Mouse input goes to the capture window wherever the cursor is; the window
// that loses the capture gets WM_CAPTURECHANGED.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// ---------------------------------------------------------------------------
// Invalidation and painting

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);  // null rect: all
BOOL InvalidateRgn(HWND hwnd, const CRgn* region, BOOL erase);  // null region: all
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL ValidateRgn(HWND hwnd, const CRgn* region);
// The bounds of the update region; FALSE when it is empty.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase = FALSE);
// Copies the update region; its region type (NULLREGION when empty).
int GetUpdateRgn(HWND hwnd, CRgn* region, BOOL erase = FALSE);
// Sends WM_PAINT at once when the window has something to paint.
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, const CRgn* region, UINT flags);
// Moves the pixels of the client area (or of the rectangle) by dx, dy,
// invalidates what is uncovered and, without a rectangle, moves the children.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect = nullptr, const RECT* clip = nullptr);

// The region of a top-level window in window coordinates: outside it the
// window is neither shown nor hit. Null removes it. The region is copied.
BOOL SetWindowRgn(HWND hwnd, const CRgn* region, BOOL redraw);
// Copies the region; RGN_ERROR (0) when the window has none.
int GetWindowRgn(HWND hwnd, CRgn* region);

// The composed picture of a top-level window (its own picture and its visible
// children over it), window size. False for an unknown or child window.
bool GetWindowPicture(HWND hwnd, CSurface* out);

// ---------------------------------------------------------------------------
// Cursor

// A cursor by its standard id (IDC_*) or resource id; never null for id > 0.
HCURSOR LoadCursor(UINT id);
UINT GetCursorId(HCURSOR cursor);
HCURSOR SetCursor(HCURSOR cursor);  // returns the previous cursor
HCURSOR GetCursor();

// Shows the wait cursor for its lifetime and restores the cursor before it.
class CWaitCursor {
public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();

private:
  HCURSOR m_previous;
};

// ---------------------------------------------------------------------------
// Screen, system metrics, clipboard

int GetSystemMetrics(int index);
// The screen without the task bar (here: the backend's usable area).
BOOL GetWorkArea(RECT* rect);
// Set by the backend from its display (1024 x 768 until then); tests set it.
void SetScreenSize(int width, int height);
void SetWorkArea(const RECT& rect);

// Text on the clipboard, GBK. Through the backend when one is installed.
BOOL SetClipboardText(const CString& text);
BOOL GetClipboardText(CString* text);

// ---------------------------------------------------------------------------
// Screen backend

// What shows the top-level windows on a screen. Every call comes on the
// thread that owns the window concerned.
class IWindowBackend {
public:
  virtual ~IWindowBackend() = default;
  virtual void OnTopLevelShown(HWND hwnd) = 0;
  virtual void OnTopLevelHidden(HWND hwnd) = 0;
  virtual void OnTopLevelDestroyed(HWND hwnd) = 0;
  // New rectangle (screen) or a new region: the backend reads them back.
  virtual void OnTopLevelMoved(HWND hwnd) = 0;
  virtual void OnTopLevelShapeChanged(HWND hwnd) = 0;
  // The window became the active one: raised, and the display's keyboard
  // input goes to it.
  virtual void OnTopLevelActivated(HWND hwnd) = 0;
  // The active window took the focus again (a press on it, a control of it):
  // the display's keyboard input goes to it, which a pop-up that closed may
  // have left with no window at all. Backends without a display ignore it.
  virtual void OnTopLevelFocused(HWND /*hwnd*/) {}
  virtual void OnCursorChanged(HCURSOR cursor) = 0;
  virtual void OnCaptureChanged(HWND capture) = 0;
  virtual bool SetClipboardText(const CString& text) = 0;
  virtual bool GetClipboardText(CString* text) = 0;
};

// Installs the backend (not owned); null: none (headless).
void SetWindowBackend(IWindowBackend* backend);
IWindowBackend* GetWindowBackend();

// For the backend: composes what changed in a top-level window's picture
// since the last call; false when nothing did. The picture stays valid until
// the next window operation of the owning thread.
bool ComposeDirtyPicture(HWND hwnd, RECT* dirty, const CSurface** picture);
// Marks the whole picture of a top-level window as changed (an exposure).
void MarkPictureDirty(HWND hwnd);
// For the backend: the native window of a top-level window that is being
// shown could not be made (no descriptor, memory or window-system resource
// left); the reason is what the window system said. It holds until the
// window is shown again.
void SetNativeWindowFailure(HWND hwnd, const CString& reason);
// Whether the backend could not make the native window of the top-level
// window when it was last shown, and why.
bool GetNativeWindowFailure(HWND hwnd, CString* reason);

// ---------------------------------------------------------------------------
// CWnd: the handler object of a window

// A window object: WindowProc sees every message and passes what it does
// not handle to DefWindowProc. Destroying the object destroys its window.
class CWnd : public CMessageTarget {
public:
  CWnd() = default;
  ~CWnd() override;

  // The window text, the style, the rectangle (parent client or screen
  // coordinates), the parent or owner and the control id.
  virtual BOOL CreateEx(DWORD exStyle, const char* className, const CString& text, DWORD style,
                        const RECT& rect, HWND parent, UINT id, void* createParams = nullptr);
  BOOL Create(const char* className, const CString& text, DWORD style, const RECT& rect, HWND parent,
              UINT id) {
    return CreateEx(0, className, text, style, rect, parent, id);
  }
  virtual BOOL DestroyWindow();

  // The window object of a handle when it is a CWnd; null otherwise.
  static CWnd* FromHandle(HWND hwnd);

  BOOL ShowWindow(int command) { return ::ShowWindow(GetSafeHwnd(), command); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(GetSafeHwnd(), enable); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(GetSafeHwnd()); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(GetSafeHwnd()); }
  BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    return ::MoveWindow(GetSafeHwnd(), x, y, width, height, repaint);
  }
  BOOL MoveWindow(const RECT& rect, BOOL repaint = TRUE) {
    return MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
  }
  BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(GetSafeHwnd(), insertAfter, x, y, cx, cy, flags);
  }
  void GetWindowRect(RECT* rect) const { ::GetWindowRect(GetSafeHwnd(), rect); }
  void GetClientRect(RECT* rect) const { ::GetClientRect(GetSafeHwnd(), rect); }
  void ClientToScreen(POINT* pt) const { ::ClientToScreen(GetSafeHwnd(), pt); }
  void ScreenToClient(POINT* pt) const { ::ScreenToClient(GetSafeHwnd(), pt); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(GetSafeHwnd(), nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(GetSafeHwnd(), rect, erase); }
  void InvalidateRgn(const CRgn* region, BOOL erase = TRUE) { ::InvalidateRgn(GetSafeHwnd(), region, erase); }
  void ValidateRect(const RECT* rect) { ::ValidateRect(GetSafeHwnd(), rect); }
  void UpdateWindow() { ::UpdateWindow(GetSafeHwnd()); }
  HWND SetFocus() { return ::SetFocus(GetSafeHwnd()); }
  HWND SetCapture() { return ::SetCapture(GetSafeHwnd()); }
  HWND GetParent() const { return ::GetParent(GetSafeHwnd()); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLong(GetSafeHwnd(), GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(GetSafeHwnd(), GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(GetSafeHwnd()); }
  void SetWindowText(const CString& text) { ::SetWindowText(GetSafeHwnd(), text); }
  CString GetWindowText() const { return ::GetWindowText(GetSafeHwnd()); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
    return ::SetTimer(GetSafeHwnd(), id, elapse, proc);
  }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(GetSafeHwnd(), id); }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::PostMessage(GetSafeHwnd(), message, wParam, lParam);
  }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessage(GetSafeHwnd(), message, wParam, lParam);
  }

  // Modal loop of this window (ModalLoop.h).
  int RunModalLoop();
  void EndModalLoop(int result);

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) final;

protected:
  // May change the creation record before the window is made; FALSE refuses.
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
  // Called after WM_NCDESTROY, when the handle is gone; an object made with
  // new may delete itself here.
  virtual void PostNcDestroy() {}
};

// The default handling of a message: painting validates, WM_ERASEBKGND fills
// with the class background, WM_CLOSE destroys the window, WM_SETCURSOR asks
// the parent and then sets the class cursor, WM_WINDOWPOSCHANGED sends
// WM_MOVE and WM_SIZE, WM_ACTIVATE takes the focus into the window,
// WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, WM_CANCELMODE releases the capture,
// WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH keep the window text.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
