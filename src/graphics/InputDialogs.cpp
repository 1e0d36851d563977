#include "graphics/InputDialogs.h"

#include <cstdio>

#include "graphics/GraphicsServices.h"
#include "graphics/RunContext.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "rtdb/ValueText.h"
#include "widgets/PopupInput.h"

CStandInInputDialogs::CStandInInputDialogs(const CRunContext* run) : m_input(GetRunPopupInput(run)) {}

ChoiceDialogResult CStandInInputDialogs::RunChoice(CDrawView*, std::int32_t nDataId, std::int32_t nFlag,
                                                   const CString& title, const CString& first,
                                                   const CString& second) {
  ChoiceDialogResult r;
  r.nDataId = nDataId;
  r.nCallerFlag = nFlag;
  CString text = title;
  text += "\n";
  text += GbkFromUtf8("是: ");
  text += first;
  text += GbkFromUtf8("    否: ");
  text += second;
  const int answer = ShowMessageBox(text, title, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
  // Any other answer leaves both fields at 0. As the second button also gives nChoice 0, only
  // bClosedByButton tells a "no" from a dismissal.
  if (answer == IDYES || answer == IDNO) {
    r.nChoice = answer == IDYES ? 1 : 0;
    r.bClosedByButton = 1;
  }
  return r;
}

KeypadDialogResult CStandInInputDialogs::RunKeypad(CDrawView*, std::int32_t nDataId, std::int32_t nFlag, float value,
                                                   const CString&, float limitA, float limitB) {
  KeypadDialogResult r;
  r.nDataId = nDataId;
  r.nCallerFlag = nFlag;
  // Cancel is set beforehand, so fValue stays 0 and means nothing unless the entry succeeds.
  r.nAnswer = IDCANCEL;
  char initial[64];
  std::snprintf(initial, sizeof initial, "%g", static_cast<double>(value));
  double entered = 0.0;
  if (m_input.EditNumber(nullptr, CString(initial), entered)) {
    r.nAnswer = IDOK;
    r.fValue = ClampKeypadValue(rtdb::NarrowToFloat(entered), limitA, limitB);
  }
  return r;
}

KeyboardDialogResult CStandInInputDialogs::RunKeyboard(CDrawView*, std::int32_t nDataId, std::int32_t nFlag,
                                                       const CString& text, const CString&) {
  KeyboardDialogResult r;
  r.nDataId = nDataId;
  r.nCallerFlag = nFlag;
  r.nAnswer = m_input.EditText(nullptr, text, false, r.strResult) ? IDOK : IDCANCEL;
  return r;
}

// The result may refer to standIn itself, so the caller must keep that object alive while using
// it.
IInputDialogs& GetInputDialogs(const CRunContext* run, CStandInInputDialogs& standIn) {
  IInputDialogs* d = run != nullptr ? run->pInputDialogs : nullptr;
  return d ? *d : standIn;
}

float ClampKeypadValue(float value, float limitA, float limitB) {
  // Equal limits mean no limit at all. Otherwise their order does not matter: limits 100 and 0
  // give lo 0 and hi 100, and an entered 150 becomes 100.
  if (limitA == limitB) return value;
  const float lo = limitA < limitB ? limitA : limitB;
  const float hi = limitA < limitB ? limitB : limitA;
  if (value > hi) value = hi;
  if (value < lo) value = lo;
  return value;
}
