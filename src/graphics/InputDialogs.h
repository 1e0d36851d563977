// The three pop-up input dialogs as the input connection uses them: a
// choice between two buttons, a numeric keypad with two limits and a text
// keyboard. Each gets the view it is registered with (its owner window),
// the data id and the caller's flag that it carries back unchanged, its
// title and its initial value, runs modally and gives its result. The run
// hands the real dialogs in through its context; without them a Yes/No/Cancel
// box stands for the choice and the pop-up keypad and keyboard of the dialog
// fields for the other two.
#pragma once

#include <cstdint>

#include "os/CString.h"

class CDrawView;
class IPopupInput;
struct CRunContext;

struct ChoiceDialogResult {
  std::int32_t nDataId = 0;
  std::int32_t nCallerFlag = 0;
  std::int32_t nChoice = 0;          // 1 after the first button, 0 after the second
  std::int32_t bClosedByButton = 0;  // 1 after either button; 0 when dismissed
};

struct KeypadDialogResult {
  std::int32_t nAnswer = 0;  // IDOK or IDCANCEL
  std::int32_t nDataId = 0;
  std::int32_t nCallerFlag = 0;
  float fValue = 0.0f;  // after IDOK, within the limits unless they are equal
};

struct KeyboardDialogResult {
  std::int32_t nAnswer = 0;  // IDOK or IDCANCEL
  std::int32_t nDataId = 0;
  std::int32_t nCallerFlag = 0;
  CString strResult;  // after IDOK
};

class IInputDialogs {
public:
  virtual ~IInputDialogs() = default;
  virtual ChoiceDialogResult RunChoice(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag,
                                       const CString& title, const CString& first, const CString& second) = 0;
  // The limits in either order: the keypad orders them itself.
  virtual KeypadDialogResult RunKeypad(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag, float value,
                                       const CString& title, float limitA, float limitB) = 0;
  virtual KeyboardDialogResult RunKeyboard(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag,
                                           const CString& text, const CString& title) = 0;
};

// The stand-ins for a run without dialogs, made where a dialog opens: a
// Yes/No/Cancel box for the choice, the run's pop-up keypad and keyboard
// (GetRunPopupInput) for the other two. A box that nobody answers (no
// display) takes its default button, Cancel, so that nothing is written
// without an operator.
class CStandInInputDialogs final : public IInputDialogs {
public:
  explicit CStandInInputDialogs(const CRunContext* run);
  ChoiceDialogResult RunChoice(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag, const CString& title,
                               const CString& first, const CString& second) override;
  KeypadDialogResult RunKeypad(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag, float value,
                               const CString& title, float limitA, float limitB) override;
  KeyboardDialogResult RunKeyboard(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag, const CString& text,
                                   const CString& title) override;

private:
  IPopupInput& m_input;
};

// The dialogs of the run context; the stand-ins given without a context or
// without dialogs in it.
IInputDialogs& GetInputDialogs(const CRunContext* run, CStandInInputDialogs& standIn);

// The keypad's rule for an entered value: with two different limits it is
// brought into the range between them.
float ClampKeypadValue(float value, float limitA, float limitB);
