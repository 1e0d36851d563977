// What the set-point dialogs share: numbers through the pop-up keypad with
// limits, texts through the pop-up keyboard (both of the pop-up input the
// dialog was handed), and message boxes with the application's title.
#pragma once

#include <functional>

#include "os/CString.h"
#include "os/WinTypes.h"
#include "widgets/CtrlEdit.h"
#include "widgets/DlgTemplate.h"

class IPopupInput;

namespace plandlg {

// The keypad, starting with `initial`. True with the value on OK when it
// lies within lower..upper; a value outside them (or not a number) is
// refused as the keypad itself refuses it.
bool EnterNumber(IPopupInput& input, HWND owner, double initial, double lower, double upper, double& value);
// The keyboard, starting with the text. True with the text on OK.
bool EnterText(IPopupInput& input, HWND owner, const CString& text, CString& result);
// The pop-up input a dialog was handed; the widgets' built-in one for none.
IPopupInput& InputOrBuiltIn(IPopupInput* input);
// A box with the text (UTF-8 in the source, shown as GBK) under the
// application's title; the button pressed.
int Ask(HWND owner, const char* utf8Text, UINT style);

// The owner of a dialog that is built with no parent: the framework's
// default, the main window (null while there is none). The dialog is modal
// for it: a transient of the panel's window that keeps the panel disabled.
HWND DefaultOwner();

// The frame of a set-point dialog's template: size in dialog units, the
// caption (GBK; empty: no caption bar) and the dialog font.
DlgTemplate DialogTemplate(int cx, int cy, const CString& caption);

// Puts the dialog's group boxes at the bottom of the z-order: each control
// is a window of its own, and a group box made before the controls it
// frames would otherwise cover them.
void GroupBoxesToBack(HWND dialog);

// An edit box that reports a release of the left mouse button over it (the
// dialogs open their pop-up input then) after its own handling of it.
class CClickEdit : public CEdit {
public:
  explicit CClickEdit(std::function<void()> onClick) : m_onClick(std::move(onClick)) {}
  ~CClickEdit() override;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  std::function<void()> m_onClick;
};

}  // namespace plandlg
