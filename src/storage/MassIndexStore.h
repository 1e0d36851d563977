// Where the index entries of the mass-storage tables live: named entries on
// disk 1 of the storage container ("<table>.inf"). The tables reach them only
// through this narrow interface, so that they can be tested without a
// container; the adapter over the storage facade implements it for the
// runtime.
#pragma once

#include <cstdint>

class CString;
class CByteArray;

class IMassIndexStore {
public:
  // Results as the storage facade gives them: 0 done, 2 no entry of that
  // name, 5 no free sectors, 6 incomplete read; others are passed through.
  static constexpr std::int32_t kDone = 0;
  static constexpr std::int32_t kNoEntry = 2;
  static constexpr std::int32_t kNoSpace = 5;

  virtual ~IMassIndexStore() = default;

  // Reads the entry into out (unpacked as the container stores it).
  virtual std::int32_t ReadIndexEntry(const CString& name, CByteArray& out) = 0;
  // Creates the entry when it is absent, then writes the bytes.
  virtual std::int32_t WriteIndexEntry(const CString& name, const CByteArray& bytes) = 0;
  // Removes the entry.
  virtual std::int32_t DeleteIndexEntry(const CString& name) = 0;
  // The index of the group had no room to grow: `filesDeleted` of its
  // oldest data files were deleted to make room, and `written` says whether
  // the index then fitted. Called once per table; a store that cannot run
  // out of room has nothing to say.
  virtual void ReportIndexFull(const CString& group, int filesDeleted, bool written) {
    (void)group;
    (void)filesDeleted;
    (void)written;
  }
};
