// The connections that react to the operator: the fixed actions of a click
// or a hot key, and the input of a data object's value through a pop-up
// dialog. Neither evaluates its code.
#include "common/MainWindowMessages.h"
#include "graphics/AniObj.h"
#include "graphics/DrawObj.h"
#include "graphics/GraphicsServices.h"
#include "graphics/InputDialogs.h"
#include "graphics/UpdateReasons.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Messages.h"
#include "os/StringTable.h"
#include "rtdb/CenterData.h"
#include "rtdb/MainWindowPost.h"

namespace {

// The input dialogs of the owner's run; the stand-ins given without one.
IInputDialogs& DialogsOf(const CDrawObj& owner, CStandInInputDialogs& standIn) {
  return GetInputDialogs(owner.GetRunContext(), standIn);
}

// The slots in the order they run; slot 5 does nothing.
constexpr std::size_t kSlotOrder[] = {0, 1, 4, 3, 6, 7, 2};

void Post(UINT message, WPARAM wParam) { rtdb::PostToMainWindow(message, wParam, 0); }

// The print request completes before the next slot runs.
void Send(UINT message, WPARAM wParam) {
  HWND target = GetMainWindowTarget();
  if (target) SendMessage(target, message, wParam, 0);
}

bool IsOperatorReason(std::int32_t reason, bool hotKeyMatches) {
  return reason > 0 && (reason == kReasonClick || hotKeyMatches);
}

}  // namespace

std::int32_t CAniClick::SlotFlag(std::size_t slot) const { return slot < m_arrFlags.size() ? m_arrFlags[slot] : 0; }

std::int32_t CAniClick::SlotArg(std::size_t slot) const { return slot < m_arrArgs.size() ? m_arrArgs[slot] : -1; }

std::int32_t CAniClick::Apply(std::int32_t reason) {
  if (!IsOperatorReason(reason, MatchesHotKey(reason))) return 0;
  for (std::size_t slot : kSlotOrder)
    if (SlotFlag(slot) != 0) RunSlot(slot);
  // The actions change other things than the owner's look.
  return 0;
}

void CAniClick::RunSlot(std::size_t slot) {
  const CString text = slot < m_arrTexts.size() ? m_arrTexts[slot] : CString();
  RunClickSlot(OwnerRun(), slot, SlotArg(slot), SlotFlag(slot) & 0xFF, text);
}

void RunClickSlot(const CRunContext* run, std::size_t slot, std::int32_t arg, std::int32_t operation,
                  const CString& text) {
  const WPARAM w = static_cast<WPARAM>(static_cast<std::uint32_t>(arg));
  switch (slot) {
    case 0:
      if (arg >= 0) Post(WMU_RUN_STRATEGY, static_cast<WPARAM>(arg & 0xFFFF));
      break;
    case 1:
      if (arg >= 0) Post(WMU_OPEN_WINDOW, w);
      break;
    case 2:
      if (arg >= 0) Post(WMU_CLOSE_WINDOW, w);
      break;
    case 3:
      if (arg >= 0) Post(WMU_HIDE_WINDOW, w);
      break;
    case 4:
      if (arg >= 0) Send(WMU_PRINT_WINDOW, w);
      break;
    case 6:
      // The shut-down texts post the shut-down request, which the frame
      // checks against the operator's rights and its configured commands.
      if (!text.IsEmpty()) RunClickSystemCommand(text);
      break;
    case 7:
      if (arg != -1) RunClickDataOperation(run, arg, operation);
      break;
    default: break;
  }
}

void RunClickSystemCommand(const CString& text) {
  auto is = [&text](const CString& name) { return CompareNoCaseGbk(text, name) == 0; };
  if (is(LoadResString(IDS_EXIT_RUNTIME)) || is(GbkFromUtf8("退出VEXO系统")))
    Post(WMU_STOP_RUN, 0);
  else if (is(LoadResString(IDS_EXIT_SYSTEM)))
    Post(WMU_SHUTDOWN, 0);
  else if (is(LoadResString(IDS_RESTART_SYSTEM)))
    Post(WMU_SHUTDOWN, 1);
}

void RunClickDataOperation(const CRunContext* run, std::int32_t id, std::int32_t operation) {
  CCenterData* centre = GetRunCenterData(run);
  if (!centre) return;
  if (operation == 0 || operation == 1) {
    // Set to 1 or to 0: an integer object, else a float one.
    const std::int32_t value = operation == 0 ? 1 : 0;
    if (centre->SetIntValue(id, value) != 0) centre->SetFloatValue(id, static_cast<float>(value));
  } else if (operation == 2) {
    std::int32_t i = 0;
    float f = 0.0f;
    if (centre->GetIntValue(id, i) == 0)
      centre->SetIntValue(id, i == 0 ? 1 : 0);
    else if (centre->GetFloatValue(id, f) == 0)
      centre->SetFloatValue(id, f == 0.0f ? 1.0f : 0.0f);
  }
}

std::int32_t CAniInput::Apply(std::int32_t reason) {
  if (!IsOperatorReason(reason, MatchesHotKey(reason))) return 0;
  CDrawView* view = nullptr;
  if (!m_pOwner || !m_pOwner->GetView(&view) || !view) return 0;
  if (!GetRunCenterData(OwnerRun())) return 0;
  switch (m_nKind) {
    case 0: RunChoice(view); break;
    case 1:
      if (!RunKeypad(view)) return 0;
      break;
    case 2: RunKeyboard(view); break;
    default: return 0;
  }
  // Whatever the operator did.
  return 1;
}

void CAniInput::RunChoice(CDrawView* pView) const {
  const CString first = m_strText1.IsEmpty() ? GbkFromUtf8("置1") : m_strText1;
  const CString second = m_strText0.IsEmpty() ? GbkFromUtf8("置0") : m_strText0;
  CStandInInputDialogs standIn(OwnerRun());
  const ChoiceDialogResult r =
      DialogsOf(*m_pOwner, standIn).RunChoice(pView, m_nDataId, m_bNoWrite, m_strPrompt, first, second);
  if (r.bClosedByButton == 1 && r.nCallerFlag == 0) GetRunCenterData(OwnerRun())->SetIntValue(r.nDataId, r.nChoice);
}

bool CAniInput::RunKeypad(CDrawView* pView) const {
  CCenterData* centre = GetRunCenterData(OwnerRun());
  float current = 0.0f;
  // Only a float object opens the keypad.
  if (m_bNoWrite == 0 && centre->GetFloatValue(m_nDataId, current) != 0) return false;
  CStandInInputDialogs standIn(OwnerRun());
  const KeypadDialogResult r =
      DialogsOf(*m_pOwner, standIn).RunKeypad(pView, m_nDataId, m_bNoWrite, current, m_strPrompt, m_fLimitB, m_fLimitA);
  if (r.nAnswer == IDOK && r.nCallerFlag == 0) centre->SetFloatValue(r.nDataId, r.fValue);
  return true;
}

void CAniInput::RunKeyboard(CDrawView* pView) const {
  CCenterData* centre = GetRunCenterData(OwnerRun());
  CString current;
  if (m_bNoWrite == 0 && centre->GetStringValue(m_nDataId, current) != 0) current = CString();
  CStandInInputDialogs standIn(OwnerRun());
  const KeyboardDialogResult r =
      DialogsOf(*m_pOwner, standIn).RunKeyboard(pView, m_nDataId, m_bNoWrite, current, m_strPrompt);
  if (r.nAnswer == IDOK && r.nCallerFlag == 0) centre->SetStringValue(r.nDataId, r.strResult);
}
