// The cells of the general grid control (CtrlGrid.h): a cell holds its
// text, its state bits (read-only, modified), its text format (DrawText
// flags) and a value of the owner's. A numeric cell takes only numbers: its
// in-place editor has the number-only style (with the decimal point and the
// sign keys of the grid editor) and a text that is not a number, or lies
// outside the cell's range when it has one, is not stored.
#pragma once

#include "os/CString.h"
#include "os/WinTypes.h"

class CNewGridCtrl;

// Cell state bits (GetItemState / SetItemState). Focused and selected are
// answered from the grid's focus cell and selection and cannot be set.
constexpr DWORD GVIS_FOCUSED = 0x0001;
constexpr DWORD GVIS_SELECTED = 0x0002;
constexpr DWORD GVIS_READONLY = 0x0008;
constexpr DWORD GVIS_FIXED = 0x0010;
constexpr DWORD GVIS_MODIFIED = 0x0080;

// A cell position; -1 for none.
struct CCellID {
  int row = -1;
  int col = -1;
  CCellID() = default;
  CCellID(int r, int c) : row(r), col(c) {}
  bool operator==(const CCellID& o) const { return row == o.row && col == o.col; }
  bool operator!=(const CCellID& o) const { return !(*this == o); }
  bool IsValid() const { return row >= 0 && col >= 0; }
};

// An inclusive block of cells; invalid (-1) when empty.
struct CCellRange {
  int minRow = -1;
  int minCol = -1;
  int maxRow = -1;
  int maxCol = -1;
  CCellRange() = default;
  CCellRange(int r0, int c0, int r1, int c1) : minRow(r0), minCol(c0), maxRow(r1), maxCol(c1) {}
  bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= minRow && maxCol >= minCol; }
  bool InRange(int row, int col) const {
    return IsValid() && row >= minRow && row <= maxRow && col >= minCol && col <= maxCol;
  }
  CCellID GetTopLeft() const { return CCellID(minRow, minCol); }
  int Count() const { return IsValid() ? (maxRow - minRow + 1) * (maxCol - minCol + 1) : 0; }
  bool operator==(const CCellRange& o) const {
    return minRow == o.minRow && minCol == o.minCol && maxRow == o.maxRow && maxCol == o.maxCol;
  }
};

class CGridCellBase {
public:
  CGridCellBase() = default;
  virtual ~CGridCellBase();
  CGridCellBase(const CGridCellBase&) = delete;
  CGridCellBase& operator=(const CGridCellBase&) = delete;

  const CString& GetText() const { return m_text; }
  void SetText(const CString& text) { m_text = text; }
  DWORD GetState() const { return m_state; }
  void SetState(DWORD state) { m_state = state & ~(GVIS_FOCUSED | GVIS_SELECTED | GVIS_FIXED); }
  bool IsReadOnly() const { return (m_state & GVIS_READONLY) != 0; }
  UINT GetFormat() const { return m_format; }
  void SetFormat(UINT format) { m_format = format; }
  LPARAM GetData() const { return m_data; }
  void SetData(LPARAM data) { m_data = data; }
  // Takes text, state, format and data of another cell (a change of type).
  void CopyFrom(const CGridCellBase& other);

  // The edit styles of the cell's in-place editor.
  virtual DWORD GetEditStyle() const { return 0; }
  // Whether an edited text may be stored in the cell.
  virtual bool IsValidText(const CString& text) const;

  // True while the grid's in-place editor works on this cell.
  bool IsEditing() const;
  // Ends an in-place edit of this cell, keeping what was typed (a text the
  // cell refuses is dropped). Asked while the grid's parent is being asked
  // whether this cell's edit may begin, it ends that edit before it starts:
  // the parent took the input its own way, and the grid opens no editor.
  void EndEdit();

private:
  friend class CNewGridCtrl;
  CNewGridCtrl* m_grid = nullptr;
  CString m_text;
  DWORD m_state = 0;
  UINT m_format = 0x0824;  // DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX
  LPARAM m_data = 0;
};

class CGridCellNumeric : public CGridCellBase {
public:
  // A leading "-", digits and at most one ".", with at least one digit.
  static bool IsNumberText(const CString& text);

  DWORD GetEditStyle() const override;
  // An empty text or a number (inside the range when one is set).
  bool IsValidText(const CString& text) const override;
  void SetRange(double minValue, double maxValue);
  void ClearRange() { m_hasRange = false; }
  bool HasRange() const { return m_hasRange; }
  // The text as a number (0 when it is none).
  double GetNumber() const;

private:
  bool m_hasRange = false;
  double m_min = 0;
  double m_max = 0;
};
