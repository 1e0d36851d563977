/*
 * Looks up an object's window number through its document, passes print requests to the main
 * window and runs the time-range dialog over the main frame.
 */
#include "shell/SaveDataHostFace.h"

#include "common/MainWindowMessages.h"
#include "os/Messages.h"
#include "shell/FrmMain.h"
#include "shell/UserDoc.h"
#include "tables/SaveDataTimeRangeDlg.h"

std::int32_t CSaveDataHostFace::WindowNumberOf(const CDrawObj& object) {
  const auto* doc = dynamic_cast<const C0DocUser*>(object.m_pDocument);
  // An object whose document is null or not a C0DocUser yields -1.
  return doc != nullptr ? doc->m_settings.nWindowId : -1;
}

void CSaveDataHostFace::SendPrintWindow(std::int32_t window) {
  const HWND main = GetMainWindowTarget();
  if (main == nullptr) return;
  ::SendMessage(main, WMU_PRINT_WINDOW, static_cast<WPARAM>(window), 0);
}

bool CSaveDataHostFace::RunRangeDialog(SaveDataRangeChoice& choice) {
  C0FrmMain* frame = GetMainFrame();
  return SaveDataTimeRangeDlg::Run(frame != nullptr ? frame->GetSafeHwnd() : nullptr, choice, m_rangeHook);
}
