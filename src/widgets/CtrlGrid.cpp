/*
 * Shows rows and columns of cells, the first ones fixed, and handles their focus, selection,
 * scrolling and in-place editing. The cells, row heights and column widths are separate vectors
 * that must change together; StructureChanged then repairs the focus, selection and view. Keys and
 * the mouse move the focus through MoveFocus, which scrolls and notifies the parent. An edit runs
 * from EditCell to FinishEdit, with m_editCell naming its cell. The parent may change the grid
 * while it handles a notification, so the editing code looks cells up again afterwards.
 */
#include "widgets/CtrlGrid.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "widgets/ControlProc.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlGridEdit.h"
#include "widgets/CtrlScroll.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/GdiObjects.h"
#include "ui/Input.h"
#include "gdi/TextRenderer.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowDc.h"

namespace {
constexpr UINT kVBarId = 1;
constexpr UINT kHBarId = 2;
constexpr UINT kEditId = 3;
// Posted to itself: destroy the editor window that lost the focus.
constexpr UINT kDropEditorMsg = WM_USER + 0x500;
constexpr int kCellPadding = 6;  // default row height beyond the text height

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

// Columns are set first so that SetRowCount can make full rows at once. The fixed counts come last
// and may enlarge the grid: 2 rows with 3 fixed ones gives 3 rows.
CNewGridCtrl::CNewGridCtrl(int rows, int cols, int fixedRows, int fixedCols) {
  SetColumnCount(std::max(0, cols));
  SetRowCount(std::max(0, rows));
  SetFixedRowCount(std::max(0, fixedRows));
  SetFixedColumnCount(std::max(0, fixedCols));
}

CNewGridCtrl::~CNewGridCtrl() {
  // Nothing is stored or told to the parent from here on.
  m_editCell = CCellID();
  // The window goes while the object is still a CNewGridCtrl; in the base destructor the messages
  // of its destruction would no longer reach this class's WindowProc.
  DestroyWindow();
}

BOOL CNewGridCtrl::PreCreateWindow(CREATESTRUCT& cs) {
  WNDCLASS wc;
  wc.lpszClassName = kClassName;
  // Windows sends WM_LBUTTONDBLCLK only to classes with this style, and a double click opens the
  // editor.
  wc.style = CS_DBLCLKS;
  wc.hCursor = LoadCursor(IDC_ARROW);
  RegisterWindowClass(wc);
  if (cs.lpszClass == nullptr) cs.lpszClass = kClassName;
  return CWnd::PreCreateWindow(cs);
}

std::unique_ptr<CGridCellBase> CNewGridCtrl::MakeCell() {
  auto cell = std::make_unique<CGridCellBase>();
  cell->m_grid = this;
  return cell;
}

// ---------------------------------------------------------------------------
// Shape

bool CNewGridCtrl::SetRowCount(int rows) {
  if (rows < 0) return false;
  // The edited cell may be among those removed, so an open edit is dropped without storing.
  EndEditing(false);
  const int cols = GetColumnCount();
  while (GetRowCount() > rows) {
    m_cells.pop_back();
    m_rowHeights.pop_back();
  }
  while (GetRowCount() < rows) {
    std::vector<std::unique_ptr<CGridCellBase>> row;
    for (int c = 0; c < cols; ++c) row.push_back(MakeCell());
    m_cells.push_back(std::move(row));
    // The height is fixed when the row is made, so a later font change leaves existing rows as
    // high as they were.
    m_rowHeights.push_back(GetDefCellHeight());
  }
  m_fixedRows = std::min(m_fixedRows, rows);
  StructureChanged();
  return true;
}

bool CNewGridCtrl::SetColumnCount(int cols) {
  if (cols < 0) return false;
  EndEditing(false);
  for (auto& row : m_cells) {
    while (static_cast<int>(row.size()) > cols) row.pop_back();
    while (static_cast<int>(row.size()) < cols) row.push_back(MakeCell());
  }
  // The widths take the new count even when there are no rows yet; columns that stay keep their
  // width.
  m_colWidths.resize(static_cast<size_t>(cols), m_defWidth);
  m_fixedCols = std::min(m_fixedCols, cols);
  StructureChanged();
  return true;
}

bool CNewGridCtrl::SetFixedRowCount(int rows) {
  if (rows < 0) return false;
  // Asking for more fixed rows than there are makes the grid grow to hold them.
  if (rows > GetRowCount()) SetRowCount(rows);
  m_fixedRows = rows;
  StructureChanged();
  return true;
}

bool CNewGridCtrl::SetFixedColumnCount(int cols) {
  if (cols < 0) return false;
  if (cols > GetColumnCount()) SetColumnCount(cols);
  m_fixedCols = cols;
  StructureChanged();
  return true;
}

int CNewGridCtrl::InsertRow(const CString& heading, int position) {
  // The heading needs a cell to go into, so a grid without columns gets one first.
  if (GetColumnCount() == 0) SetColumnCount(1);
  EndEditing(false);
  const int rows = GetRowCount();
  // A position out of range appends the row, and the return value tells the caller where it really
  // went.
  if (position < 0 || position > rows) position = rows;
  std::vector<std::unique_ptr<CGridCellBase>> row;
  for (int c = 0; c < GetColumnCount(); ++c) row.push_back(MakeCell());
  row[0]->SetText(heading);
  m_cells.insert(m_cells.begin() + position, std::move(row));
  m_rowHeights.insert(m_rowHeights.begin() + position, GetDefCellHeight());
  // The focus and anchor stay with their cells: a focus on row 4 becomes row 5 when a row goes in
  // at 2.
  for (CCellID* id : {&m_focus, &m_anchor}) {
    if (id->IsValid() && id->row >= position) ++id->row;
  }
  // An insert inside the selection stretches it and one at or before its top shifts it. Rows 2 to
  // 4 become 2 to 5 for position 3, and 3 to 5 for position 2.
  if (m_selection.IsValid() && m_selection.maxRow >= position) {
    if (m_selection.minRow >= position) ++m_selection.minRow;
    ++m_selection.maxRow;
  }
  StructureChanged();
  return position;
}

int CNewGridCtrl::InsertColumn(const CString& heading, UINT format, int position) {
  if (GetRowCount() == 0) SetRowCount(1);
  EndEditing(false);
  const int cols = GetColumnCount();
  if (position < 0 || position > cols) position = cols;
  for (auto& row : m_cells) row.insert(row.begin() + position, MakeCell());
  m_colWidths.insert(m_colWidths.begin() + position, m_defWidth);
  // The heading goes into the top row, whether or not that row is fixed.
  m_cells[0][static_cast<size_t>(position)]->SetText(heading);
  m_cells[0][static_cast<size_t>(position)]->SetFormat(format);
  for (CCellID* id : {&m_focus, &m_anchor}) {
    if (id->IsValid() && id->col >= position) ++id->col;
  }
  if (m_selection.IsValid() && m_selection.maxCol >= position) {
    if (m_selection.minCol >= position) ++m_selection.minCol;
    ++m_selection.maxCol;
  }
  StructureChanged();
  return position;
}

bool CNewGridCtrl::DeleteRow(int row) {
  if (row < 0 || row >= GetRowCount()) return false;
  EndEditing(false);
  m_cells.erase(m_cells.begin() + row);
  m_rowHeights.erase(m_rowHeights.begin() + row);
  if (row < m_fixedRows) --m_fixedRows;
  for (CCellID* id : {&m_focus, &m_anchor}) {
    // An id on the deleted row becomes invalid, so the shift on the next line leaves it alone.
    if (id->row == row) *id = CCellID();
    if (id->IsValid() && id->row > row) --id->row;
  }
  if (m_selection.IsValid()) {
    if (row >= m_selection.minRow && row <= m_selection.maxRow) {
      // Deleting inside the selection shortens it: rows 2 to 4 without row 3 are 2 to 3. When its
      // single row goes, the end falls below the start and the selection is emptied.
      if (--m_selection.maxRow < m_selection.minRow) m_selection = CCellRange();
    } else if (row < m_selection.minRow) {
      --m_selection.minRow;
      --m_selection.maxRow;
    }
  }
  StructureChanged();
  return true;
}

bool CNewGridCtrl::DeleteColumn(int col) {
  if (col < 0 || col >= GetColumnCount()) return false;
  EndEditing(false);
  for (auto& row : m_cells) row.erase(row.begin() + col);
  m_colWidths.erase(m_colWidths.begin() + col);
  if (col < m_fixedCols) --m_fixedCols;
  for (CCellID* id : {&m_focus, &m_anchor}) {
    if (id->col == col) *id = CCellID();
    if (id->IsValid() && id->col > col) --id->col;
  }
  if (m_selection.IsValid()) {
    if (col >= m_selection.minCol && col <= m_selection.maxCol) {
      if (--m_selection.maxCol < m_selection.minCol) m_selection = CCellRange();
    } else if (col < m_selection.minCol) {
      --m_selection.minCol;
      --m_selection.maxCol;
    }
  }
  StructureChanged();
  return true;
}

void CNewGridCtrl::DeleteAllItems() {
  EndEditing(false);
  m_cells.clear();
  m_rowHeights.clear();
  // The column widths go too, so an InsertRow after this begins again with a single column.
  m_colWidths.clear();
  m_fixedRows = 0;
  m_fixedCols = 0;
  m_focus = m_anchor = CCellID();
  m_selection = CCellRange();
  m_topRow = m_leftCol = 0;
  StructureChanged();
}

void CNewGridCtrl::StructureChanged() {
  const int rows = GetRowCount();
  const int cols = GetColumnCount();
  for (CCellID* id : {&m_focus, &m_anchor}) {
    // A focus or anchor that is now outside the grid or in the fixed part is cleared rather than
    // moved, and the parent is not notified.
    if (id->IsValid() && (id->row >= rows || id->col >= cols || IsCellFixed(id->row, id->col))) *id = CCellID();
  }
  if (m_selection.IsValid()) {
    // The selection is cut at the new last row and column; if nothing of it is left it is emptied.
    m_selection.maxRow = std::min(m_selection.maxRow, rows - 1);
    m_selection.maxCol = std::min(m_selection.maxCol, cols - 1);
    if (!m_selection.IsValid()) m_selection = CCellRange();
  }
  UpdateScrollBars();
  // The constructor already gets here, before there is a window to repaint.
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// ---------------------------------------------------------------------------
// Sizes

int CNewGridCtrl::GetDefCellHeight() const {
  return m_defHeight > 0 ? m_defHeight : ctrl::TextHeight(m_font) + kCellPadding;
}

int CNewGridCtrl::GetRowHeight(int row) const {
  // The -1 tells a bad index from a row of height 0, which SetRowHeight allows.
  return row >= 0 && row < GetRowCount() ? m_rowHeights[static_cast<size_t>(row)] : -1;
}

bool CNewGridCtrl::SetRowHeight(int row, int height) {
  if (row < 0 || row >= GetRowCount() || height < 0) return false;
  m_rowHeights[static_cast<size_t>(row)] = height;
  StructureChanged();
  return true;
}

int CNewGridCtrl::GetColumnWidth(int col) const {
  return col >= 0 && col < GetColumnCount() ? m_colWidths[static_cast<size_t>(col)] : -1;
}

bool CNewGridCtrl::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= GetColumnCount() || width < 0) return false;
  m_colWidths[static_cast<size_t>(col)] = width;
  StructureChanged();
  return true;
}

SIZE CNewGridCtrl::GetTextExtent(const CString& text) const {
  CDC dc;
  ctrl::SelectFont(dc, m_font);
  return dc.GetTextExtent(text);
}

// ---------------------------------------------------------------------------
// Cells

bool CNewGridCtrl::IsValid(int row, int col) const {
  return row >= 0 && row < GetRowCount() && col >= 0 && col < GetColumnCount();
}

bool CNewGridCtrl::IsValid(const CCellRange& range) const {
  // Two corners are enough, as the range is a rectangle.
  return range.IsValid() && IsValid(range.minRow, range.minCol) && IsValid(range.maxRow, range.maxCol);
}

CGridCellBase* CNewGridCtrl::GetCell(int row, int col) const {
  if (!IsValid(row, col)) return nullptr;
  return m_cells[static_cast<size_t>(row)][static_cast<size_t>(col)].get();
}

bool CNewGridCtrl::ReplaceCell(int row, int col, std::unique_ptr<CGridCellBase> cell) {
  if (!IsValid(row, col) || !cell) return false;
  // The open edit is stored in the old cell first, so that CopyFrom takes over the text just
  // typed.
  if (m_editCell == CCellID(row, col)) EndEditing(true);
  auto& slot = m_cells[static_cast<size_t>(row)][static_cast<size_t>(col)];
  cell->CopyFrom(*slot);
  cell->m_grid = this;
  slot = std::move(cell);
  RedrawCell(row, col);
  return true;
}

bool CNewGridCtrl::SetItemText(int row, int col, const CString& text) {
  CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return false;
  cell->SetText(text);
  // An open editor on the cell shows the new text, so that ending the edit
  // does not put the old one back.
  if (m_editCell == CCellID(row, col) && m_edit && m_edit->GetSafeHwnd() != nullptr) {
    m_edit->SetWindowText(text);
  }
  RedrawCell(row, col);
  return true;
}

CString CNewGridCtrl::GetItemText(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  return cell != nullptr ? cell->GetText() : CString();
}

DWORD CNewGridCtrl::GetItemState(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return 0;
  // The focus, selection and fixed flags are worked out from the grid at each call, so moving the
  // selection does not touch the cells.
  DWORD state = cell->GetState();
  if (m_focus == CCellID(row, col)) state |= GVIS_FOCUSED;
  if (m_selection.InRange(row, col)) state |= GVIS_SELECTED;
  if (IsCellFixed(row, col)) state |= GVIS_FIXED;
  return state;
}

bool CNewGridCtrl::SetItemState(int row, int col, DWORD state) {
  CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return false;
  cell->SetState(state);
  // A cell that becomes read-only while being edited loses the typed text.
  if ((state & GVIS_READONLY) != 0 && m_editCell == CCellID(row, col)) EndEditing(false);
  RedrawCell(row, col);
  return true;
}

UINT CNewGridCtrl::GetItemFormat(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  return cell != nullptr ? cell->GetFormat() : 0;
}

bool CNewGridCtrl::SetItemFormat(int row, int col, UINT format) {
  CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return false;
  cell->SetFormat(format);
  RedrawCell(row, col);
  return true;
}

LPARAM CNewGridCtrl::GetItemData(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  return cell != nullptr ? cell->GetData() : 0;
}

bool CNewGridCtrl::SetItemData(int row, int col, LPARAM data) {
  CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return false;
  // Nothing is repainted, because the data value is not part of what PaintCell draws.
  cell->SetData(data);
  return true;
}

// ---------------------------------------------------------------------------
// Focus and selection

bool CNewGridCtrl::SetFocusCell(int row, int col) {
  if (!IsValid(row, col) || IsCellFixed(row, col)) return false;
  // Unlike MoveFocus, this neither scrolls the cell into view nor notifies the parent.
  m_focus = m_anchor = CCellID(row, col);
  m_selection = CCellRange(row, col, row, col);
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  return true;
}

bool CNewGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint,
                                    bool selectCells) {
  if (!selectCells) {
    m_selection = CCellRange();
  } else {
    // The range is cut to the grid before it is tested: in a grid of 5 rows, rows 3 to 99 become 3
    // to 4, while a range starting at row 7 is refused.
    CCellRange range(std::max(0, minRow), std::max(0, minCol), std::min(maxRow, GetRowCount() - 1),
                     std::min(maxCol, GetColumnCount() - 1));
    if (!IsValid(range)) return false;
    if (m_singleRow) range.maxRow = range.minRow;
    if (m_singleCol) range.maxCol = range.minCol;
    m_selection = range;
    // The selection may begin in the fixed part, but the focus may not, so in that case it stays
    // where it was.
    if (!IsCellFixed(range.minRow, range.minCol)) m_focus = m_anchor = range.GetTopLeft();
  }
  if (GetSafeHwnd() != nullptr) {
    Invalidate(FALSE);
    if (forceRepaint) UpdateWindow();
  }
  return true;
}

void CNewGridCtrl::SetSingleRowSelection(bool single) {
  m_singleRow = single;
  if (single && m_selection.IsValid()) m_selection.maxRow = m_selection.minRow;
}

void CNewGridCtrl::SetSingleColSelection(bool single) {
  m_singleCol = single;
  if (single && m_selection.IsValid()) m_selection.maxCol = m_selection.minCol;
}

CCellRange CNewGridCtrl::Ruled(CCellRange range) const {
  // The range shrinks to the row of the focus, not of the anchor: dragging from row 2 to row 5
  // selects row 5 alone. MoveFocus therefore sets m_focus before it calls this.
  if (m_singleRow) range.minRow = range.maxRow = m_focus.row;
  if (m_singleCol) range.minCol = range.maxCol = m_focus.col;
  return range;
}

void CNewGridCtrl::MoveFocus(int row, int col, bool extend) {
  if (!IsValid(row, col) || IsCellFixed(row, col)) return;
  const CCellID oldFocus = m_focus;
  const CCellRange oldSelection = m_selection;
  m_focus = CCellID(row, col);
  if (extend && m_anchor.IsValid()) {
    m_selection = Ruled(CCellRange(std::min(m_anchor.row, row), std::min(m_anchor.col, col),
                                   std::max(m_anchor.row, row), std::max(m_anchor.col, col)));
  } else {
    // A plain move puts the anchor on the new cell; an extending move leaves it, so the selection
    // can grow and shrink around it.
    m_anchor = m_focus;
    m_selection = CCellRange(row, col, row, col);
  }
  EnsureVisible(row, col);
  Invalidate(FALSE);
  // Comparing with the old state keeps the parent from being notified when a key at the edge of
  // the grid moves nothing. It comes last, so the parent sees the finished state.
  if (oldFocus != m_focus || !(oldSelection == m_selection)) NotifySelChanged();
}

LRESULT CNewGridCtrl::Notify(UINT code, int row, int col) {
  HWND parent = GetParent();
  // With no one to ask, the answer is 0, which the callers take as consent because a refusal is
  // negative.
  if (parent == nullptr || GetSafeHwnd() == nullptr) return 0;
  NM_GRIDVIEW nm;
  nm.hdr.hwndFrom = GetSafeHwnd();
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  nm.hdr.code = code;
  nm.iRow = row;
  nm.iColumn = col;
  return ::SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void CNewGridCtrl::NotifySelChanged() { Notify(GVN_SELCHANGED, m_focus.row, m_focus.col); }

// ---------------------------------------------------------------------------
// Editing

CGridInPlaceEdit* CNewGridCtrl::GetInPlaceEdit() const { return IsEditing() ? m_edit.get() : nullptr; }

bool CNewGridCtrl::IsEditingCell(const CGridCellBase* cell) const {
  return cell != nullptr && IsEditing() && GetCell(m_editCell.row, m_editCell.col) == cell;
}

bool CNewGridCtrl::EditCell(int row, int col, UINT firstChar) {
  // Tested again after each step that lets the parent run, since the parent may have deleted the
  // cell, made it read-only or switched editing off.
  auto editable = [&]() {
    const CGridCellBase* cell = GetCell(row, col);
    return m_editable && GetSafeHwnd() != nullptr && cell != nullptr && !IsCellFixed(row, col) &&
           !cell->IsReadOnly();
  };
  if (!editable()) return false;
  if (IsEditing()) {
    if (m_editCell == CCellID(row, col)) return true;
    EndEditing(true);
    if (!editable()) return false;
  }
  if (m_focus != CCellID(row, col)) {
    m_focus = m_anchor = CCellID(row, col);
    m_selection = CCellRange(row, col, row, col);
    Invalidate(FALSE);
  }
  // The cell is scrolled into view first, because GetCellRect gives no rectangle for a cell
  // scrolled out.
  EnsureVisible(row, col);
  // The parent may call EditCell again from its handler, so the outer call's values are kept and
  // put back. EndCellEdit sets m_beginEnded when the cell's edit is ended during the notification.
  const CCellID outerBegin = m_beginCell;
  const bool outerEnded = m_beginEnded;
  m_beginCell = CCellID(row, col);
  m_beginEnded = false;
  const LRESULT answer = Notify(GVN_BEGINLABELEDIT, row, col);
  const bool endedByParent = m_beginEnded;
  m_beginCell = outerBegin;
  m_beginEnded = outerEnded;
  if (static_cast<LONG_PTR>(answer) < 0 || endedByParent) return false;
  // The parent may have changed the grid meanwhile (an input dialog ran).
  if (!editable() || IsEditing()) return false;
  RECT rc;
  if (!GetCellRect(row, col, &rc)) return false;
  const RECT data = DataRect();
  // The editor leaves the grid lines at the right and bottom visible and is cut at the data area,
  // so it does not cover a scroll bar.
  rc.right = std::min<int>(rc.right - 1, data.right);
  rc.bottom = std::min<int>(rc.bottom - 1, data.bottom);
  const CGridCellBase* cell = GetCell(row, col);
  const DWORD editStyle = cell->GetEditStyle();
  // Remembered separately, since firstChar may be cleared below although the edit was begun by
  // typing.
  const bool typed = firstChar != 0;
  CString text = cell->GetText();
  if (firstChar != 0) {
    // Typing replaces the text; a number field may begin with its sign or point.
    text = CString();
    // The digit test in CEdit::OnChar would turn away a sign or point, so it becomes the starting
    // text. Clearing firstChar keeps it from being sent as well.
    if ((editStyle & ES_NUMBER) != 0 && (firstChar == '-' || firstChar == '.')) {
      text = CString(static_cast<char>(firstChar));
      firstChar = 0;
    }
  }
  if (!m_edit) m_edit = std::make_unique<CGridInPlaceEdit>(*this);
  if (m_edit->GetSafeHwnd() != nullptr) m_edit->DestroyWindow();  // the last one, not yet gone
  m_edit->Prepare(typed);
  if (!m_edit->Create(nullptr, CString(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | editStyle, rc, GetSafeHwnd(),
                      kEditId)) {
    return false;
  }
  // Set once the window exists, so a failed creation does not leave the grid in the editing state.
  m_editCell = CCellID(row, col);
  m_edit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font), 0);
  m_edit->SetWindowText(text);
  ::SetFocus(m_edit->GetSafeHwnd());
  if (!typed) m_edit->SetSel(0, -1);  // the whole text, replaced by typing
  Notify(GVN_EDITSTARTED, row, col);
  // The parent may have ended the edit while handling GVN_EDITSTARTED, hence the test before the
  // first character is passed on.
  if (firstChar != 0 && IsEditing()) m_edit->SendMessage(WM_CHAR, firstChar, 0);
  return true;
}

void CNewGridCtrl::EndEditing(bool store) { FinishEdit(store, true); }

void CNewGridCtrl::EndCellEdit(const CGridCellBase* cell) {
  if (cell == nullptr) return;
  if (IsEditingCell(cell)) {
    EndEditing(true);
  } else if (m_beginCell.IsValid() && GetCell(m_beginCell.row, m_beginCell.col) == cell) {
    // There is no editor to close yet, as the parent is still handling GVN_BEGINLABELEDIT;
    // EditCell reads this flag afterwards and gives up.
    m_beginEnded = true;
  }
}

void CNewGridCtrl::FinishEdit(bool store, bool refocus) {
  // Moving the focus or destroying the editor below can lead back into this method, and
  // m_endingEdit stops that second call.
  if (!IsEditing() || m_endingEdit) return;
  m_endingEdit = true;
  const CCellID cell = m_editCell;
  // The text and the closing key are read now, because the editor's window may be gone a few lines
  // further on.
  const CString text = m_edit->GetWindowText();
  const UINT key = m_edit->GetLastKey();
  const bool shift = m_edit->GetLastShift();
  // Cleared before the focus moves and the parent is notified, so code run from there finds no
  // edit in progress.
  m_editCell = CCellID();
  const bool focused = ::GetFocus() == m_edit->GetSafeHwnd();
  if (focused && !refocus) {
    // The focus is on its way elsewhere: destroying the editor now would pull
    // it back into the grid, so its window goes once the move is done.
    PostMessage(kDropEditorMsg);
  } else {
    if (focused) ::SetFocus(GetSafeHwnd());
    m_edit->DestroyWindow();
  }
  m_endingEdit = false;
  RedrawCell(cell.row, cell.col);
  CGridCellBase* target = GetCell(cell.row, cell.col);
  // Text the cell rejects is dropped here and the parent gets no GVN_ENDLABELEDIT, just as when
  // the edit is cancelled.
  if (store && target != nullptr && target->IsValidText(text)) {
    const CString old = target->GetText();
    if (text != old) {
      target->SetText(text);
      target->SetState(target->GetState() | GVIS_MODIFIED);
    }
    // The new text is already in the cell, so the parent can read it there before answering. A
    // negative answer puts the old text back, into the cell that is at this position by then.
    if (static_cast<LONG_PTR>(Notify(GVN_ENDLABELEDIT, cell.row, cell.col)) < 0) {
      CGridCellBase* again = GetCell(cell.row, cell.col);
      if (again != nullptr) again->SetText(old);
    }
    RedrawCell(cell.row, cell.col);
  }
  // The move comes last, so the focus leaves the cell after its text has been settled; a key of 0
  // means no move.
  if (key != 0) AfterEditMove(key, shift);
}

bool CNewGridCtrl::CommitFromEditor() {
  if (!IsEditing()) return false;
  // EndEditing would close the editor and lose a rejected text, so the text is tested first and
  // the editor stays open.
  const CGridCellBase* cell = GetCell(m_editCell.row, m_editCell.col);
  if (cell != nullptr && !cell->IsValidText(m_edit->GetWindowText())) return false;  // keep editing
  EndEditing(true);
  return true;
}

void CNewGridCtrl::EditorLostFocus() { FinishEdit(true, false); }

void CNewGridCtrl::AfterEditMove(UINT key, bool shift) {
  if (!m_focus.IsValid()) return;
  if (key == VK_PRIOR || key == VK_NEXT) {
    OnKeyDown(key);  // a page, as the grid's own keys
    return;
  }
  int row = m_focus.row;
  int col = m_focus.col;
  switch (key) {
    case VK_TAB: col += shift ? -1 : 1; break;
    case VK_UP: --row; break;
    case VK_DOWN: ++row; break;
    case VK_LEFT: --col; break;
    case VK_RIGHT: ++col; break;
    default: return;
  }
  // The move stops at the edge: Tab in the last column stays there and does not go on to the next
  // row.
  row = Clamp(row, m_fixedRows, GetRowCount() - 1);
  col = Clamp(col, m_fixedCols, GetColumnCount() - 1);
  MoveFocus(row, col, false);
}

// ---------------------------------------------------------------------------
// View

RECT CNewGridCtrl::DataRect() const {
  RECT rc;
  GetClientRect(&rc);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  if (m_showV) rc.right = std::max<int>(rc.left, rc.right - bar);
  if (m_showH) rc.bottom = std::max<int>(rc.top, rc.bottom - bar);
  return rc;
}

int CNewGridCtrl::FixedWidth() const {
  int w = 0;
  for (int c = 0; c < m_fixedCols; ++c) w += m_colWidths[static_cast<size_t>(c)];
  return w;
}

int CNewGridCtrl::FixedHeight() const {
  int h = 0;
  for (int r = 0; r < m_fixedRows; ++r) h += m_rowHeights[static_cast<size_t>(r)];
  return h;
}

namespace {
// The first index from which the items to the end fit into the room; the
// last item when not even it fits.
int LastStart(const std::vector<int>& sizes, int fixed, int room) {
  const int count = static_cast<int>(sizes.size());
  // Without any scrolling items the result is the fixed count itself.
  if (count <= fixed) return fixed;
  int start = count;
  int used = 0;
  // Counts back from the end. With four sizes of 20, one of them fixed, and a room of 45, two
  // items fit and the result is 2.
  while (start > fixed && used + sizes[static_cast<size_t>(start - 1)] <= room) {
    used += sizes[static_cast<size_t>(start - 1)];
    --start;
  }
  return std::min(start, count - 1);
}

int Sum(const std::vector<int>& sizes) {
  int total = 0;
  for (int s : sizes) total += s;
  return total;
}
}  // namespace

int CNewGridCtrl::LastTopRow() const {
  const RECT data = DataRect();
  return LastStart(m_rowHeights, m_fixedRows, data.bottom - data.top - FixedHeight());
}

int CNewGridCtrl::LastLeftColumn() const {
  const RECT data = DataRect();
  return LastStart(m_colWidths, m_fixedCols, data.right - data.left - FixedWidth());
}

void CNewGridCtrl::ClampView() {
  // The upper limit keeps the view from scrolling past the point where the last row is fully
  // shown, so no room is wasted below it.
  m_topRow = Clamp(m_topRow, m_fixedRows, LastTopRow());
  m_leftCol = Clamp(m_leftCol, m_fixedCols, LastLeftColumn());
}

void CNewGridCtrl::UpdateScrollBars() {
  // During construction there are no bars to set, but the first row and column still have to be
  // brought into range.
  if (GetSafeHwnd() == nullptr || !m_vbar || !m_hbar) {
    ClampView();
    return;
  }
  RECT rc;
  GetClientRect(&rc);
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  const int totalW = Sum(m_colWidths);
  const int totalH = Sum(m_rowHeights);
  bool needV = totalH > height;
  const bool needH = totalW > width - (needV ? bar : 0);
  // Each bar takes room from the other. In a client area of 100 by 100 with bars of 16, cells 105
  // wide and 95 high need the horizontal bar; that leaves a height of 84, so the vertical one is
  // needed too.
  if (needH && !needV) needV = totalH > height - bar;
  // DataRect reads these two flags, so they are set before ClampView and the limits further down
  // are worked out.
  m_showV = needV;
  m_showH = needH;
  ClampView();
  m_vbar->MoveWindow(width - bar, 0, bar, height - (needH ? bar : 0), FALSE);
  m_hbar->MoveWindow(0, height - bar, width - (needV ? bar : 0), bar, FALSE);
  auto setBar = [](CScrollBar& sb, int count, int fixed, int last, int pos) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    const int scrolling = std::max(0, count - fixed);
    info.nMin = 0;
    info.nMax = std::max(0, scrolling - 1);
    // The page is chosen so that the thumb stops exactly at the last start. With 10 rows, 1 fixed
    // and a last top row of 6, nMax is 8 and the page 4, so the highest position is 8 - 4 + 1 = 5,
    // which is 6 less the fixed row.
    info.nPage = static_cast<UINT>(std::max(1, scrolling - (last - fixed)));
    info.nPos = pos - fixed;
    sb.SetScrollInfo(info, TRUE);
  };
  setBar(*m_vbar, GetRowCount(), m_fixedRows, LastTopRow(), m_topRow);
  setBar(*m_hbar, GetColumnCount(), m_fixedCols, LastLeftColumn(), m_leftCol);
  m_vbar->ShowWindow(needV ? SW_SHOWNA : SW_HIDE);
  m_hbar->ShowWindow(needH ? SW_SHOWNA : SW_HIDE);
}

CScrollBar* CNewGridCtrl::GetScrollBarCtrl(int bar) const {
  return bar == SB_VERT ? m_vbar.get() : bar == SB_HORZ ? m_hbar.get() : nullptr;
}

bool CNewGridCtrl::GetCellRect(int row, int col, RECT* rect) const {
  if (!IsValid(row, col) || rect == nullptr) return false;
  const RECT data = DataRect();
  int x = 0;
  if (col < m_fixedCols) {
    for (int c = 0; c < col; ++c) x += m_colWidths[static_cast<size_t>(c)];
  } else {
    // Columns between the fixed ones and the first in view are scrolled out and have no rectangle.
    if (col < m_leftCol) return false;
    x = FixedWidth();
    for (int c = m_leftCol; c < col; ++c) x += m_colWidths[static_cast<size_t>(c)];
  }
  int y = 0;
  if (row < m_fixedRows) {
    for (int r = 0; r < row; ++r) y += m_rowHeights[static_cast<size_t>(r)];
  } else {
    if (row < m_topRow) return false;
    y = FixedHeight();
    for (int r = m_topRow; r < row; ++r) y += m_rowHeights[static_cast<size_t>(r)];
  }
  // A cell partly in view still counts, and its rectangle may reach beyond the data area.
  if (x >= data.right || y >= data.bottom) return false;
  *rect = ctrl::MakeRect(x, y, x + m_colWidths[static_cast<size_t>(col)], y + m_rowHeights[static_cast<size_t>(row)]);
  return true;
}

CCellID CNewGridCtrl::GetCellFromPt(POINT client) const {
  const RECT data = DataRect();
  if (!ctrl::PtInRect(data, client)) return CCellID();
  // Walks the fixed items, then jumps to the first in view while the edge keeps adding up. With
  // widths of 50, one fixed column and column 3 first in view, x = 70 is past the fixed edge at 50
  // and falls in column 3.
  auto find = [](const std::vector<int>& sizes, int fixed, int first, int at) {
    int edge = 0;
    const int count = static_cast<int>(sizes.size());
    for (int i = 0; i < fixed && i < count; ++i) {
      edge += sizes[static_cast<size_t>(i)];
      if (at < edge) return i;
    }
    for (int i = first; i < count; ++i) {
      edge += sizes[static_cast<size_t>(i)];
      if (at < edge) return i;
    }
    return -1;
  };
  const int col = find(m_colWidths, m_fixedCols, m_leftCol, client.x);
  const int row = find(m_rowHeights, m_fixedRows, m_topRow, client.y);
  if (row < 0 || col < 0) return CCellID();
  return CCellID(row, col);
}

bool CNewGridCtrl::EnsureVisible(int row, int col) {
  if (!IsValid(row, col)) return false;
  const int oldTop = m_topRow;
  const int oldLeft = m_leftCol;
  const RECT data = DataRect();
  // An item before the view becomes the first; one beyond it pushes the first on until its far
  // edge fits. With heights of 20, one fixed row and a room of 100, going to row 6 from a first
  // row of 1 stops at 3. An item larger than the room ends up first itself.
  auto fit = [](const std::vector<int>& sizes, int fixedSize, int room, int index, int& first) {
    if (index < first) {
      first = index;
      return;
    }
    auto end = [&]() {
      int e = fixedSize;
      for (int i = first; i <= index; ++i) e += sizes[static_cast<size_t>(i)];
      return e;
    };
    while (first < index && end() > room) ++first;
  };
  // Fixed rows and columns are in place at any scroll position, so they move nothing.
  if (row >= m_fixedRows) fit(m_rowHeights, FixedHeight(), data.bottom - data.top, row, m_topRow);
  if (col >= m_fixedCols) fit(m_colWidths, FixedWidth(), data.right - data.left, col, m_leftCol);
  ClampView();
  if (m_topRow != oldTop || m_leftCol != oldLeft) {
    if (m_vbar) m_vbar->SetScrollPos(m_topRow - m_fixedRows);
    if (m_hbar) m_hbar->SetScrollPos(m_leftCol - m_fixedCols);
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  }
  return true;
}

void CNewGridCtrl::OnScroll(bool vertical, WORD code) {
  // This code moves nothing, so it must not end an open edit either.
  if (code == SB_ENDSCROLL) return;
  // The editor is a window of its own that would stay behind when the cells move, so the edit is
  // stored first.
  EndEditing(true);
  CScrollBar* bar = vertical ? m_vbar.get() : m_hbar.get();
  if (bar == nullptr) return;
  int& first = vertical ? m_topRow : m_leftCol;
  const int fixed = vertical ? m_fixedRows : m_fixedCols;
  const int last = vertical ? LastTopRow() : LastLeftColumn();
  const std::optional<int> pos = bar->FirstAfter(code, first, fixed, last);
  if (!pos || *pos == first) return;
  first = *pos;
  // The bar counts from 0 at the first scrolling item, while the member holds the real index, so
  // the fixed count is taken off.
  bar->SetScrollPos(*pos - fixed);
  Invalidate(FALSE);
}

void CNewGridCtrl::RedrawCell(int row, int col) {
  if (GetSafeHwnd() == nullptr) return;
  RECT rc;
  if (GetCellRect(row, col, &rc)) InvalidateRect(&rc, FALSE);
}

void CNewGridCtrl::RedrawRow(int row) {
  if (GetSafeHwnd() == nullptr || row < 0 || row >= GetRowCount()) return;
  for (int c = 0; c < GetColumnCount(); ++c) RedrawCell(row, c);
}

void CNewGridCtrl::RedrawColumn(int col) {
  if (GetSafeHwnd() == nullptr || col < 0 || col >= GetColumnCount()) return;
  for (int r = 0; r < GetRowCount(); ++r) RedrawCell(r, col);
}

void CNewGridCtrl::Refresh() {
  if (GetSafeHwnd() == nullptr) return;
  UpdateScrollBars();
  Invalidate(FALSE);
  UpdateWindow();
}

// ---------------------------------------------------------------------------
// Input

void CNewGridCtrl::OnKeyDown(UINT vk) {
  if (GetRowCount() <= m_fixedRows || GetColumnCount() <= m_fixedCols) return;
  if (vk == VK_F2) {
    if (m_focus.IsValid()) EditCell(m_focus.row, m_focus.col);
    return;
  }
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const int lastRow = GetRowCount() - 1;
  const int lastCol = GetColumnCount() - 1;
  // Without a focus cell, a movement key just puts the focus on the first scrolling cell.
  if (!m_focus.IsValid()) {
    switch (vk) {
      case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT:
      case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
        MoveFocus(m_fixedRows, m_fixedCols, false);
        break;
      default: break;
    }
    return;
  }
  int row = m_focus.row;
  int col = m_focus.col;
  int visibleRows = 0;
  {
    const RECT data = DataRect();
    int y = FixedHeight();
    // Counts the rows fully in view, which is the step of Page Up and Page Down; a row cut off at
    // the bottom is left out.
    for (int r = m_topRow; r <= lastRow && y + m_rowHeights[static_cast<size_t>(r)] <= data.bottom; ++r) {
      y += m_rowHeights[static_cast<size_t>(r)];
      ++visibleRows;
    }
    // At least one, so that paging still moves when a single row is higher than the view.
    visibleRows = std::max(1, visibleRows);
  }
  switch (vk) {
    case VK_UP: --row; break;
    case VK_DOWN: ++row; break;
    case VK_LEFT: --col; break;
    case VK_RIGHT: ++col; break;
    case VK_PRIOR: row -= visibleRows; break;
    case VK_NEXT: row += visibleRows; break;
    case VK_HOME:
      col = m_fixedCols;
      if (control) row = m_fixedRows;
      break;
    case VK_END:
      col = lastCol;
      if (control) row = lastRow;
      break;
    default: return;
  }
  // Clamping lets a page step beyond the end land on the last row instead of being refused by
  // MoveFocus.
  MoveFocus(Clamp(row, m_fixedRows, lastRow), Clamp(col, m_fixedCols, lastCol), shift);
}

void CNewGridCtrl::OnChar(UINT ch) {
  if (IsEditing()) {
    // Characters queued for the grid before its editor opened go on to it.
    m_edit->SendMessage(WM_CHAR, ch, 0);
    return;
  }
  // Control characters such as Enter and Backspace do not begin an edit.
  if (ch < 0x20 || ch == 0x7F || !m_focus.IsValid()) return;
  EditCell(m_focus.row, m_focus.col, ch);
}

void CNewGridCtrl::OnButtonDown(POINT pt, bool doubleClick, bool shift) {
  if (::GetFocus() != GetSafeHwnd()) SetFocus();
  const CCellID cell = GetCellFromPt(pt);
  m_clickToEdit = CCellID();
  if (!cell.IsValid() || IsCellFixed(cell.row, cell.col)) return;
  if (doubleClick) {
    EditCell(cell.row, cell.col);
    return;
  }
  // A click on the focus cell edits it, also when the keyboard focus was
  // elsewhere: a pop-up that entered the cell (or any other window) may have
  // taken the focus and left it nowhere, and the next tap must edit again.
  if (cell == m_focus && m_selection == CCellRange(cell.row, cell.col, cell.row, cell.col)) {
    m_clickToEdit = cell;
  }
  // The test above has to come before this call, which makes the clicked cell the focus cell in
  // any case.
  MoveFocus(cell.row, cell.col, shift);
  m_selecting = true;
  // The capture keeps the moves and the button release coming when the mouse leaves the grid
  // during a drag.
  SetCapture();
}

void CNewGridCtrl::OnMouseMove(POINT pt) {
  if (!m_selecting) return;
  const CCellID cell = GetCellFromPt(pt);
  if (!cell.IsValid() || IsCellFixed(cell.row, cell.col) || cell == m_focus) return;
  // Once the drag reaches another cell it is a selection, so releasing the button must not open
  // the editor.
  m_clickToEdit = CCellID();
  MoveFocus(cell.row, cell.col, true);
}

void CNewGridCtrl::OnButtonUp(POINT pt) {
  if (!m_selecting) return;
  // Cleared before the capture is released, because releasing it sends WM_CAPTURECHANGED back to
  // this window.
  m_selecting = false;
  if (::GetCapture() == GetSafeHwnd()) ReleaseCapture();
  const CCellID cell = GetCellFromPt(pt);
  if (m_clickToEdit.IsValid() && cell == m_clickToEdit) {
    // Cleared before EditCell, which notifies the parent and may lead to further input.
    m_clickToEdit = CCellID();
    EditCell(cell.row, cell.col);
  }
}

// ---------------------------------------------------------------------------
// Painting

void CNewGridCtrl::PaintCell(CDC& dc, int row, int col, const RECT& rc) {
  const CGridCellBase* cell = GetCell(row, col);
  const bool fixed = IsCellFixed(row, col);
  // Fixed cells keep their heading colours even when the selected range covers them.
  const bool selected = !fixed && m_selection.InRange(row, col);
  RECT inner = rc;
  if (fixed) {
    dc.FillSolidRect(&inner, GetSysColor(COLOR_BTNFACE));
    RECT edge = rc;
    dc.DrawEdge(&edge, BDR_RAISEDINNER, BF_RECT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
  } else {
    inner.right -= 1;
    inner.bottom -= 1;
    dc.FillSolidRect(&inner, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // Grid lines on the right and bottom edge of every cell.
    dc.FillSolidRect(rc.right - 1, rc.top, 1, rc.bottom - rc.top, GetSysColor(COLOR_BTNFACE));
    dc.FillSolidRect(rc.left, rc.bottom - 1, rc.right - rc.left, 1, GetSysColor(COLOR_BTNFACE));
    dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  }
  if (cell != nullptr && !cell->GetText().IsEmpty()) {
    RECT text = ctrl::MakeRect(inner.left + kTextMargin, inner.top + 1, inner.right - kTextMargin, inner.bottom - 1);
    dc.SaveDC();
    dc.IntersectClipRect(&inner);
    // DT_NOPREFIX draws an ampersand as it is instead of underlining the next character.
    dc.DrawText(cell->GetText(), &text, cell->GetFormat() | DT_NOPREFIX);
    dc.RestoreDC(-1);
  }
  const HWND focus = ::GetFocus();
  // The focus in a child such as the cell editor counts as the grid's, so the frame stays while
  // editing.
  const bool focused = focus == GetSafeHwnd() || (focus != nullptr && ::IsChild(GetSafeHwnd(), focus));
  if (!fixed && focused && m_focus == CCellID(row, col)) {
    RECT frame = inner;
    dc.DrawFocusRect(&frame);
  }
}

void CNewGridCtrl::Paint(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  const RECT data = DataRect();
  if (m_showV && m_showH) {
    RECT corner = ctrl::MakeRect(data.right, data.bottom, client.right, client.bottom);
    dc.FillSolidRect(&corner, GetSysColor(COLOR_BTNFACE));
  }
  RECT area = data;
  dc.FillSolidRect(&area, GetSysColor(COLOR_WINDOW));
  dc.SaveDC();
  dc.IntersectClipRect(&area);
  ctrl::SelectFont(dc, m_font);
  dc.SetBkMode(TRANSPARENT);
  // The rows and columns in view with their top and left edges: the fixed
  // ones first, then the scrolling ones from the first in view.
  auto inView = [](const std::vector<int>& sizes, int fixed, int first, int limit) {
    std::vector<std::pair<int, int>> out;
    int edge = 0;
    const int count = static_cast<int>(sizes.size());
    for (int i = 0; i < count && edge < limit; ++i) {
      // Items scrolled out are skipped without adding to the edge, so the first one in view starts
      // right after the fixed ones.
      if (i >= fixed && i < first) continue;
      out.emplace_back(i, edge);
      edge += sizes[static_cast<size_t>(i)];
    }
    return out;
  };
  const auto rows = inView(m_rowHeights, m_fixedRows, m_topRow, data.bottom);
  const auto cols = inView(m_colWidths, m_fixedCols, m_leftCol, data.right);
  for (const auto& r : rows) {
    for (const auto& c : cols) {
      const RECT rc = ctrl::MakeRect(c.second, r.second, c.second + m_colWidths[static_cast<size_t>(c.first)],
                                     r.second + m_rowHeights[static_cast<size_t>(r.first)]);
      PaintCell(dc, r.first, c.first, rc);
    }
  }
  dc.RestoreDC(-1);
}

LRESULT CNewGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
      m_vbar = std::make_unique<CScrollBar>();
      m_hbar = std::make_unique<CScrollBar>();
      // The bars start empty; UpdateScrollBars places them and shows or hides them.
      const RECT none = ctrl::MakeRect(0, 0, 0, 0);
      m_vbar->Create(SBS_VERT, none, GetSafeHwnd(), kVBarId);
      m_hbar->Create(SBS_HORZ, none, GetSafeHwnd(), kHBarId);
      return result;
    }
    case WM_SIZE:
      UpdateScrollBars();
      Invalidate(FALSE);
      return CWnd::WindowProc(message, wParam, lParam);
    case WM_VSCROLL:
    case WM_HSCROLL:
      OnScroll(message == WM_VSCROLL, LOWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL: {
      const int delta = static_cast<std::int16_t>(HIWORD(wParam));
      // Multiplying first keeps small wheel steps: a delta of 120 gives 3 lines and one of 40
      // still gives 1.
      const int lines = 3 * (delta < 0 ? -delta : delta) / WHEEL_DELTA;
      for (int i = 0; i < lines; ++i) OnScroll(true, delta > 0 ? SB_LINEUP : SB_LINEDOWN);
      return 0;
    }
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wParam));
      return 0;
    case WM_CHAR:
      OnChar(static_cast<UINT>(wParam & 0xFF));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      OnButtonDown(ctrl::PointOf(lParam), message == WM_LBUTTONDBLCLK, (wParam & MK_SHIFT) != 0);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(ctrl::PointOf(lParam));
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp(ctrl::PointOf(lParam));
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window ends the drag, as the button release may never arrive
      // here.
      m_selecting = false;
      return CWnd::WindowProc(message, wParam, lParam);
    case WM_GETDLGCODE:
      // In a dialog this keeps the arrow keys and typed characters for the grid; Tab is not asked
      // for.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      m_font = reinterpret_cast<CFont*>(wParam);
      if (IsEditing()) m_edit->SendMessage(WM_SETFONT, wParam, lParam);
      Invalidate(FALSE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      // The focus frame depends on the keyboard focus, so the focus cell is redrawn when that
      // changes.
      if (m_focus.IsValid()) RedrawCell(m_focus.row, m_focus.col);
      return CWnd::WindowProc(message, wParam, lParam);
    case kDropEditorMsg:
      // A new edit may have begun before this posted message arrives, and it uses the same m_edit
      // object, so its window must be left alone.
      if (!IsEditing() && m_edit && m_edit->GetSafeHwnd() != nullptr) m_edit->DestroyWindow();
      return 0;
    case WM_DESTROY:
      m_editCell = CCellID();  // a grid going away stores nothing more
      return CWnd::WindowProc(message, wParam, lParam);
    default:
      if (const auto r = ctrl::CommonMessage(*this, &m_font, message, wParam, lParam, [this](CDC& dc) { Paint(dc); })) return *r;
      return CWnd::WindowProc(message, wParam, lParam);
  }
}
