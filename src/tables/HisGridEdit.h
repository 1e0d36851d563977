// CHisGridEdit: the in-place editor of a history-table cell, a one-line edit
// field over the cell in the cell's font, colours and alignment. One is
// embedded in each table model and reused for every edit: BeginEdit takes a
// cell, the table creates the window, and when the field loses the focus
// its text goes back into the cell (a decimal text as the cell's number)
// and the window goes away once its own handler has returned. Enter and
// Escape only tell the parent (WM_APP + 2 with the key code).
#pragma once

#include <cstdint>

#include "gdi/Font.h"
#include "gdi/GdiObjects.h"
#include "graphics/DrawRect.h"
#include "os/LogFont.h"
#include "widgets/CtrlEdit.h"

class CDC;
class CHisGridCell;

// The editor's note to its parent: wParam the key (13 Enter, 27 Escape).
constexpr UINT WMU_HISGRID_EDIT_KEY = 0x8002;

class CHisGridEdit : public CEdit {
public:
  CHisGridEdit();
  ~CHisGridEdit() override;

  // Takes the cell; the rectangle shrinks by 2 on every side. The field
  // gets the cell's font, text colour, alignment, back colour (white for
  // none) and its text trimmed of blanks at both ends.
  void BeginEdit(CHisGridCell* cell, CRect& rect);
  // With a window: its text goes into the cell (when one is set) and the
  // window is destroyed. The cell is let go in every case.
  void CommitEdit();
  // True once after a commit changed the cell's text: the table's next
  // update pass asks the view to draw the cell again.
  bool TakeShownTextChange();
  // Creates the field as a child of the parent with the style of the
  // alignment; false when the window could not be made.
  bool CreateIn(CWnd* parent, const CRect& rect, UINT id);
  // The colours of the field into the DC; answers the back brush.
  CBrush* CtlColor(CDC* pDC) override;

  CHisGridCell* GetCell() const { return m_pCell; }
  const CString& GetEditText() const { return m_strText; }
  COLORREF GetBackColor() const { return m_crBack; }
  COLORREF GetTextColor() const { return m_crText; }
  std::int32_t GetAlignment() const { return m_nAlign; }
  const LOGFONT& GetEditFont() const { return m_logFont; }

protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void OnCreated();
  void NotifyKey(UINT key);
  // The text back into the cell; the cell is let go.
  void Commit();

  CString m_strText;
  COLORREF m_crBack = 0xFFFFFF;
  COLORREF m_crText = 0;
  LOGFONT m_logFont;
  CFont m_font;
  CBrush m_brush;
  CHisGridCell* m_pCell = nullptr;
  std::int32_t m_nAlign = 0;
  bool m_bShownTextChanged = false;
};
