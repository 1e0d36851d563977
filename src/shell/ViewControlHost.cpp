/*
 * Answers the controls by forwarding to the view or the frame once the pointers are checked; with
 * one missing, the result is false, null, -1 or no action. What a CDrawView itself offers is asked
 * of pView directly, while the last mouse point and the background colour first pass through
 * AsUserView.
 */
#include "shell/ViewControlHost.h"

#include "shell/FrmMain.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "ui/Window.h"

// Compares addresses instead of casting pView down, so a different kind of view is never used as a
// C0VwDraw.
C0VwDraw* CViewControlHost::AsUserView(CDrawView* pView) {
  C0VwDraw* view = GetUserView();
  return view != nullptr && static_cast<CDrawView*>(view) == pView ? view : nullptr;
}

void CViewControlHost::DocToClient(CDrawView* pView, RECT* pRect) {
  if (pView != nullptr && pRect != nullptr) pView->DocToClient(pRect);
}

void CViewControlHost::InvalidateClient(CDrawView* pView, const RECT* pRect, BOOL bErase) {
  if (pView != nullptr && pView->GetViewWindow() != nullptr) pView->InvalidateClient(pRect, bErase);
}

bool CViewControlHost::GetClientRect(CDrawView* pView, RECT* pRect) {
  if (pView == nullptr || pRect == nullptr) return false;
  const HWND hwnd = pView->GetViewWindow();
  return hwnd != nullptr && ::GetClientRect(hwnd, pRect) != FALSE;
}

bool CViewControlHost::GetLastMousePoint(CDrawView* pView, POINT* pPoint) {
  C0VwDraw* view = AsUserView(pView);
  return view != nullptr && view->GetLastMousePoint(pPoint);
}

HWND CViewControlHost::GetViewWindow(CDrawView* pView) {
  return pView != nullptr ? pView->GetViewWindow() : nullptr;
}

std::int32_t CViewControlHost::FindWindowIdByName(const CString& name) {
  // An empty name gives -1 without asking the frame.
  return m_pFrame != nullptr && !name.IsEmpty() ? m_pFrame->FindWindowIdByName(name) : -1;
}

bool CViewControlHost::GetWindowBackColor(CDrawView* pView, COLORREF* pColor) {
  const C0VwDraw* view = AsUserView(pView);
  const C0DocUser* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (doc == nullptr || pColor == nullptr) return false;
  *pColor = doc->m_settings.crBackground;
  return true;
}
