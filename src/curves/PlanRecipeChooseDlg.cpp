/*
 * Lets the operator pick one recipe from a list, with a preview of its curve, and open an editor
 * on the recipes. A selection change measures the time and value ranges of the chosen recipe and
 * invalidates the preview pane, whose paint handler calls back into DrawPreview. DrawPreview sets
 * the rectangle and label sizes that the label and curve methods then read, so those run only
 * after it has measured. The dialog works on the caller's profile set by reference: accepted edits
 * change it directly and are followed by the save callback.
 */
#include "curves/PlanRecipeChooseDlg.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "curves/PlanDlgInput.h"
#include "curves/PlanRecipeDlg.h"
#include "gdi/Dc.h"
#include "gdi/TextRenderer.h"
#include "ui/WindowDc.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "widgets/CtrlButton.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlList.h"

namespace {

// Beyond this a pixel position lies far outside any preview: positions are
// clamped to it before they become integers.
constexpr double kPixelLimit = 1.0e6;

LOGPEN Pen(int width, COLORREF color) {
  LOGPEN pen;
  pen.lopnStyle = PS_INSIDEFRAME;
  pen.lopnWidth.x = width;
  pen.lopnWidth.y = 0;
  pen.lopnColor = color;
  return pen;
}

// A position as a pixel: truncated, NaN as 0, clamped so that no infinite or
// huge value reaches the integer conversion.
int Pixel(double position) {
  if (!(position == position)) return 0;
  return static_cast<int>(std::max(-kPixelLimit, std::min(kPixelLimit, position)));
}

// Where a value lies along an axis of `length` pixels from `origin`: the
// share of (value - low) in (high - low). An axis without a span (or with
// one too large to divide by) puts everything at its middle.
int AxisPixel(int origin, int length, double value, double low, double high) {
  const double span = high - low;
  if (!(span != 0.0) || !std::isfinite(span)) return origin + length / 2;
  // With origin 20, length 100 and a range of 10 to 30, the value 15 lands at 20 + 5 * 100 / 20 =
  // 45. A range given in reverse also works, as the signs cancel.
  return Pixel(origin + (value - low) * length / span);
}

}  // namespace

// Holds the GDI pens of one paint together, so that they are created and released as a group.
struct CPlanRecipeChooseDlg::Pens {
  CPen vMajor, vMinor, hMajor, hMinor, frame;
};

// The window the preview is painted in: the controls are windows of their
// own that cover the dialog, the group box around the preview included, so
// the preview has a window above them, a few pixels larger than the marked
// area so that the labels reaching past it are not cut.
class CPlanRecipeChooseDlg::PreviewPane : public CWnd {
public:
  static constexpr int kMargin = 3;
  explicit PreviewPane(CPlanRecipeChooseDlg& dialog) : m_dialog(dialog) {}
  // Destroys the window while this class's members still exist, so messages sent during
  // destruction do not meet a half-destroyed object.
  ~PreviewPane() override { DestroyWindow(); }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Claims the erase as done: painting fills the whole client area anyway, and a separate erase
    // would flicker.
    if (message == WM_ERASEBKGND) return 1;
    if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
    CPaintDC dc(GetSafeHwnd());
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    // Dialog client coordinates: the pane's origin lies at its place there.
    POINT origin{};
    ::ClientToScreen(GetSafeHwnd(), &origin);
    ::ScreenToClient(m_dialog.GetSafeHwnd(), &origin);
    // Lets DrawPreview use dialog coordinates. If the pane sits at (20, 150) in the dialog, the
    // origin becomes (-20, -150) and dialog point (20, 150) falls on the pane's corner.
    dc.SetViewportOrg(-origin.x, -origin.y);
    m_dialog.DrawPreview(dc);
    return 0;
  }

private:
  CPlanRecipeChooseDlg& m_dialog;
};

// Keeps a reference to the profiles, which must therefore outlive the dialog.
CPlanRecipeChooseDlg::CPlanRecipeChooseDlg(CPlanProfileSet& profiles, std::function<void(HWND owner)> save, HWND parent,
                                           IPopupInput* input)
    : CDialog(MakeTemplate(), parent), m_profiles(profiles), m_save(std::move(save)), m_pInput(input) {}

CPlanRecipeChooseDlg::~CPlanRecipeChooseDlg() = default;

CString CPlanRecipeChooseDlg::Heading() { return GbkFromUtf8("请选择分段点配方"); }

DlgTemplate CPlanRecipeChooseDlg::MakeTemplate() {
  DlgTemplate t = plandlg::DialogTemplate(187, 221, CString());
  const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
  t.Add(DlgItemKind::kButton, -1, Heading(), BS_GROUPBOX, 7, 3, 173, 90)
      .Add(DlgItemKind::kListBox, kIdList, "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 16, 13, 154, 76)
      .Add(DlgItemKind::kButton, -1, GbkFromUtf8("计划曲线预览"), BS_GROUPBOX, 7, 98, 173, 98)
      .Add(DlgItemKind::kStatic, kIdPreviewArea, "", WS_BORDER, 16, 109, 154, 85)
      .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON | WS_TABSTOP, 18, 201, 39, 13)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("放弃"), button, 75, 201, 39, 13)
      .Add(DlgItemKind::kButton, kIdEdit, GbkFromUtf8("编辑"), button, 131, 201, 39, 13);
  return t;
}

std::unique_ptr<CWnd> CPlanRecipeChooseDlg::MakeControl(const DlgItemTemplate& item) {
  if (item.id == kIdList) {
    auto list = std::make_unique<CListBox>();
    // m_list only observes the list box; ownership passes to the caller with the returned pointer.
    m_list = list.get();
    return list;
  }
  return CDialog::MakeControl(item);
}

// Sets the preview's pens and grid counts. The minor count is the number of steps within one major
// step, so 4 major and 2 minor give 8 steps along an axis.
void CPlanRecipeChooseDlg::SetPens() {
  FramePen = Pen(2, RGB(0, 0, 128));
  HMajorPen = Pen(1, RGB(128, 128, 128));
  HMinorPen = Pen(1, RGB(208, 208, 208));
  VMajorPen = Pen(1, RGB(128, 128, 128));
  VMinorPen = Pen(1, RGB(208, 208, 208));
  HMinorCount = 2;
  HMajorCount = 4;
  VMajorCount = 4;
  VMinorCount = 2;
}

void CPlanRecipeChooseDlg::FillList() {
  m_list->ResetContent();
  for (const CPlanRecipe& r : m_profiles.Recipes) m_list->AddString(r.Name);
}

BOOL CPlanRecipeChooseDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // No caption bar; the window system names the window by its heading.
  SetWindowText(Heading());
  ::ShowWindow(GetDlgItemHwnd(kIdPreviewArea), SW_HIDE);
  plandlg::GroupBoxesToBack(GetSafeHwnd());
  RECT area;
  ::GetWindowRect(GetDlgItemHwnd(kIdPreviewArea), &area);
  // The hidden marker control still has its place from the template. Its screen corner is
  // converted to dialog coordinates, because the pane is created as a child of the dialog.
  POINT corner{area.left, area.top};
  ::ScreenToClient(GetSafeHwnd(), &corner);
  const int m = PreviewPane::kMargin;
  m_pane = std::make_unique<PreviewPane>(*this);
  // Widens the marked area by the margin on all sides: a marker from 20 to 300 gives a pane from
  // 17 to 303.
  const RECT paneRect = ctrl::MakeRect(corner.x - m, corner.y - m, corner.x + (area.right - area.left) + m,
                                       corner.y + (area.bottom - area.top) + m);
  if (m_pane->Create(nullptr, CString(), WS_CHILD | WS_VISIBLE, paneRect, GetSafeHwnd(), 0)) {
    ::SetWindowPos(m_pane->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  if (m_list != nullptr) {
    m_list->SetItemHeight(kItemHeight);
    const int count = static_cast<int>(m_profiles.Recipes.size());
    if (count > 0) {
      FillList();
      // Remembers the caller's index before it is forced into range, so that OnOK compares with
      // what was in use, not with the fallback row 0.
      InitialSelection = Selection;
      if (Selection < 0 || Selection >= count) Selection = 0;
      if (m_list->SetCurSel(Selection) == LB_ERR) Selection = -1;
    }
  }
  // Setting the selection from code sends no LBN_SELCHANGE, so the ranges are measured by a direct
  // call.
  OnSelChange();
  SetPens();
  return TRUE;
}

void CPlanRecipeChooseDlg::OnSelChange() {
  if (m_list == nullptr) return;
  Selection = m_list->GetCurSel();
  if (Selection >= 0 && Selection < static_cast<int>(m_profiles.Recipes.size())) {
    const CPlanRecipe& r = m_profiles.Recipes[static_cast<size_t>(Selection)];
    // Resets the ranges first, so a recipe without valid points gives 0 to 0 instead of the
    // previous recipe's range.
    TimeMin = TimeMax = ValueMin = ValueMax = 0;
    float t = 0, v = 0;
    // GetValidPoint returns 0 past the last point, which ends the loop. The first point seeds all
    // four extremes; otherwise the zeros would widen a range such as 50 to 80.
    for (int i = 0; r.GetValidPoint(i, t, v); ++i) {
      if (i == 0) {
        TimeMin = TimeMax = t;
        ValueMin = ValueMax = v;
        continue;
      }
      TimeMin = std::min(TimeMin, t);
      TimeMax = std::max(TimeMax, t);
      ValueMin = std::min(ValueMin, v);
      ValueMax = std::max(ValueMax, v);
    }
  }
  Invalidate();
  if (m_pane && m_pane->GetSafeHwnd() != nullptr) m_pane->Invalidate();
}

// Also reached by a double click in the list. Refusing the change restores the initial index but
// still closes with IDOK, so the caller has to read Selection to learn the outcome.
void CPlanRecipeChooseDlg::OnOK() {
  Selection = m_list != nullptr ? m_list->GetCurSel() : -1;
  if (Selection != InitialSelection && plandlg::Ask(GetSafeHwnd(), "是否更换配方?", MB_YESNO) != IDYES) {
    Selection = InitialSelection;
  }
  EndDialog(IDOK);
}

void CPlanRecipeChooseDlg::OnEdit() {
  CPlanRecipeDlg editor(GetSafeHwnd(), m_pInput);
  editor.CopyRecipes(m_profiles.Recipes, 1);
  editor.ShownTimeUnit = EditorTimeUnit;
  editor.CurIndex = m_list != nullptr ? m_list->GetCurSel() : -1;
  if (m_editorHook) editor.SetInitHook(m_editorHook);
  // A cancelled or unmodified edit leaves here, before the list, the selection or the save
  // callback is touched.
  if (editor.DoModal() != IDOK || !editor.IsModified()) return;
  editor.CopyRecipes(m_profiles.Recipes, 0);
  if (m_list != nullptr) {
    FillList();
    // The rows may differ after an edit, so the old index is not reused. OnSelChange then measures
    // the recipe now selected, again because SetCurSel sends no notification.
    m_list->SetCurSel(0);
  }
  OnSelChange();
  if (m_save) m_save(GetSafeHwnd());
}

BOOL CPlanRecipeChooseDlg::OnCommand(WORD id, WORD code, HWND) {
  if (id == kIdList) {
    if (code == LBN_SELCHANGE) OnSelChange();
    else if (code == LBN_DBLCLK) OnOK();
    return TRUE;
  }
  if (id == kIdEdit && code == BN_CLICKED) {
    OnEdit();
    return TRUE;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// Preview

CString CPlanRecipeChooseDlg::ValueLabel(float value) {
  CString s;
  s.Format("%1.2f", static_cast<double>(value));
  return s;
}

// Formats a time as minutes and seconds: 90.5 is rounded to 90 and gives 1:30, while 90.6 gives
// 1:31.
CString CPlanRecipeChooseDlg::TimeLabel(double seconds) {
  // Whole seconds, an exact half rounded down; clamped into what an int holds.
  double rounded = std::ceil(seconds - 0.5);
  // NaN is the one value that differs from itself. It must go before the cast, whose result would
  // be undefined for it, as for a number too large for an int.
  if (!(rounded == rounded)) rounded = 0;
  rounded = std::max(-2147483647.0, std::min(2147483647.0, rounded));
  const int whole = static_cast<int>(rounded);
  CString s;
  s.Format("%d:%d", whole / 60, whole % 60);
  return s;
}

// Paints the whole preview in dialog coordinates: measure the labels, fill the plot, then grid,
// labels and curve. The curve comes last so that the grid does not cross it.
void CPlanRecipeChooseDlg::DrawPreview(CDC& dc) {
  HWND area = GetDlgItemHwnd(kIdPreviewArea);
  if (area == nullptr) return;
  ::GetWindowRect(area, &PreviewRect);
  POINT origin{};
  ::ClientToScreen(GetSafeHwnd(), &origin);
  // GetWindowRect delivers screen coordinates; subtracting the dialog's client origin turns them
  // into dialog coordinates.
  ctrl::OffsetRect(PreviewRect, -origin.x, -origin.y);
  // The pens outlive the DC state that selects them (restored below).
  Pens pens;
  pens.vMajor.CreatePenIndirect(&VMajorPen);
  pens.vMinor.CreatePenIndirect(&VMinorPen);
  pens.hMajor.CreatePenIndirect(&HMajorPen);
  pens.hMinor.CreatePenIndirect(&HMinorPen);
  pens.frame.CreatePenIndirect(&FramePen);
  const int saved = dc.SaveDC();
  ctrl::SelectFont(dc, GetDialogFont());
  const SIZE maxText = dc.GetTextExtent(ValueLabel(ValueMax));
  const SIZE minText = dc.GetTextExtent(ValueLabel(ValueMin));
  // The wider of the two extreme labels sets the left column. The dialog font must already be
  // selected, or the measured sizes would belong to another font.
  LabelWidth = std::max(maxText.cx, minText.cx) + 6;
  LabelHeight = maxText.cy + 3;
  RECT plot = PreviewRect;
  plot.left += LabelWidth;
  plot.bottom -= LabelHeight;
  // When the labels need more room than the preview has, the plot shrinks to nothing instead of
  // turning inside out.
  plot.left = std::min(plot.left, plot.right);
  plot.bottom = std::max(plot.bottom, plot.top);
  dc.FillSolidRect(&plot, RGB(255, 255, 255));
  DrawGrid(dc, plot, pens);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  DrawValueLabels(dc, maxText.cy);
  DrawTimeLabels(dc);
  DrawCurve(dc, plot);
  // Deselects the pens before they are destroyed and lifts the clipping set by DrawCurve.
  dc.RestoreDC(saved);
}

void CPlanRecipeChooseDlg::DrawGrid(CDC& dc, const RECT& plot, Pens& pens) {
  CPen& vMajor = pens.vMajor;
  CPen& vMinor = pens.vMinor;
  CPen& hMajor = pens.hMajor;
  CPen& hMinor = pens.hMinor;
  const int width = plot.right - plot.left;
  const int height = plot.bottom - plot.top;
  const int vn = VMajorCount * VMinorCount;
  // The outer edges are left to the frame, so the lines run from 1 to vn - 1. With 4 major and 2
  // minor steps that is 1 to 7, where 2, 4 and 6 take the major pen.
  for (int i = 1; i < vn; ++i) {
    dc.SelectObject(VMinorCount != 0 && i % VMinorCount == 0 ? &vMajor : &vMinor);
    // Multiplying before dividing keeps rounding errors from adding up: a width of 100 in 8 steps
    // gives 12, 25, 37, 50.
    const int x = plot.left + width * i / vn;
    dc.MoveTo(x, plot.top + 1);
    dc.LineTo(x, plot.bottom - 2);
  }
  const int hn = HMajorCount * HMinorCount;
  for (int i = 1; i < hn; ++i) {
    dc.SelectObject(HMinorCount != 0 && i % HMinorCount == 0 ? &hMajor : &hMinor);
    const int y = plot.top + height * i / hn;
    dc.MoveTo(plot.left + 1, y);
    dc.LineTo(plot.right - 2, y);
  }
  // The frame pen stays selected: the curve is drawn with it.
  dc.SelectObject(&pens.frame);
  // Without the hollow brush, Rectangle would fill the plot and cover the grid just drawn.
  dc.SelectStockObject(HOLLOW_BRUSH);
  dc.Rectangle(&plot);
}

void CPlanRecipeChooseDlg::DrawValueLabels(CDC& dc, int textHeight) {
  RECT column = PreviewRect;
  column.right = std::min<LONG>(PreviewRect.left - 4 + LabelWidth, PreviewRect.right);
  column.bottom = std::max<LONG>(PreviewRect.bottom - LabelHeight, PreviewRect.top);
  const int columnHeight = column.bottom - column.top;
  const int n = HMajorCount;
  // Testing n inside the condition skips the loop, and the divisions by n, when there are no major
  // steps.
  for (int i = 0; i <= n && n > 0; ++i) {
    // Runs from the maximum down to the minimum, in step with the major lines: 100 to 0 in four
    // steps gives 100, 75, 50, 25, 0.
    const float value = ValueMax - static_cast<float>(i) * (ValueMax - ValueMin) / static_cast<float>(n);
    int top = column.top - textHeight / 2 + i * columnHeight / n;
    // Inner labels are centred on their grid line. The first and last are moved inward instead,
    // leaving an overhang of two pixels that the pane's margin takes up.
    if (i == 0) top = column.top - 2;
    if (i == n) top = column.bottom - textHeight + 2;
    RECT box = ctrl::MakeRect(column.left, top, column.right, top + textHeight);
    dc.DrawText(ValueLabel(value), &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

void CPlanRecipeChooseDlg::DrawTimeLabels(CDC& dc) {
  const RECT band = ctrl::MakeRect(PreviewRect.left + LabelWidth, PreviewRect.bottom - LabelHeight - 2,
                                   PreviewRect.right, PreviewRect.bottom);
  const int bandWidth = band.right - band.left;
  const int n = VMajorCount;
  for (int i = 0; i <= n && n > 0; ++i) {
    const double t = static_cast<double>(TimeMin) + i * (static_cast<double>(TimeMax) - TimeMin) / n;
    const CString text = TimeLabel(t);
    const int width = dc.GetTextExtent(text).cx;
    const int centre = band.left + i * bandWidth / n;
    int left = centre - width / 2;
    // The last label moves left by another half width so that it ends at the right edge: 30 pixels
    // wide at an edge of 200, it starts at 170 instead of 185.
    if (i == n) left -= width / 2;
    RECT box = ctrl::MakeRect(left, band.top, left + width, band.bottom);
    dc.DrawText(text, &box, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

void CPlanRecipeChooseDlg::DrawCurve(CDC& dc, const RECT& plot) {
  // With no valid selection the grid and labels are still painted, just without a curve.
  if (Selection < 0 || Selection >= static_cast<int>(m_profiles.Recipes.size())) return;
  const CPlanRecipe& r = m_profiles.Recipes[static_cast<size_t>(Selection)];
  const int width = plot.right - plot.left;
  const int height = plot.bottom - plot.top;
  std::vector<POINT> points;
  float t = 0, v = 0;
  for (int i = 0; r.GetValidPoint(i, t, v); ++i) {
    // Negating the value and both limits flips the vertical axis. For a range of 0 to 100, a
    // height of 80 and a top of 10, the value 75 lies at 10 + 25 * 80 / 100 = 30.
    POINT pt;
    pt.x = AxisPixel(plot.left, width, t, TimeMin, TimeMax);
    // Values grow upward: the largest lies at the top.
    pt.y = AxisPixel(PreviewRect.top, height, -static_cast<double>(v), -static_cast<double>(ValueMax),
                     -static_cast<double>(ValueMin));
    points.push_back(pt);
  }
  if (points.empty()) return;
  // Keeps the line, whose pen is wider than one pixel, from painting outside the preview
  // rectangle.
  dc.IntersectClipRect(&PreviewRect);
  dc.Polyline(points.data(), static_cast<int>(points.size()));
}
