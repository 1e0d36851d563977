// What the stored-data browsers of user windows ask of the shell: the window
// an object is shown in and the print request for it. The time-range dialog
// is not built yet: asked for it, the face answers that the operator
// cancelled, and the browser keeps its range.
#pragma once

#include "tables/DrawSaveData.h"

class CSaveDataHostFace final : public ISaveDataHost {
public:
  // The window id of the user-window document holding the object; -1 when
  // it lies in no user window.
  std::int32_t WindowNumberOf(const CDrawObj& object) override;
  // Sends the print request of that window to the main window (nothing
  // without one).
  void SendPrintWindow(std::int32_t window) override;
  bool RunRangeDialog(SaveDataRangeChoice& choice) override;
};
