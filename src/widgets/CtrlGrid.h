// The general grid control (window class "MFCGridCtrl"): rows and columns of
// text cells, the first rows and columns fixed as headings that stay in view
// while the rest scrolls (with scroll bars of its own at the right and the
// bottom), a focus cell and a selected block, keyboard and mouse navigation,
// and in-place editing of a cell with an edit field.
//
// Editing starts with a double click, with a click on the focus cell, with
// F2 or by typing a character on the focus cell; fixed and read-only cells
// are never edited. The grid first asks its parent (GVN_BEGINLABELEDIT, a
// negative answer refuses; a parent that ends the cell's edit meanwhile has
// taken the input itself, through a pop-up), then opens the editor over the
// cell and tells the parent (GVN_EDITSTARTED). Enter stores the text, Escape drops it,
// leaving the editor stores it; after a stored change the parent is told
// (GVN_ENDLABELEDIT, a negative answer puts the old text back). Every
// notification is WM_NOTIFY to the parent with an NM_GRIDVIEW that names
// the cell. A text the cell refuses (a numeric cell's non-number) is never
// stored: Enter keeps the editor open, leaving it drops the text.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "os/CString.h"
#include "widgets/CtrlGridCell.h"
#include "ui/Window.h"

class CDC;
class CFont;
class CGridInPlaceEdit;
class CScrollBar;

constexpr UINT WM_NOTIFY = 0x004E;

// The header of a WM_NOTIFY (lParam).
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

// A grid notification: the header and the cell it concerns.
struct NM_GRIDVIEW {
  NMHDR hdr;
  int iRow = -1;
  int iColumn = -1;
};

// Grid notification codes.
constexpr UINT GVN_SELCHANGED = static_cast<UINT>(-101);
constexpr UINT GVN_EDITSTARTED = static_cast<UINT>(-104);  // 0xFF98 in its low word
constexpr UINT GVN_BEGINLABELEDIT = static_cast<UINT>(-105);
constexpr UINT GVN_ENDLABELEDIT = static_cast<UINT>(-106);

class CNewGridCtrl : public CWnd {
public:
  static constexpr const char* kClassName = "MFCGridCtrl";
  static constexpr int kTextMargin = 2;

  CNewGridCtrl(int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0);
  ~CNewGridCtrl() override;

  // ---- shape ----
  int GetRowCount() const { return static_cast<int>(m_cells.size()); }
  int GetColumnCount() const { return static_cast<int>(m_colWidths.size()); }
  // Rows or columns are cut from the end or appended empty.
  bool SetRowCount(int rows);
  bool SetColumnCount(int cols);
  int GetFixedRowCount() const { return m_fixedRows; }
  int GetFixedColumnCount() const { return m_fixedCols; }
  // A fixed count beyond the rows (columns) there are adds rows (columns).
  bool SetFixedRowCount(int rows);
  bool SetFixedColumnCount(int cols);
  // Inserts a row before the position (-1: appends) with the heading in its
  // column 0; a grid without columns first gets one. The new row's index,
  // -1 on failure.
  int InsertRow(const CString& heading, int position = -1);
  // Inserts a column with the heading in row 0 drawn with the format (DrawText
  // flags; the default centres it on one line); a grid without rows first
  // gets one. The new column's index, -1 on failure.
  int InsertColumn(const CString& heading, UINT format = 0x0825, int position = -1);
  bool DeleteRow(int row);
  bool DeleteColumn(int col);
  // Removes every row and column; no fixed rows or columns remain.
  void DeleteAllItems();

  // ---- sizes ----
  int GetRowHeight(int row) const;
  bool SetRowHeight(int row, int height);
  int GetColumnWidth(int col) const;
  bool SetColumnWidth(int col, int width);
  // The sizes new rows and columns get; a height of 0 follows the font.
  void SetDefCellWidth(int width) { m_defWidth = width > 0 ? width : m_defWidth; }
  int GetDefCellWidth() const { return m_defWidth; }
  void SetDefCellHeight(int height) { m_defHeight = height >= 0 ? height : m_defHeight; }
  int GetDefCellHeight() const;
  // The size of the text in the grid's font.
  SIZE GetTextExtent(const CString& text) const;

  // ---- cells ----
  bool IsValid(int row, int col) const;
  bool IsValid(const CCellID& cell) const { return IsValid(cell.row, cell.col); }
  bool IsValid(const CCellRange& range) const;
  bool IsCellFixed(int row, int col) const { return row < m_fixedRows || col < m_fixedCols; }
  CGridCellBase* GetCell(int row, int col) const;
  // Replaces the cell by one of another type, keeping its text, state,
  // format and data.
  template <class TCell>
  bool SetCellType(int row, int col) {
    static_assert(std::is_base_of<CGridCellBase, TCell>::value, "a grid cell type");
    return ReplaceCell(row, col, std::make_unique<TCell>());
  }
  bool SetItemText(int row, int col, const CString& text);
  CString GetItemText(int row, int col) const;
  // The cell's own bits and, from the grid, focused, selected and fixed.
  DWORD GetItemState(int row, int col) const;
  bool SetItemState(int row, int col, DWORD state);
  UINT GetItemFormat(int row, int col) const;
  bool SetItemFormat(int row, int col, UINT format);
  LPARAM GetItemData(int row, int col) const;
  bool SetItemData(int row, int col, LPARAM data);

  // ---- focus and selection ----
  CCellID GetFocusCell() const { return m_focus; }
  // Moves the focus cell (not to a fixed cell) and selects it alone.
  bool SetFocusCell(int row, int col);
  CCellRange GetSelectedCellRange() const { return m_selection; }
  int GetSelectedCount() const { return m_selection.Count(); }
  // Selects the block (clipped to the grid and to the selection rules) and
  // makes its top-left cell the focus cell; selectCells false clears the
  // selection.
  bool SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint = false,
                        bool selectCells = true);
  void SetSelectedRange(const CCellRange& range, bool forceRepaint = false, bool selectCells = true) {
    SetSelectedRange(range.minRow, range.minCol, range.maxRow, range.maxCol, forceRepaint, selectCells);
  }
  // A selection of one row (column) at most.
  void SetSingleRowSelection(bool single = true);
  void SetSingleColSelection(bool single = true);
  bool GetSingleRowSelection() const { return m_singleRow; }
  bool GetSingleColSelection() const { return m_singleCol; }

  // ---- editing ----
  void SetEditable(bool editable = true) { m_editable = editable; }
  bool IsEditable() const { return m_editable; }
  // Starts the in-place editor on the cell; a character (not 0) is typed
  // into it as its first input. False when the cell cannot be edited or the
  // parent refused.
  bool EditCell(int row, int col, UINT firstChar = 0);
  bool IsEditing() const { return m_editCell.IsValid(); }
  CCellID GetEditCell() const { return m_editCell; }
  // Ends the in-place editor, storing its text (store) or dropping it.
  void EndEditing(bool store = true);
  // The editor while it is open, else null.
  CGridInPlaceEdit* GetInPlaceEdit() const;

  // ---- view ----
  // The first scrolling row and column in view.
  int GetTopRow() const { return m_topRow; }
  int GetLeftColumn() const { return m_leftCol; }
  bool EnsureVisible(int row, int col);
  // The cell's rectangle in client pixels; false when it is out of view.
  bool GetCellRect(int row, int col, RECT* rect) const;
  // The cell under a client point; invalid outside every cell.
  CCellID GetCellFromPt(POINT client) const;
  CScrollBar* GetScrollBarCtrl(int bar) const;  // SB_HORZ or SB_VERT
  void RedrawCell(int row, int col);
  void RedrawRow(int row);
  void RedrawColumn(int col);
  // Lays out the scroll bars and repaints everything at once.
  void Refresh();
  CFont* GetFont() const { return m_font; }

protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  friend class CGridInPlaceEdit;
  friend class CGridCellBase;

  std::unique_ptr<CGridCellBase> MakeCell();
  bool ReplaceCell(int row, int col, std::unique_ptr<CGridCellBase> cell);
  LRESULT Notify(UINT code, int row, int col);
  void NotifySelChanged();
  void StructureChanged();
  void ClampView();
  RECT DataRect() const;
  int FixedWidth() const;
  int FixedHeight() const;
  int LastTopRow() const;
  int LastLeftColumn() const;
  void UpdateScrollBars();
  void OnScroll(bool vertical, WORD code);
  void OnKeyDown(UINT vk);
  void OnChar(UINT ch);
  void OnButtonDown(POINT pt, bool doubleClick, bool shift);
  void OnMouseMove(POINT pt);
  void OnButtonUp(POINT pt);
  void MoveFocus(int row, int col, bool extend);
  CCellRange Ruled(CCellRange range) const;
  CCellID FirstEditableNear(int row, int col) const;
  bool IsEditingCell(const CGridCellBase* cell) const;
  // The cell's EndEdit: ends its open editor, or the edit that is about to
  // begin while the parent is asked.
  void EndCellEdit(const CGridCellBase* cell);
  // Ends the edit; refocus: the editor has the focus and gives it back to
  // the grid (else the focus is leaving for another window).
  void FinishEdit(bool store, bool refocus);
  // From the editor: Enter (true when the text could be stored), leaving.
  bool CommitFromEditor();
  void EditorLostFocus();
  void AfterEditMove(UINT key, bool shift);
  void Paint(CDC& dc);
  void PaintCell(CDC& dc, int row, int col, const RECT& rc);

  std::vector<std::vector<std::unique_ptr<CGridCellBase>>> m_cells;  // [row][col]
  std::vector<int> m_rowHeights;
  std::vector<int> m_colWidths;
  int m_fixedRows = 0;
  int m_fixedCols = 0;
  int m_defWidth = 60;
  int m_defHeight = 0;
  int m_topRow = 0;
  int m_leftCol = 0;
  bool m_singleRow = false;
  bool m_singleCol = false;
  bool m_editable = true;
  CCellID m_focus;
  CCellID m_anchor;
  CCellRange m_selection;
  CCellID m_editCell;
  // The cell whose edit the parent is being asked about, and whether the
  // parent ended that edit meanwhile.
  CCellID m_beginCell;
  bool m_beginEnded = false;
  bool m_endingEdit = false;
  bool m_selecting = false;
  CCellID m_clickToEdit;
  std::unique_ptr<CGridInPlaceEdit> m_edit;
  std::unique_ptr<CScrollBar> m_vbar;
  std::unique_ptr<CScrollBar> m_hbar;
  bool m_showV = false;
  bool m_showH = false;
  CFont* m_font = nullptr;
};
