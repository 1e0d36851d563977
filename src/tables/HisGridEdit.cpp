/*
 * Carries one edit from taking a cell to writing its text back. BeginEdit copies the cell's look
 * and text into the members, CreateIn builds the window, and WM_CREATE loads those members into
 * the field, so BeginEdit has to come first. Text returns to the cell through Commit, which runs
 * from CommitEdit or on loss of focus. m_pCell marks an open edit; once it is null, a further
 * commit leaves the cell alone.
 */
#include "tables/HisGridEdit.h"

#include "gdi/Dc.h"
#include "gdi/TextRenderer.h"
#include "tables/HisGridCell.h"
#include "tables/TableText.h"
#include "ui/Input.h"
#include "ui/VirtualKeys.h"
#include "widgets/CtrlCommon.h"

namespace {

constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);
constexpr COLORREF kWhite = 0xFFFFFF;
// Posted to the field itself: its window goes away after the handler that
// ended the edit has returned.
constexpr UINT kDestroyLater = WM_APP + 0x2F1;
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;

bool CtrlDown() { return GetKeyState(VK_CONTROL) < 0; }

LOGFONT SystemLogFont() {
  LOGFONT log{};
  const auto* font = dynamic_cast<const CFont*>(GetStockObject(SYSTEM_FONT));
  if (font != nullptr) font->GetLogFont(&log);
  return log;
}

}  // namespace

CHisGridEdit::CHisGridEdit() : m_logFont(SystemLogFont()) {
  m_font.CreateFontIndirect(&m_logFont);
  m_brush.CreateSolidBrush(0);
}

CHisGridEdit::~CHisGridEdit() {
  // Dropped first: destroying a focused window raises WM_KILLFOCUS, and Commit would then write
  // into the cell during teardown.
  m_pCell = nullptr;
  if (GetSafeHwnd() != nullptr) DestroyWindow();
}

void CHisGridEdit::BeginEdit(CHisGridCell* cell, CRect& rect) {
  m_pCell = cell;
  // Runs before the null check, so the caller's rectangle shrinks even without a cell.
  rect = CRect(rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2);
  if (cell == nullptr) return;
  m_logFont = cell->m_font;
  m_crText = cell->m_crText;
  m_nAlign = cell->m_nAlign;
  m_crBack = cell->m_crBack == kNoColor ? kWhite : cell->m_crBack;
  m_strText = tables::TrimBlanks(cell->GetText());
}

void CHisGridEdit::Commit() {
  if (GetSafeHwnd() != nullptr) m_strText = GetWindowText();
  if (m_pCell != nullptr) {
    CHisGridCell* cell = m_pCell;
    // Cleared before SetText, so a commit that arrives while SetText runs finds no cell and cannot
    // write twice.
    m_pCell = nullptr;
    if (cell->SetText(m_strText)) m_bShownTextChanged = true;
  }
  m_pCell = nullptr;
}

void CHisGridEdit::CommitEdit() {
  if (GetSafeHwnd() != nullptr) {
    // The text must be read while the window still exists; a focus loss caused by DestroyWindow
    // then finds no cell to write.
    Commit();
    DestroyWindow();
  }
  m_pCell = nullptr;
}

bool CHisGridEdit::TakeShownTextChange() {
  const bool changed = m_bShownTextChanged;
  m_bShownTextChanged = false;
  return changed;
}

bool CHisGridEdit::CreateIn(CWnd* parent, const CRect& rect, UINT id) {
  if (parent == nullptr || parent->GetSafeHwnd() == nullptr) return false;
  const DWORD align = m_nAlign == 1 ? ES_CENTER : m_nAlign == 2 ? ES_RIGHT : ES_LEFT;
  return Create(nullptr, CString(), align, rect, parent->GetSafeHwnd(), id) != FALSE;
}

BOOL CHisGridEdit::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= kEditStyle;
  return CEdit::PreCreateWindow(cs);
}

void CHisGridEdit::OnCreated() {
  // The field object serves many edits, so the font and brush of the previous one are released
  // before new ones are made.
  m_font.DeleteObject();
  m_brush.DeleteObject();
  m_font.CreateFontIndirect(&m_logFont);
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&m_font), TRUE);
  if (m_crBack != kNoColor) m_brush.CreateSolidBrush(m_crBack);
  SetWindowText(m_strText);
}

CBrush* CHisGridEdit::CtlColor(CDC* pDC) {
  pDC->SetTextColor(m_crText);
  pDC->SetBkColor(m_crBack);
  m_brush.DeleteObject();
  m_brush.CreateSolidBrush(m_crBack);
  return &m_brush;
}

void CHisGridEdit::NotifyKey(UINT key) {
  const HWND parent = GetParent();
  if (parent != nullptr) ::PostMessage(parent, WMU_HISGRID_EDIT_KEY, key, 0);
}

LRESULT CHisGridEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const LRESULT r = CEdit::WindowProc(message, wParam, lParam);
      // Passing on -1 makes the creation fail, and the field is not set up.
      if (r == -1) return -1;
      OnCreated();
      return r;
    }
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        NotifyKey(VK_ESCAPE);
        return 0;
      }
      if (wParam == VK_RETURN && !CtrlDown()) {
        NotifyKey(VK_RETURN);
        return 0;
      }
      break;
    case WM_CHAR:
      // Enter and Escape also arrive as characters after their key-down; they are swallowed here
      // too, while Ctrl+Enter reaches the base edit in both messages.
      if (wParam == '\r' && !CtrlDown()) return 0;
      if (wParam == 27) return 0;
      break;
    case WM_SETCURSOR:
      SetCursor(LoadCursor(IDC_IBEAM));
      return TRUE;
    case WM_KILLFOCUS: {
      const LRESULT r = CEdit::WindowProc(message, wParam, lParam);
      // The text goes back now; the window itself after this handler.
      Commit();
      PostMessage(kDestroyLater);
      return r;
    }
    case kDestroyLater:
      DestroyWindow();
      return 0;
    default:
      break;
  }
  return CEdit::WindowProc(message, wParam, lParam);
}
