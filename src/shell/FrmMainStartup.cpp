#include "shell/FrmMainStartup.h"

#include "shell/RuntimeApp.h"

#include <cstdio>

#include "common/MainWindowMessages.h"
#include "common/ShellServices.h"
#include "gdi/Dc.h"
#include "os/Encoding.h"
#include "os/FileSystem.h"
#include "os/GdiTypes.h"
#include "os/MessageBox.h"
#include "gdi/Region.h"
#include "os/StringTable.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "ui/WindowDc.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageStartup.h"

HWND g_hMainWnd = nullptr;
RECT g_rcViewArea = {0, 0, 0, 0};

namespace {
// The skin bitmap's pixels of this colour lie outside the window.
constexpr COLORREF kSkinColourKey = RGB(255, 0, 0);
// What the idle window shows where no skin picture is.
constexpr COLORREF kIdleBackground = RGB(0, 0, 0);
constexpr DWORD kTickPeriodMs = 100;
}  // namespace

// Posts WMU_TICK to the main window every 100 ms until it is asked to stop
// (the frame stops it before its window goes away).
class CTickerThread final : public CWinThread {
public:
  CTickerThread() { m_bAutoDelete = FALSE; }
  int Run() override {
    while (m_stop.Wait(kTickPeriodMs) == WAIT_TIMEOUT) {
      const HWND target = g_hMainWnd;
      if (target != nullptr) ::PostMessage(target, WMU_TICK, 0, 0);
    }
    return 0;
  }
  void Stop() {
    m_stop.SetEvent();
    WaitForEnd(INFINITE);
  }

private:
  CEvent m_stop{FALSE, TRUE};
};

CFrmMainStartup::CFrmMainStartup() = default;

CFrmMainStartup::~CFrmMainStartup() {
  StopTicker();
  if (GetSafeHwnd() != nullptr) DestroyWindow();
  if (g_hMainWnd != nullptr && !::IsWindow(g_hMainWnd)) g_hMainWnd = nullptr;
}

BOOL CFrmMainStartup::CreateMainWindow() {
  // The creation rectangle covers the screen with the frame edges outside it.
  const int dx = GetSystemMetrics(SM_CXBORDER) + GetSystemMetrics(SM_CXDLGFRAME);
  const int dy = GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYDLGFRAME);
  const RECT rc = {-dx, -dy, GetSystemMetrics(SM_CXSCREEN) + dx, GetSystemMetrics(SM_CYSCREEN) + dy};
  return CreateEx(0, nullptr, CString(), WS_OVERLAPPEDWINDOW, rc, nullptr, 0);
}

BOOL CFrmMainStartup::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  return TRUE;
}

LRESULT CFrmMainStartup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate();
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      CPaintDC dc(GetSafeHwnd());
      PaintIdleScreen(dc);
      return 0;
    }
    case WM_DESTROY:
      StopTicker();
      if (g_hMainWnd == GetSafeHwnd()) {
        g_hMainWnd = nullptr;
        SetMainWindowTarget(nullptr);
      }
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  if (message == WMU_TICK) {
    OnTick();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

int CFrmMainStartup::OnCreate() {
  g_hMainWnd = GetSafeHwnd();
  SetMainWindowTarget(g_hMainWnd);
  if (!OpenStorage()) {
    // No file explorer is started here: the message is all the operator gets.
    IShellServices* services = GetShellServices();
    if (services != nullptr) {
      services->MessageBoxRes(IDS_DISK_INIT_FAILED, MB_OK | MB_ICONSTOP, nullptr);
    } else {
      ShowMessageBox(LoadResString(IDS_DISK_INIT_FAILED), CString(), MB_OK | MB_ICONSTOP);
    }
    g_hMainWnd = nullptr;
    SetMainWindowTarget(nullptr);
    return -1;
  }
  if (!OnStorageReady()) {
    g_hMainWnd = nullptr;
    SetMainWindowTarget(nullptr);
    return -1;
  }
  m_pTicker = std::make_unique<CTickerThread>();
  if (!m_pTicker->CreateThread()) {
    // Without it the frame's 100-ms work would never run: the program does
    // not start without it.
    std::fprintf(stderr, "vexo_runtime: the ticker thread of the main window could not be made (%s)\n",
                 DescribeThreadStartError(m_pTicker->GetStartError()));
    m_pTicker.reset();
    g_hMainWnd = nullptr;
    SetMainWindowTarget(nullptr);
    return -1;
  }
  ApplyBorderlessStyle();
  PlaceFromSkin();
  ShapeFromSkinBitmap();
  OnWindowPlaced();
  return 0;
}

bool CFrmMainStartup::OpenStorage() {
  m_pDiskSet = std::make_unique<CStorageDiskSet>();
  if (StartStorageContainer(*m_pDiskSet)) return true;
  m_pDiskSet.reset();
  return false;
}

void CFrmMainStartup::ApplyBorderlessStyle() {
  ModifyStyle(WS_CAPTION | WS_SYSMENU | WS_BORDER | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0,
              SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  SetWindowText(GbkFromUtf8(kWindowTitleUtf8));
}

void CFrmMainStartup::PlaceFromSkin() {
  if (!g_strSkinPath.IsEmpty()) {
    m_skin.Load(g_strSkinPath);
    const std::string& problem = m_skin.GetLoadProblem();
    if (!problem.empty()) std::fprintf(stderr, "vexo_runtime: %s\n", problem.c_str());
  }
  RECT work = {0, 0, 0, 0};
  GetWorkArea(&work);
  const RECT& win = m_skin.m_rcWindow;
  const int width = win.right - win.left;
  const int height = win.bottom - win.top;
  const int x = work.left + ((work.right - work.left) - width) / 2;
  const int y = work.top + ((work.bottom - work.top) - height) / 2;
  MoveWindow(x, y, width, height);
  g_rcViewArea = m_skin.m_rcView;
}

void CFrmMainStartup::ShapeFromSkinBitmap() {
  if (m_skin.m_strBitmapFile.IsEmpty()) return;
  const CString path = GetAppFilePath(m_skin.m_strBitmapFile);
  if (!FileExists(path)) return;
  // A bitmap that does not load leaves the window unshaped.
  if (m_skin.IsEmpty()) return;
  CRgn region;
  if (!CreateSkinRegion(m_skin, kSkinColourKey, region, m_nSkinWidth, m_nSkinHeight)) return;
  SetWindowPos(nullptr, 0, 0, m_nSkinWidth, m_nSkinHeight, SWP_NOMOVE | SWP_NOZORDER);
  m_bShaped = ::SetWindowRgn(GetSafeHwnd(), &region, TRUE) != FALSE;
}

void CFrmMainStartup::OnClose() {
  if (m_skin.m_bClosing) return;
  CloseForGood();
}

void CFrmMainStartup::CloseForGood() {
  m_skin.SetClosing();
  DestroyWindow();
}

void CFrmMainStartup::SetContentTop(int top) {
  m_nContentTop = top;
  g_rcViewArea = m_skin.m_rcView;
  g_rcViewArea.top += top;
  g_rcViewArea.bottom += top;
  if (m_bShaped) {
    CRgn region;
    int width = 0;
    int height = 0;
    if (CreateSkinRegion(m_skin, kSkinColourKey, region, width, height)) {
      region.OffsetRgn(0, top);
      if (top > 0) {
        CRgn strip;
        strip.CreateRectRgn(0, 0, width, top);
        region.CombineRgn(&region, &strip, RGN_OR);
      }
      ::SetWindowRgn(GetSafeHwnd(), &region, TRUE);
    }
  }
  Invalidate(FALSE);
}

void CFrmMainStartup::PaintIdleScreen(CDC& dc) {
  RECT client = {0, 0, 0, 0};
  GetClientRect(&client);
  if (m_skin.IsEmpty()) {
    dc.FillSolidRect(&client, kIdleBackground);
    return;
  }
  // The bitmap at its own size in the skin's window rectangle moved to the
  // origin, below the strip of the menu bar when one shows: the run's menu
  // strip grows the window whether or not a bar shows in it, and the
  // picture must stay where the window's shape, the zones and the view are.
  // What the grown window has beside the skin lies outside that shape.
  const RECT& win = m_skin.m_rcWindow;
  const RECT skin = {0, m_nContentTop, win.right - win.left, m_nContentTop + (win.bottom - win.top)};
  m_skin.Draw(&skin, &dc);
  dc.ExcludeClipRect(&skin);
  dc.FillSolidRect(&client, kIdleBackground);
}

void CFrmMainStartup::StopTicker() {
  if (!m_pTicker) return;
  m_pTicker->Stop();
  m_pTicker.reset();
}
