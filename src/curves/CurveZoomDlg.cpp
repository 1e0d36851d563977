/*
 * Lays out the zoom dialog at a fixed pixel size and connects its buttons and the mouse to the
 * view, which does the drawing and holds the zoom and cursor state. OnInitDialog sizes the
 * controls first, hands the rectangles of the hidden plot and legend controls to the view, and
 * then creates a child pane above the other controls for the picture. The view works in dialog
 * client coordinates throughout, so the pane shifts its DCs and mouse points by its own origin.
 * Zooming and paging repaint the pane, whereas dragging the cursor redraws just the cursor line
 * and the legend.
 */
#include "curves/CurveZoomDlg.h"

#include <algorithm>

#include "curves/PlanDlgInput.h"
#include "gdi/Dc.h"
#include "graphics/DrawRect.h"
#include "os/Encoding.h"
#include "ui/WindowDc.h"
#include "widgets/CtrlCommon.h"

namespace {

constexpr int kRedrawMargin = 10;

// Grows the frame at the top and right. The topmost value label is centred on the plot's upper
// edge, so half of it lies above the frame and needs this room.
RECT Extended(const RECT& frame) {
  return RECT{frame.left, frame.top - kRedrawMargin, frame.right + kRedrawMargin, frame.bottom};
}

}  // namespace

// The window the picture is painted in: the controls (the group box round
// the plot included) are windows of their own above the dialog, so the
// picture has a window above them over the plot, its labels and the legend.
// The pointer over it is the dialog's.
class CurveZoomDlg::Pane : public CWnd {
public:
  explicit Pane(CurveZoomDlg& dialog) : m_dialog(dialog) {}
  // Destroys the window while the object is still a Pane, so that messages sent during destruction
  // reach this WindowProc.
  ~Pane() override { DestroyWindow(); }
  // The pane's origin in the dialog's client coordinates.
  POINT Origin() const {
    POINT origin{};
    ::ClientToScreen(GetSafeHwnd(), &origin);
    ::ScreenToClient(m_dialog.GetSafeHwnd(), &origin);
    return origin;
  }
  void DrawCursor() {
    CClientDC dc(GetSafeHwnd());
    const POINT origin = Origin();
    // Makes dialog coordinates valid in this DC: with the pane at (8, 10), dialog point (8, 10)
    // falls on the pane's pixel (0, 0).
    dc.SetViewportOrg(-origin.x, -origin.y);
    m_dialog.m_view.DrawCursor(dc);
  }
  void DrawLegend() {
    CClientDC dc(GetSafeHwnd());
    const POINT origin = Origin();
    dc.SetViewportOrg(-origin.x, -origin.y);
    m_dialog.m_view.PaintLegend(dc);
  }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_ERASEBKGND:
        // Reports the background as erased, so that it is not cleared before the view paints over
        // it, which would flicker.
        return 1;
      case WM_PAINT: {
        CPaintDC dc(GetSafeHwnd());
        const POINT origin = Origin();
        dc.SetViewportOrg(-origin.x, -origin.y);
        m_dialog.m_view.Paint(dc);
        // The cursor is XORed on last, under the same paint clip as the picture: inside the clip
        // it meets fresh pixels, outside it the line already on screen stays.
        m_dialog.m_view.DrawCursor(dc);
        return 0;
      }
      case WM_LBUTTONDOWN:
        ::SetCapture(GetSafeHwnd());
        // The capture taken above keeps the moves coming when a drag leaves the pane.
        m_dialog.OnLButtonDown(ToDialog(lParam));
        return 0;
      case WM_MOUSEMOVE:
        m_dialog.OnMouseMove(ToDialog(lParam), (wParam & MK_LBUTTON) != 0);
        return 0;
      case WM_LBUTTONUP:
        ::ReleaseCapture();
        return 0;
      default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
  }

private:
  POINT ToDialog(LPARAM lParam) const {
    const POINT origin = Origin();
    // The coordinates are signed, as a captured drag can reach points left of or above the pane.
    return POINT{GET_X_LPARAM(lParam) + origin.x, GET_Y_LPARAM(lParam) + origin.y};
  }
  CurveZoomDlg& m_dialog;
};

CurveZoomDlg::CurveZoomDlg(HWND parent) : CDialog(MakeTemplate(), parent) {}

CurveZoomDlg::~CurveZoomDlg() = default;

DlgTemplate CurveZoomDlg::MakeTemplate() {
  DlgTemplate t = plandlg::DialogTemplate(273, 222, GbkFromUtf8("实时曲线放大"));
  const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
  t.Add(DlgItemKind::kButton, kIdGroup, "", BS_GROUPBOX, 4, 0, 264, 192)
      .Add(DlgItemKind::kStatic, kIdPlot, "", 0, 8, 10, 254, 164)
      .Add(DlgItemKind::kStatic, kIdLegend, "", 0, 8, 177, 254, 11)
      .Add(DlgItemKind::kButton, kIdHidden, "Button1", button, 226, 4, 19, 12)
      .Add(DlgItemKind::kButton, kIdStart, GbkFromUtf8("开始"), button, 4, 196, 22, 21)
      .Add(DlgItemKind::kButton, kIdPagePrev, GbkFromUtf8("前页"), button, 26, 196, 22, 21)
      .Add(DlgItemKind::kButton, kIdLeft, GbkFromUtf8("左移"), button, 48, 196, 22, 21)
      .Add(DlgItemKind::kButton, kIdRight, GbkFromUtf8("右移"), button, 70, 196, 22, 21)
      .Add(DlgItemKind::kButton, kIdPageNext, GbkFromUtf8("后页"), button, 92, 196, 22, 21)
      .Add(DlgItemKind::kButton, kIdEnd, GbkFromUtf8("结束"), button, 114, 196, 22, 21)
      .Add(DlgItemKind::kButton, kIdZoom, GbkFromUtf8("放大"), button, 145, 196, 22, 21)
      .Add(DlgItemKind::kButton, kIdClose, GbkFromUtf8("关闭"), BS_DEFPUSHBUTTON | WS_TABSTOP, 246, 196, 22, 21);
  return t;
}

RECT CurveZoomDlg::ItemRect(int id) const {
  RECT rc{};
  HWND item = GetDlgItemHwnd(id);
  // A control that does not exist yields an empty rectangle at 0, 0.
  if (item == nullptr) return rc;
  ::GetWindowRect(item, &rc);
  POINT origin{};
  ::ClientToScreen(GetSafeHwnd(), &origin);
  return RECT{rc.left - origin.x, rc.top - origin.y, rc.right - origin.x, rc.bottom - origin.y};
}

void CurveZoomDlg::LayoutControls() {
  RECT window;
  ::GetWindowRect(GetSafeHwnd(), &window);
  // The growth in each direction; half of it goes to either side of the old window, which keeps
  // its centre in place.
  const int dw = kWidth - (window.right - window.left);
  const int dh = kHeight - (window.bottom - window.top);
  ::MoveWindow(GetSafeHwnd(), window.left - dw / 2, window.top - dh / 2, kWidth, kHeight, FALSE);
  auto place = [&](int id, int x, int y, int w, int h) { ::MoveWindow(GetDlgItemHwnd(id), x, y, w, h, FALSE); };
  const RECT first = ItemRect(kIdStart);
  // 480 / 9 = 53 pixels. The six paging buttons stand edge to edge, zoom follows after a gap of 13
  // and close after one of 26.
  const int buttonWidth = kHeight / 9;
  const int buttonHeight = first.bottom - first.top;
  const int top = first.top + dh;
  int x = first.left;
  for (int id = kIdStart; id <= kIdEnd; ++id, x += buttonWidth) place(id, x, top, buttonWidth, buttonHeight);
  x += buttonWidth / 4;
  place(kIdZoom, x, top, buttonWidth, buttonHeight);
  x += buttonWidth + buttonWidth / 2;
  place(kIdClose, x, top, buttonWidth, buttonHeight);
  // Plot and group box take up the whole growth, while the legend below moves down by dh and grows
  // in width alone.
  for (int id : {kIdPlot, kIdGroup}) {
    const RECT rc = ItemRect(id);
    place(id, rc.left, rc.top, rc.right - rc.left + dw, rc.bottom - rc.top + dh);
  }
  const RECT legend = ItemRect(kIdLegend);
  place(kIdLegend, legend.left, legend.top + dh, legend.right - legend.left + dw, legend.bottom - legend.top);
}

BOOL CurveZoomDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LayoutControls();
  for (int id : {kIdPlot, kIdLegend, kIdHidden}) ::ShowWindow(GetDlgItemHwnd(id), SW_HIDE);
  plandlg::GroupBoxesToBack(GetSafeHwnd());
  {
    CClientDC dc(GetSafeHwnd());
    // Hiding the two controls leaves their rectangles intact, so they can still serve as
    // placeholders here.
    m_view.Layout(dc, ItemRect(kIdPlot), ItemRect(kIdLegend));
  }
  m_pane = std::make_unique<Pane>(*this);
  // Covers the legend as well, since the pane also draws that.
  const RECT area = CRect::Union(Extended(m_view.FrameRect()), m_view.LegendRect());
  if (m_pane->Create(nullptr, CString(), WS_CHILD | WS_VISIBLE, area, GetSafeHwnd(), 0)) {
    ::SetWindowPos(m_pane->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  UpdateData(FALSE);
  return TRUE;
}

void CurveZoomDlg::DoDataExchange(CDataExchange* dx) {
  // There is no input to save; the load pass matches the buttons to the zoom state, as paging has
  // no effect on an unzoomed picture.
  if (dx->m_bSaveAndValidate) return;
  const bool zoomed = m_view.IsZoomed();
  for (int id = kIdStart; id <= kIdEnd; ++id) ::EnableWindow(GetDlgItemHwnd(id), zoomed ? TRUE : FALSE);
  SetDlgItemText(kIdZoom, GbkFromUtf8(zoomed ? "恢复" : "放大"));
}

BOOL CurveZoomDlg::OnCommand(WORD id, WORD code, HWND) {
  if (code != BN_CLICKED || id < kIdStart || id > kIdZoom) return FALSE;
  if (id == kIdZoom) {
    UpdateData(TRUE);
    m_view.SetZoomed(!m_view.IsZoomed());
    UpdateData(FALSE);
  } else {
    // The view's Page switches on these same id numbers, so the two must change together.
    m_view.Page(id);
  }
  Redraw();
  return TRUE;
}

void CurveZoomDlg::Redraw() {
  if (!m_pane || m_pane->GetSafeHwnd() == nullptr) return;
  // The frame rectangle extended up and right, erased and painted at once.
  RECT area = Extended(m_view.FrameRect());
  const POINT origin = m_pane->Origin();
  // From dialog to pane coordinates, which InvalidateRect expects.
  ctrl::OffsetRect(area, -origin.x, -origin.y);
  ::InvalidateRect(m_pane->GetSafeHwnd(), &area, TRUE);
  ::UpdateWindow(m_pane->GetSafeHwnd());
}

void CurveZoomDlg::MoveCursorTo(POINT client) {
  const bool drawn = m_pane && m_pane->GetSafeHwnd() != nullptr;
  // XOR drawing erases the line when repeated at the same place, so this must come before the
  // offset changes. The last call then draws it at the new offset.
  if (drawn) m_pane->DrawCursor();
  m_view.SetCursorAt(client.x);
  if (drawn) {
    m_pane->DrawLegend();
    m_pane->DrawCursor();
  }
}

void CurveZoomDlg::OnLButtonDown(POINT client) { MoveCursorTo(client); }

void CurveZoomDlg::OnMouseMove(POINT client, bool leftHeld) {
  if (leftHeld) MoveCursorTo(client);
}
