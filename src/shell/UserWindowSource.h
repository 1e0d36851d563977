// Where a user-window document finds its entry: the window table's entry
// name of a window id, and the run database's cached read of an entry (the
// in-memory copy of a preloaded window first, else disk 0 of the storage).
// The main frame installs itself; tests install a fake.
#pragma once

#include <cstdint>

#include "os/CString.h"
#include "os/Collections.h"

class IUserWindowSource {
public:
  virtual ~IUserWindowSource() = default;
  virtual CString GetWindowEntryName(std::int32_t windowId) const = 0;
  // A missing entry leaves out empty.
  virtual void ReadCachedEntry(const CString& entryName, CByteArray& out) = 0;
};

IUserWindowSource* GetUserWindowSource();
void SetUserWindowSource(IUserWindowSource* source);
