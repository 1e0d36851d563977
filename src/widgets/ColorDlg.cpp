/*
 * Runs a modal colour picker built from grids of swatches, three number fields and a one-cell
 * preview. Clicks and arrow keys in a grid end in Choose, which notifies the dialog, while typed
 * numbers arrive as edit changes; both paths set m_current and then call ShowCurrent to bring the
 * other controls into line. The swatch setters do not notify, so the dialog can call them without
 * starting another round. Custom colours are edited in m_working, and OnOK copies them to m_custom
 * and to the caller's array.
 */
#include "widgets/ColorDlg.h"

#include <algorithm>
#include <cstdlib>

#include "widgets/ControlProc.h"
#include "widgets/CtrlCommon.h"
#include "gdi/Dc.h"
#include "os/Encoding.h"
#include "gdi/GdiObjects.h"
#include "os/MessageBox.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowDc.h"

namespace {
constexpr int kSwatchColumns = 8;
constexpr int kBasicRows = 6;
constexpr int kCustomRows = 2;
constexpr int kMaxComponent = 255;

// Moves value num/den of the way to toward in whole numbers, cutting off the fraction: Mix(0, 255,
// 3, 4) is 765 / 4 = 191, and Mix(255, 255, 3, 4) stays 255.
int Mix(int value, int toward, int num, int den) { return value + (toward - value) * num / den; }
}  // namespace

// ---------------------------------------------------------------------------
// CColorSwatches

CColorSwatches::CColorSwatches(int columns, int rows, bool selectable)
    : m_columns(std::max(1, columns)),
      m_rows(std::max(1, rows)),
      m_selectable(selectable),
      m_colors(static_cast<size_t>(m_columns * m_rows), RGB(255, 255, 255)) {}

CColorSwatches::~CColorSwatches() = default;

// An index outside the block, including the -1 of no selection, gives CLR_INVALID; ShowCurrent
// relies on this when nothing is selected in a block.
COLORREF CColorSwatches::GetColor(int index) const {
  return index >= 0 && index < GetCount() ? m_colors[static_cast<size_t>(index)] : CLR_INVALID;
}

void CColorSwatches::SetColor(int index, COLORREF color) {
  if (index < 0 || index >= GetCount()) return;
  m_colors[static_cast<size_t>(index)] = color;
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// An index out of range clears the selection instead of being ignored, and a block that is not
// selectable stays at -1. The parent is not told; Choose does that.
void CColorSwatches::SetSel(int index) {
  m_sel = m_selectable && index >= 0 && index < GetCount() ? index : -1;
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

int CColorSwatches::FindColor(COLORREF color) const {
  const auto it = std::find(m_colors.begin(), m_colors.end(), color);
  return it != m_colors.end() ? static_cast<int>(it - m_colors.begin()) : -1;
}

// Each edge is worked out from the full size, not by adding up a cell width, so neighbours share
// an edge and the last cell ends exactly at the border. With 8 columns in 100 pixels, column 0
// spans 0 to 12, column 1 spans 12 to 25 and column 7 spans 87 to 100.
bool CColorSwatches::GetSwatchRect(int index, RECT* rect) const {
  if (index < 0 || index >= GetCount() || rect == nullptr) return false;
  RECT rc;
  GetClientRect(&rc);
  const int column = index % m_columns;
  const int row = index / m_columns;
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  *rect = ctrl::MakeRect(column * width / m_columns, row * height / m_rows, (column + 1) * width / m_columns,
                         (row + 1) * height / m_rows);
  return true;
}

int CColorSwatches::HitTest(POINT client) const {
  for (int i = 0; i < GetCount(); ++i) {
    RECT rc;
    if (GetSwatchRect(i, &rc) && ctrl::PtInRect(rc, client)) return i;
  }
  return -1;
}

// The selection is set before the parent is told, because the dialog's OnCommand reads it back
// with GetSel.
void CColorSwatches::Choose(int index) {
  if (!m_selectable || index < 0 || index >= GetCount()) return;
  SetSel(index);
  ctrl::NotifyParent(GetSafeHwnd(), kChanged);
}

void CColorSwatches::Paint(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  const bool focused = ::GetFocus() == GetSafeHwnd();
  for (int i = 0; i < GetCount(); ++i) {
    RECT cell;
    GetSwatchRect(i, &cell);
    // The three pixels left free on each side hold the selection frame and the focus rectangle;
    // the preview has neither and fills its cell.
    const int inset = m_selectable ? 3 : 0;
    RECT box = ctrl::MakeRect(cell.left + inset, cell.top + inset, cell.right - inset, cell.bottom - inset);
    if (box.right <= box.left || box.bottom <= box.top) continue;
    dc.FillSolidRect(&box, m_colors[static_cast<size_t>(i)]);
    RECT edge = box;
    dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    if (i == m_sel) {
      RECT frame = ctrl::MakeRect(cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1);
      CBrush black;
      black.CreateSolidBrush(RGB(0, 0, 0));
      dc.FrameRect(&frame, &black);
      if (focused) {
        RECT focus = cell;
        dc.DrawFocusRect(&focus);
      }
    }
  }
}

LRESULT CColorSwatches::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!m_selectable) return 0;
      if ((GetStyle() & WS_TABSTOP) != 0) SetFocus();
      Choose(HitTest(ctrl::PointOf(lParam)));
      return 0;
    case WM_KEYDOWN: {
      if (!m_selectable) return 0;
      // With nothing selected the keys start from swatch 0, so Space then chooses 0. The arrows
      // stop at the borders instead of wrapping: in 8 columns Right on 7 stays on 7, and with 48
      // swatches Down on 40 stays, because 48 is past the end.
      int index = m_sel < 0 ? 0 : m_sel;
      const int column = index % m_columns;
      switch (wParam) {
        case VK_LEFT: index = column > 0 ? index - 1 : index; break;
        case VK_RIGHT: index = column + 1 < m_columns && index + 1 < GetCount() ? index + 1 : index; break;
        case VK_UP: index = index >= m_columns ? index - m_columns : index; break;
        case VK_DOWN: index = index + m_columns < GetCount() ? index + m_columns : index; break;
        case VK_SPACE: break;
        default: return 0;
      }
      // A key that leaves the selection where it was sends no notification.
      if (index != m_sel) Choose(index);
      return 0;
    }
    case WM_GETDLGCODE:
      // DLGC_WANTARROWS keeps the dialog from using the arrow keys to move the focus between
      // controls.
      return m_selectable ? DLGC_WANTARROWS : DLGC_STATIC;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      Invalidate(FALSE);
      return CWnd::WindowProc(message, wParam, lParam);
    default:
      if (const auto r = ctrl::CommonMessage(*this, nullptr, message, wParam, lParam, [this](CDC& dc) { Paint(dc); })) return *r;
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// CColorDialog

COLORREF CColorDialog::GetBasicColor(int index) {
  // The index runs along the rows; the last column holds greys, the other seven hold hues. Index
  // 10 is row 1, column 2, yellow mixed half with white, which gives (255, 255, 127); index 47 is
  // row 5, column 7, black.
  if (index < 0 || index >= kBasicCount) return CLR_INVALID;
  const int column = index % kSwatchColumns;
  const int row = index / kSwatchColumns;
  if (column == kSwatchColumns - 1) {
    // Greys from white down to black.
    static const int kGreys[kBasicRows] = {255, 224, 192, 128, 64, 0};
    const int g = kGreys[row];
    return RGB(g, g, g);
  }
  // Seven hues, from pale (mixed with white) over the pure hue to dark.
  static const int kHues[kSwatchColumns - 1][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {0, 255, 0},
                                                   {0, 255, 255}, {0, 0, 255},   {255, 0, 255}};
  int c[3];
  for (int k = 0; k < 3; ++k) {
    const int v = kHues[column][k];
    switch (row) {
      case 0: c[k] = Mix(v, 255, 3, 4); break;
      case 1: c[k] = Mix(v, 255, 1, 2); break;
      case 2: c[k] = v; break;
      case 3: c[k] = v * 3 / 4; break;
      case 4: c[k] = v / 2; break;
      default: c[k] = v / 4; break;
    }
  }
  return RGB(c[0], c[1], c[2]);
}

// The swatch blocks are custom items that MakeControl turns into CColorSwatches by id, so the ids
// must agree in both places. Both blocks get cells of one size: 144 / 8 = 18 units wide, and 84 /
// 6 = 28 / 2 = 14 high.
DlgTemplate CColorDialog::MakeTemplate() {
  DlgTemplate t;
  t.caption = GbkFromUtf8("颜色");
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.cx = 222;
  t.cy = 166;
  t.Add(DlgItemKind::kStatic, -1, GbkFromUtf8("基本颜色:"), SS_LEFT, 4, 4, 140, 8)
      .Add(DlgItemKind::kCustom, kIdBasic, "", WS_TABSTOP, 4, 14, 144, 84)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("自定义颜色:"), SS_LEFT, 4, 102, 140, 8)
      .Add(DlgItemKind::kCustom, kIdCustom, "", WS_TABSTOP, 4, 112, 144, 28)
      .Add(DlgItemKind::kButton, kIdAddCustom, GbkFromUtf8("添加到自定义颜色"), WS_TABSTOP | BS_PUSHBUTTON, 4, 146, 144,
           14)
      .Add(DlgItemKind::kCustom, kIdPreview, "", 0, 156, 14, 60, 40)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("红:"), SS_LEFT, 156, 62, 22, 8)
      .Add(DlgItemKind::kEdit, kIdRed, "", WS_TABSTOP | ES_NUMBER, 182, 60, 34, 12)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("绿:"), SS_LEFT, 156, 78, 22, 8)
      .Add(DlgItemKind::kEdit, kIdGreen, "", WS_TABSTOP | ES_NUMBER, 182, 76, 34, 12)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("蓝:"), SS_LEFT, 156, 94, 22, 8)
      .Add(DlgItemKind::kEdit, kIdBlue, "", WS_TABSTOP | ES_NUMBER, 182, 92, 34, 12)
      .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), WS_TABSTOP | BS_DEFPUSHBUTTON, 156, 126, 60, 14)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), WS_TABSTOP | BS_PUSHBUTTON, 156, 146, 60, 14);
  return t;
}

// Drops the high byte of the initial colour so that it can equal swatch colours built with RGB.
// m_current may be initialised from m_color because m_color is declared first in the class.
CColorDialog::CColorDialog(COLORREF initial, DWORD flags, HWND parent)
    : CDialog(MakeTemplate(), parent), m_color(initial & 0x00FFFFFF), m_current(m_color), m_flags(flags) {
  m_custom.fill(RGB(255, 255, 255));
  m_working = m_custom;
}

CColorDialog::~CColorDialog() = default;

std::unique_ptr<CWnd> CColorDialog::MakeControl(const DlgItemTemplate& item) {
  switch (item.id) {
    case kIdBasic: return std::make_unique<CColorSwatches>(kSwatchColumns, kBasicRows);
    case kIdCustom: return std::make_unique<CColorSwatches>(kSwatchColumns, kCustomRows);
    case kIdPreview: return std::make_unique<CColorSwatches>(1, 1, false);
    default: return CDialog::MakeControl(item);
  }
}

CColorSwatches* CColorDialog::Swatches(int id) const { return dynamic_cast<CColorSwatches*>(GetDlgItem(id)); }

BOOL CColorDialog::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  // Each opening starts from the confirmed colours, so additions from a cancelled run are dropped.
  m_working = m_custom;
  m_customTarget = -1;
  if (m_external != nullptr) std::copy(m_external, m_external + kCustomCount, m_working.begin());
  if (CColorSwatches* basic = Swatches(kIdBasic)) {
    for (int i = 0; i < kBasicCount; ++i) basic->SetColor(i, GetBasicColor(i));
  }
  if (CColorSwatches* custom = Swatches(kIdCustom)) {
    for (int i = 0; i < kCustomCount; ++i) custom->SetColor(i, m_working[static_cast<size_t>(i)]);
  }
  m_current = m_color;
  ShowCurrent(true);
  return result;
}

void CColorDialog::SetCurrentColor(COLORREF color) {
  m_current = color & 0x00FFFFFF;
  if (GetSafeHwnd() != nullptr) ShowCurrent(true);
}

// Shows the current colour in the preview, marks the swatch that has it
// and, with fields, writes its components into the fields.
void CColorDialog::ShowCurrent(bool fields) {
  if (CColorSwatches* preview = Swatches(kIdPreview)) preview->SetColor(0, m_current);
  CColorSwatches* basic = Swatches(kIdBasic);
  CColorSwatches* custom = Swatches(kIdCustom);
  if (basic != nullptr && custom != nullptr) {
    // A marked swatch that already has the colour keeps its mark. Without this test, clicking a
    // white custom swatch would move the mark to basic swatch 7, which is white too.
    const bool basicShows = basic->GetColor(basic->GetSel()) == m_current;
    const bool customShows = custom->GetColor(custom->GetSel()) == m_current;
    if (basicShows) {
      custom->SetSel(-1);
    } else if (customShows) {
      basic->SetSel(-1);
    } else {
      // The basic block is searched first and the custom one only when that finds nothing, so at
      // most one block ends up marked, and neither when no swatch has the colour.
      const int inBasic = basic->FindColor(m_current);
      basic->SetSel(inBasic);
      custom->SetSel(inBasic < 0 ? custom->FindColor(m_current) : -1);
    }
  }
  if (!fields) return;
  // Writing a field can send EN_CHANGE back through OnCommand; while the flag is set FieldChanged
  // ignores it instead of handling it as typing.
  m_updatingFields = true;
  const int values[3] = {GetRValue(m_current), GetGValue(m_current), GetBValue(m_current)};
  const int ids[3] = {kIdRed, kIdGreen, kIdBlue};
  for (int k = 0; k < 3; ++k) {
    CString text;
    text.Format("%d", values[k]);
    SetDlgItemText(ids[k], text);
  }
  m_updatingFields = false;
}

void CColorDialog::FieldChanged(int id) {
  if (m_updatingFields) return;
  CString text = GetDlgItemText(id);
  // An empty field counts as 0 but is not rewritten, so the user can clear it and type a new
  // number. A typed 300 becomes 255, and that one is written back into the field.
  long value = text.IsEmpty() ? 0 : std::strtol(text.c_str(), nullptr, 10);
  if (value > kMaxComponent || value < 0) {
    value = std::max(0L, std::min<long>(value, kMaxComponent));
    text.Format("%ld", value);
    m_updatingFields = true;
    SetDlgItemText(id, text);
    m_updatingFields = false;
  }
  const int v = static_cast<int>(value);
  const int r = id == kIdRed ? v : GetRValue(m_current);
  const int g = id == kIdGreen ? v : GetGValue(m_current);
  const int b = id == kIdBlue ? v : GetBValue(m_current);
  m_current = RGB(r, g, b);
  // The fields are left alone, since rewriting them would disturb the text being typed: 007 stays
  // as it is and counts as 7.
  ShowCurrent(false);
}

void CColorDialog::AddCustom() {
  CColorSwatches* custom = Swatches(kIdCustom);
  if (custom == nullptr) return;
  // The custom swatch last clicked, else the one after the last added.
  const int slot = m_customTarget >= 0 ? m_customTarget : m_nextCustom;
  // The clicked target serves once. SetSel below sends no notification, so another add without a
  // click goes to the following slot; after slot 15 comes (15 + 1) % 16 = 0.
  m_customTarget = -1;
  m_working[static_cast<size_t>(slot)] = m_current;
  custom->SetColor(slot, m_current);
  m_nextCustom = (slot + 1) % kCustomCount;
  if (CColorSwatches* basic = Swatches(kIdBasic)) basic->SetSel(-1);
  custom->SetSel(slot);
}

BOOL CColorDialog::OnCommand(WORD id, WORD code, HWND) {
  switch (id) {
    case kIdBasic:
    case kIdCustom: {
      if (code != CColorSwatches::kChanged) return TRUE;
      CColorSwatches* chosen = Swatches(id);
      CColorSwatches* other = Swatches(id == kIdBasic ? kIdCustom : kIdBasic);
      if (chosen == nullptr) return TRUE;
      if (other != nullptr) other->SetSel(-1);
      // Remembers a clicked custom swatch for AddCustom; a click in the basic block forgets it.
      m_customTarget = id == kIdCustom ? chosen->GetSel() : -1;
      m_current = chosen->GetColor(chosen->GetSel());
      ShowCurrent(true);
      return TRUE;
    }
    case kIdRed:
    case kIdGreen:
    case kIdBlue:
      if (code == EN_CHANGE) FieldChanged(id);
      return TRUE;
    case kIdAddCustom:
      if (code == BN_CLICKED) AddCustom();
      return TRUE;
    default:
      return FALSE;
  }
}

// The colour, the custom colours and the caller's array must all be up to date before EndDialog
// lets DoModal return.
void CColorDialog::OnOK() {
  m_color = m_current;
  m_custom = m_working;
  if (m_external != nullptr) std::copy(m_custom.begin(), m_custom.end(), m_external);
  EndDialog(IDOK);
}
