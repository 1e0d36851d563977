// The controls' host over the user-window view and the main frame: the
// view's coordinate mapping, invalidation, client rectangle, last mouse
// point and window, the shown window's background colour, and the frame's
// window names. The frame installs it for a run and takes it away at the
// stop.
#pragma once

#include "controls/CtrlSupport.h"

class C0FrmMain;
class C0VwDraw;

class CViewControlHost final : public IControlHost {
public:
  explicit CViewControlHost(const C0FrmMain* frame) : m_pFrame(frame) {}

  void DocToClient(CDrawView* pView, RECT* pRect) override;
  void InvalidateClient(CDrawView* pView, const RECT* pRect, BOOL bErase) override;
  bool GetClientRect(CDrawView* pView, RECT* pRect) override;
  bool GetLastMousePoint(CDrawView* pView, POINT* pPoint) override;
  HWND GetViewWindow(CDrawView* pView) override;
  std::int32_t FindWindowIdByName(const CString& name) override;
  // The background colour of the window the user-window view shows.
  bool GetWindowBackColor(CDrawView* pView, COLORREF* pColor) override;

private:
  // The user-window view when pView is it; null for another or no view.
  static C0VwDraw* AsUserView(CDrawView* pView);

  const C0FrmMain* m_pFrame;
};
