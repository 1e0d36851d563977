// The in-place editor of the grid control: an edit field over the cell
// being edited, child of the grid. It takes every key the dialog would take
// (Enter stores, Escape drops, Tab stores and moves to the next cell); the
// arrow and page keys end the edit and move the grid's focus cell when the
// edit was started by typing or Ctrl is down, else they move the caret.
// With the number-only style the decimal point and the minus and plus keys
// still work: the point is appended once, minus puts a sign in front, the
// keypad plus takes it away (a selection is removed first).
#pragma once

#include "widgets/CtrlEdit.h"

class CNewGridCtrl;

class CGridInPlaceEdit : public CEdit {
public:
  explicit CGridInPlaceEdit(CNewGridCtrl& grid) : m_grid(grid) {}
  ~CGridInPlaceEdit() override;

  // Before each edit: whether the arrow keys end it.
  void Prepare(bool endOnArrows) {
    m_endOnArrows = endOnArrows;
    m_lastKey = 0;
    m_lastShift = false;
  }
  // The key that ended the edit (0 for none), for the grid's next move.
  UINT GetLastKey() const { return m_lastKey; }
  bool GetLastShift() const { return m_lastShift; }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  bool HandleNumberKey(UINT vk);
  void PutText(const CString& text);

  CNewGridCtrl& m_grid;
  bool m_endOnArrows = false;
  UINT m_lastKey = 0;
  bool m_lastShift = false;
};
