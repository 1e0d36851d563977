// What the run database needs of the data centre, which lies above the
// storage: the private heap that holds group save records between their
// request and their write, the run-time clock that stamps requests, and the
// names of the data objects. The data centre implements this interface and
// installs it on the run database at start-up; tests install fakes.
#pragma once

#include <cstdint>

#include "os/Collections.h"

class CString;

class IRunDatabaseHost {
public:
  virtual ~IRunDatabaseHost() = default;

  // Gives a group save record back to the data centre's private heap. Called
  // on the thread that releases the request: the UI thread, or a queueing
  // thread whose request was refused.
  virtual void FreeSaveRecord(BYTE* record) = 0;
  // The run-time clock: seconds since 1970 and a millisecond part that never
  // runs backwards within a second. Callable from any thread.
  virtual void GetRunClock(std::int32_t& seconds, std::int32_t& milliseconds) = 0;
  // The name of the data object with that id; false for a bad id.
  virtual bool GetObjectName(std::int32_t id, CString& name) = 0;
};
