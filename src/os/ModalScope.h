// The modality of a box or window over its owner, for the message-box
// service below the window core as for the modal loops above it.
#pragma once

#include "os/WinTypes.h"

// Disables the top-level window of the owner for its lifetime when it was
// enabled, and enables it again at the end (only when it disabled it). With
// no window core in the program no handle is a window: it does nothing.
class CModalScope {
public:
  explicit CModalScope(HWND owner);
  ~CModalScope();
  CModalScope(const CModalScope&) = delete;
  CModalScope& operator=(const CModalScope&) = delete;
  HWND GetDisabledOwner() const { return m_disabled; }

private:
  HWND m_disabled = nullptr;
};
