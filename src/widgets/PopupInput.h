// The pop-up input of dialog fields on a touch panel: a press on a field
// opens a modal on-screen keyboard (texts) or numeric keypad (numbers)
// filled with the field's text, and OK writes the result back into it.
//
// What shows the keyboard and the keypad is installable: the shell installs
// its own pop-up dialogs; without one, the small keyboard and keypad of this
// file are used (digits, letters in upper and lower case, symbols, "<-",
// "Del"; the keypad's digits, sign, point, "CE" and "<-").
#pragma once

#include <functional>

#include "os/CString.h"
#include "widgets/CtrlEdit.h"
#include "os/WinTypes.h"

class CDialog;

class IPopupInput {
public:
  virtual ~IPopupInput() = default;
  // The text keyboard, modal over the owner, starting with the text; with
  // masked the keyboard shows its text masked. True with the result on OK.
  virtual bool EditText(HWND owner, const CString& text, bool masked, CString& result) = 0;
  // The numeric keypad, starting with the text. True with the value on OK.
  virtual bool EditNumber(HWND owner, const CString& text, double& value) = 0;
};

// The installed pop-up input (not owned); nullptr puts the built-in one back.
// The dialog fields of this folder open it.
void SetPopupInput(IPopupInput* input);
IPopupInput& GetPopupInput();
// The built-in keyboard and keypad, whatever is installed: what the graphic
// objects and their dialogs open when their run hands them no pop-up input.
IPopupInput& GetBuiltInPopupInput();

// Test seam: runs inside the built-in keyboard and keypad right after their
// initialisation (the dialog is up, its modal loop not yet running).
void SetPopupInputInitHook(std::function<void(CDialog&)> hook);

// When `clicked` is the dialog's control with the id and that control is
// enabled: shows the keyboard (textMode 1) or the keypad (textMode 0, the
// value limited to -10000 .. 10000 and written with "%d", truncated, when
// integerFormat is 1, else "%f"), filled with
// the control's text, masked when the control is a password edit; on OK the
// result becomes the control's text and the dialog is told of the change
// (EN_CHANGE). 1 when it took the click, else 0.
int PopupInputForDlgItem(CDialog* dialog, HWND clicked, int controlId, int textMode, int integerFormat);

// An edit field of a dialog that opens the pop-up input on a left-button
// press (and consumes the press) instead of placing the caret.
class CPopupInputEdit : public CEdit {
public:
  CPopupInputEdit(CDialog& dialog, int textMode = 1, int integerFormat = 0)
      : m_dialog(dialog), m_textMode(textMode), m_integerFormat(integerFormat) {}
  ~CPopupInputEdit() override;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  CDialog& m_dialog;
  int m_textMode;
  int m_integerFormat;
};

// Control ids of the built-in keyboard and keypad.
namespace popupinput {
constexpr int kEdit = 1000;
constexpr int kPrompt = 1044;
// Keyboard: key k = id - 1005; "0" is 1006, "1" .. "9" are 1007 .. 1015,
// "A" .. "Z" 1016 .. 1041, "<-" 1042, "Del" 1043, the mode key ">>" 1045
// and the mode label 1047.
constexpr int kKeyZero = 1006;
constexpr int kKeyOne = 1007;
constexpr int kKeyA = 1016;
constexpr int kKeyBack = 1042;
constexpr int kKeyDelete = 1043;
constexpr int kKeyMode = 1045;
constexpr int kModeLabel = 1047;
// Keypad: "1" .. "5" 1006 .. 1010, "6" .. "9" 1011 .. 1014, "0" 1015,
// "--" 1016, "." 1017, "CE" 1018, "<-" 1019.
constexpr int kPadOne = 1006;
constexpr int kPadZero = 1015;
constexpr int kPadMinus = 1016;
constexpr int kPadPoint = 1017;
constexpr int kPadClear = 1018;
constexpr int kPadBack = 1019;
}  // namespace popupinput
