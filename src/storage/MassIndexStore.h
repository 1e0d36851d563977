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

  // The room of the disk the entries live on, in sectors. An entry is
  // written anew into fresh sectors, and its old copy is let go once the
  // new one is in force.
  struct Room {
    std::uint64_t freeSectors = 0;      // free now
    std::uint64_t releasedSectors = 0;  // let go, free once the next commit is in force
    std::uint64_t heldSectors = 0;      // the entry's present copy (0 without one)
    std::uint64_t neededSectors = 0;    // a copy of the bytes asked about
  };
  // The room beside the entry of that name, for a copy of `bytes` bytes.
  // False when the store sets no bound on its entries (then room is never
  // made for them).
  virtual bool GetIndexRoom(const CString& name, std::int32_t bytes, Room& out) {
    (void)name;
    (void)bytes;
    (void)out;
    return false;
  }
  // Disk 1 lacked room for the indexes: `filesDeleted` of the groups'
  // oldest data files were deleted to make room, and `written` says whether
  // every index then fitted; `group` is the group of the largest index, or
  // of one that did not fit. Called once a run; a store that cannot run out
  // of room has nothing to say.
  virtual void ReportIndexFull(const CString& group, int filesDeleted, bool written) {
    (void)group;
    (void)filesDeleted;
    (void)written;
  }
};
