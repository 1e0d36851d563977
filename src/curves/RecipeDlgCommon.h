// What the two recipe dialogs share: bounded access to the texts of a
// recipe row (a row read from an old or damaged file may hold fewer texts
// than the group has columns + 2: missing texts read as empty and are
// never read past), column widths from text extents and the pop-up input of
// grid cells.
#pragma once

#include "os/CString.h"
#include "os/Collections.h"
#include "os/WinTypes.h"

class IPopupInput;

class CNewGridCtrl;
struct NM_GRIDVIEW;

namespace recipedlg {

// Element `index` of the row, empty when the row is shorter.
CString Element(const CStringArray& row, int index);
// Sets element `index`, growing the row with empty texts when it is shorter.
void SetElement(CStringArray& row, int index, const CString& text);

// A column width for the text: its extent in the grid's font x 1.3,
// truncated toward zero.
int TextWidth(const CNewGridCtrl& grid, const CString& text);

// Ends an in-place edit of the grid's focus cell, if one is open.
void EndFocusEdit(CNewGridCtrl& grid);

// The cell of the grid's begin-edit notification, when the message is one;
// else null.
const NM_GRIDVIEW* BeginEditOf(const CNewGridCtrl* grid, UINT message, LPARAM lParam);

// A keypad entry as typed is taken unless it holds a "-" anywhere but in
// the first place, more than one "-" or more than one ".".
bool IsKeypadTextAccepted(const CString& typed);

// The mark of a dialog kind that is open: raised for the life of its
// holder (a dialog) unless another one already raised it.
class COpenFlag {
public:
  explicit COpenFlag(bool& flag) : m_flag(flag), m_raised(!flag) { m_flag = true; }
  ~COpenFlag() {
    if (m_raised) m_flag = false;
  }
  COpenFlag(const COpenFlag&) = delete;
  COpenFlag& operator=(const COpenFlag&) = delete;

private:
  bool& m_flag;
  bool m_raised;
};

}  // namespace recipedlg

// The pop-up input of the edit grid's cells. The keyboard edits a text; the
// keypad starts with a number and hands back the text as it was typed (its
// own clamped number is not used). The position and mode words the shell's
// pop-ups take are theirs to give; each answers true on OK.
class IRecipeCellInput {
public:
  virtual ~IRecipeCellInput() = default;
  virtual bool EditText(HWND owner, const CString& text, const CString& title, CString& result) = 0;
  virtual bool EditNumber(HWND owner, float value, const CString& title, float limitA, float limitB,
                          CString& typed) = 0;
};

// The cell input over a pop-up input of the widgets (none: the built-in
// one), for dialogs run without the shell: the keypad's number is handed
// back written with "%g".
class CWidgetRecipeCellInput final : public IRecipeCellInput {
public:
  explicit CWidgetRecipeCellInput(IPopupInput* input = nullptr);
  bool EditText(HWND owner, const CString& text, const CString& title, CString& result) override;
  bool EditNumber(HWND owner, float value, const CString& title, float limitA, float limitB,
                  CString& typed) override;

private:
  IPopupInput& m_input;
};
