// Device contexts on a window's retained picture: the paint DC that
// WM_PAINT handlers draw through (clipped to the update region, which it
// validates) and the client DC for drawing outside WM_PAINT.
#pragma once

#include <memory>

#include "gdi/Dc.h"
#include "os/WinTypes.h"

class CSurface;

struct PAINTSTRUCT {
  CDC* hdc = nullptr;
  BOOL fErase = FALSE;  // TRUE: WM_ERASEBKGND did not erase, the painter must
  RECT rcPaint;         // bounds of the region being painted (client coordinates)
};

namespace wnddc {
// Keeps the window's picture alive for as long as a DC draws into it, even
// when the window goes away meanwhile.
struct SurfaceHold {
  explicit SurfaceHold(HWND hwnd);
  std::shared_ptr<CSurface> surface;
};
}  // namespace wnddc

// BeginPaint on construction, EndPaint on destruction. Between them the DC
// draws into the window's picture clipped to the region being painted (in
// client coordinates: device = client pixels).
class CPaintDC : private wnddc::SurfaceHold, public CDC {
public:
  explicit CPaintDC(HWND hwnd);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

  HWND m_hWnd;
  PAINTSTRUCT m_ps;
};

// A DC on the whole client area; what it draws is shown when it goes away.
class CClientDC : private wnddc::SurfaceHold, public CDC {
public:
  explicit CClientDC(HWND hwnd);
  ~CClientDC();
  CClientDC(const CClientDC&) = delete;
  CClientDC& operator=(const CClientDC&) = delete;

  HWND m_hWnd;
};

// Takes the update region of the window into the DC's clip region (the DC
// must draw into the window's picture), validates it, sends WM_ERASEBKGND
// (wParam: the DC) when erasing was asked, and fills the paint record.
// FALSE for an unknown window.
BOOL BeginPaint(HWND hwnd, CDC* dc, PAINTSTRUCT* ps);
// Makes what was painted visible in the top-level window's picture.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
