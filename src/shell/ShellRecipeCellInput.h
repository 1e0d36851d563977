// The recipe edit grid's cell input on the run's pop-ups: the soft keyboard
// for texts and the numeric keypad for values, both without an owner view,
// owned by the main window, and the keypad's text handed back as typed.
#pragma once

#include "curves/RecipeDlgCommon.h"

class CShellRecipeCellInput final : public IRecipeCellInput {
public:
  bool EditText(HWND owner, const CString& text, const CString& title, CString& result) override;
  bool EditNumber(HWND owner, float value, const CString& title, float limitA, float limitB,
                  CString& typed) override;
};
