// The membership list of the user and group property dialogs: a list box
// with a tick state per row. The dialogs fill it from a state and a text
// array and read the states back; in a list with the selection style the
// selection is what shows a tick, in an owner-drawn one a tick picture.
#pragma once

#include <vector>

#include "os/CString.h"
#include "widgets/CtrlList.h"

class CTickListBox : public CListBox {
public:
  CTickListBox() = default;
  ~CTickListBox() override;

  // Empties the list, adds a row per text and selects each row whose state
  // is 1.
  void SetItems(int mode = 0);
  // Takes every state from the row's selection, then gives both arrays.
  void GetItems(std::vector<int>** states, std::vector<CString>** texts);
  std::vector<int>& States() { return m_states; }
  std::vector<CString>& Texts() { return m_texts; }
  // Flips the state of the row when it is the current row; with the
  // exclusive first row, ticking row 0 clears the others and ticking
  // another row clears row 0.
  void ToggleItem(int row);
  void SetExclusiveFirstRow(bool exclusive) { m_exclusiveFirst = exclusive; }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(DRAWITEMSTRUCT& dis) override;

private:
  void ShowStates();

  std::vector<int> m_states;
  std::vector<CString> m_texts;
  bool m_exclusiveFirst = false;
};
