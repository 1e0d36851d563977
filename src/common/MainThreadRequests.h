// Objects that other threads hand to the main window by pointer, for work
// that must run on the UI thread (request 0x8304).
#pragma once

#include "os/WinTypes.h"

// An object the main window deletes on the sender's behalf
// (WMU_DELETE_OBJECT): the main window owns it from the post on.
class IMainThreadObject {
public:
  virtual ~IMainThreadObject() = default;
};
