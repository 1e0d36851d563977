// The list box: rows of text (tab stops in dialog units), single or
// multiple selection (LBS_MULTIPLESEL: a click or Space flips the row), row
// height, keyboard navigation, and owner drawing (LBS_OWNERDRAWFIXED: each
// row through DrawItem, which by default asks the parent by WM_DRAWITEM).
// Notifies the parent of selection changes and double clicks (LBS_NOTIFY)
// and of focus changes. With WS_VSCROLL a vertical scroll bar stands at the
// right inside the frame while the rows pass the list's height; the bar,
// the mouse wheel and the keys scroll by whole rows, and the caret row is
// kept in sight.
#pragma once

#include <memory>
#include <vector>

#include "os/CString.h"
#include "widgets/CtrlCommon.h"
#include "ui/Window.h"

class CDC;
class CFont;
class CScrollBar;

class CListBox : public CWnd {
public:
  CListBox();
  ~CListBox() override;

  int AddString(const CString& text);
  int InsertString(int index, const CString& text);  // -1: at the end
  int DeleteString(int index);                       // rows left, LB_ERR when invalid
  void ResetContent();
  int GetCount() const { return static_cast<int>(m_rows.size()); }
  int GetText(int index, CString& text) const;  // length, LB_ERR when invalid
  CString GetText(int index) const;
  int GetCurSel() const;
  int SetCurSel(int index);  // -1 clears; LB_ERR when invalid
  int GetSel(int index) const;
  int SetSel(int index, bool select);  // -1: every row (multiple selection)
  int GetSelCount() const;
  int GetCaretIndex() const { return m_caret; }
  int SetItemHeight(int height);
  int GetItemHeight() const;
  // Tab stops in dialog units of the list's font.
  void SetTabStops(const std::vector<int>& stops);
  int GetTopIndex() const { return m_top; }
  // Clamped so that the last page stays full.
  void SetTopIndex(int index);
  // The rows the list shows whole.
  int VisibleRows() const;
  // The vertical bar (WS_VSCROLL only; null without it or the window).
  CScrollBar* GetScrollBarCtrl() const { return m_vbar.get(); }
  bool IsScrollBarShown() const;
  int ItemFromPoint(POINT client) const;  // -1 outside every row
  bool IsMultiple() const { return (GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
  bool GetItemRect(int index, RECT* rect) const;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void DrawItem(DRAWITEMSTRUCT& dis);
  void DrawRowText(CDC& dc, const CString& text, RECT rc) const;
  CFont* GetFontObject() const { return m_font; }

private:
  struct Row {
    CString text;
    bool selected = false;
    LONG_PTR data = 0;
  };
  void Paint(CDC& dc);
  void MoveCaret(int index, bool notify);
  void Notify(WORD code);
  void EnsureVisible(int index);
  int LastTopIndex() const;
  // Moves the first row shown (clamped), the bar's thumb with it.
  void ScrollTo(int top);
  // Places the bar and gives it the rows; shows it only while they pass
  // the height.
  void UpdateScrollBar();
  void OnScroll(WORD code);
  void OnWheel(int delta);
  // The rows' right edge: left of the bar while it shows.
  int RowsRight() const;

  std::vector<Row> m_rows;
  std::vector<int> m_tabStops;  // dialog units
  int m_caret = -1;
  int m_top = 0;
  int m_itemHeight = 0;  // 0: from the font
  CFont* m_font = nullptr;
  std::unique_ptr<CScrollBar> m_vbar;
};
