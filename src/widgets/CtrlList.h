// The list box: rows of text (tab stops in dialog units), single or
// multiple selection (LBS_MULTIPLESEL: a click or Space flips the row), row
// height, keyboard navigation, and owner drawing (LBS_OWNERDRAWFIXED: each
// row through DrawItem, which by default asks the parent by WM_DRAWITEM).
// Notifies the parent of selection changes and double clicks (LBS_NOTIFY)
// and of focus changes.
#pragma once

#include <vector>

#include "os/CString.h"
#include "widgets/CtrlCommon.h"
#include "ui/Window.h"

class CDC;
class CFont;

class CListBox : public CWnd {
public:
  CListBox() = default;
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
  void SetTopIndex(int index);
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
  int VisibleRows() const;

  std::vector<Row> m_rows;
  std::vector<int> m_tabStops;  // dialog units
  int m_caret = -1;
  int m_top = 0;
  int m_itemHeight = 0;  // 0: from the font
  CFont* m_font = nullptr;
};
