// The run's pop-up input: the choice dialog, the keypad and the soft
// keyboard serve both the input connections (the graphics' input-dialog
// interface, handed to the documents in the run context) and the dialog
// fields (the widgets' pop-up input). Installing one makes it the pop-up
// input; it puts the previous one back when it goes.
#pragma once

#include "graphics/InputDialogs.h"
#include "widgets/PopupInput.h"

class IPopupRegistry;

class CShellInputDialogs final : public IInputDialogs, public IPopupInput {
public:
  CShellInputDialogs() = default;
  ~CShellInputDialogs() override;
  CShellInputDialogs(const CShellInputDialogs&) = delete;
  CShellInputDialogs& operator=(const CShellInputDialogs&) = delete;

  void Install();

  ChoiceDialogResult RunChoice(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag, const CString& title,
                               const CString& first, const CString& second) override;
  KeypadDialogResult RunKeypad(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag, float value,
                               const CString& title, float limitA, float limitB) override;
  KeyboardDialogResult RunKeyboard(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag,
                                   const CString& text, const CString& title) override;

  bool EditText(HWND owner, const CString& text, bool masked, CString& result) override;
  bool EditNumber(HWND owner, const CString& text, double& value) override;

  // Where the dialogs of the run's calls register while they are up (not
  // owned; null: the owner view's list of pop-ups).
  void SetPopupRegistry(IPopupRegistry* registry) { m_pPopupRegistry = registry; }

private:
  bool m_installed = false;
  IPopupRegistry* m_pPopupRegistry = nullptr;
};
