// Objects that other threads hand to the main window by pointer, for work
// that must run on the UI thread (requests 0x8057 and 0x8304).
#pragma once

#include "os/WinTypes.h"

// An object the main window deletes on the sender's behalf
// (WMU_DELETE_OBJECT): the main window owns it from the post on.
class IMainThreadObject {
public:
  virtual ~IMainThreadObject() = default;
};

// A history query of a synchronisation device (WMU_HISTORY_QUERY): the
// main window runs the storage query, then lets the object take over the
// result, both with the request's record. The sender keeps the ownership.
class IHistoryQueryRequest {
public:
  virtual ~IHistoryQueryRequest() = default;
  virtual void RunStorageQuery(LPARAM record) = 0;
  virtual void TakeOverResult(LPARAM record) = 0;
};
