// What the stored-data browsers of user windows ask of the shell: the window
// an object is shown in, the print request for it and the modal time-range
// dialog over the main window.
#pragma once

#include <functional>

#include "tables/DrawSaveData.h"

class CDialog;

class CSaveDataHostFace final : public ISaveDataHost {
public:
  // The window id of the user-window document holding the object; -1 when
  // it lies in no user window.
  std::int32_t WindowNumberOf(const CDrawObj& object) override;
  // Sends the print request of that window to the main window (nothing
  // without one).
  void SendPrintWindow(std::int32_t window) override;
  // Runs the time-range dialog modally, owned by the main window, on the
  // choice; on OK the choice takes the edited fields and true is returned,
  // else it is left as it was.
  bool RunRangeDialog(SaveDataRangeChoice& choice) override;

  // Test seam: runs in the time-range dialog once it is up.
  void SetRangeDialogInitHook(std::function<void(CDialog&)> hook) { m_rangeHook = std::move(hook); }

private:
  std::function<void(CDialog&)> m_rangeHook;
};
