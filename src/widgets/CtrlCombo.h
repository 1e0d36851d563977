// The combo box: a drop-down list (CBS_DROPDOWNLIST, the chosen row shown
// in the box) or an editable one (CBS_DROPDOWN: an edit field with the
// list). The height it is created with (a dialog template's) is that of the
// box with its list dropped: closed, the box is one line of its font high,
// and the button at the right, or F4 / Alt+Down, drops the list down as a
// pop-up list box under the box in the rest of that height (with its
// vertical scroll bar when the box has WS_VSCROLL); a click in it
// chooses a row and closes it. Up and Down change the choice while the list is closed. Notifies
// CBN_SELCHANGE, CBN_DROPDOWN, CBN_CLOSEUP, CBN_EDITCHANGE and the focus.
#pragma once

#include <memory>
#include <vector>

#include "os/CString.h"
#include "ui/Window.h"

class CDC;
class CEdit;
class CFont;

class CComboBox : public CWnd {
public:
  CComboBox();
  ~CComboBox() override;

  int AddString(const CString& text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const { return static_cast<int>(m_items.size()); }
  int GetCurSel() const { return m_cur; }
  int SetCurSel(int index);  // -1 clears; CB_ERR when invalid
  int GetLBText(int index, CString& text) const;
  CString GetLBText(int index) const;
  // The text in the box: the chosen row, or the edit's text.
  CString GetBoxText() const;
  void ShowDropDown(bool show);
  bool GetDroppedState() const;
  bool IsEditable() const;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  class DropList;
  void Paint(CDC& dc);
  void Choose(int index, bool notify);
  int ButtonWidth() const;
  // One line of the font inside the box's frame.
  int ClosedHeight() const;
  // Brings the box (and its edit) to its closed height.
  void FitClosedHeight();

  std::vector<CString> m_items;
  int m_cur = -1;
  CFont* m_font = nullptr;
  int m_droppedHeight = 0;  // the box with its list, as created
  std::unique_ptr<CEdit> m_edit;
  std::unique_ptr<DropList> m_drop;
};
