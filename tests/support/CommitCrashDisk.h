// A container disk on memory that keeps what a power cut leaves of it, for
// the tests of the container's commit and of a download's end.
//
// From StartRecord on, every write and every sync (FlushFile, Flush) is
// logged. A power cut leaves the disk as it was at its last sync, plus any
// part of the writes made since: each write may land whole, in part or not
// at all, in pieces of 512 bytes or 4 KiB of the file (a piece never
// crosses such a boundary), in any order. ForEachCutImage builds every such
// image for every moment of the record: for each stretch between two syncs
// (and after the last one), the image at its start with every subset of its
// pieces applied. A kill, which keeps every write made, is one of them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "storage/StorageDiskBase.h"

class CommitCrashDisk : public CStorageDiskBase {
public:
  using Image = std::vector<std::uint8_t>;

  CommitCrashDisk(int diskIndex, std::uint32_t sectors);
  // A disk whose file holds the image (as a restart finds it).
  CommitCrashDisk(int diskIndex, std::uint32_t sectors, Image image);

  std::uint32_t GetSectorCount() const override { return m_sectors; }
  bool ReadSector(std::uint32_t sector, void* dest, int count) override;
  bool WriteSector(std::uint32_t sector, const void* src, int count) override;
  bool WriteSectors(std::uint32_t first, const void* src, size_t bytes) override;
  bool Flush() override;
  void FlushFile() override;

  // Takes the image now as the one on the device (the test synced it) and
  // logs from here on; an earlier record is dropped.
  void StartRecord();
  // Syncs logged since StartRecord.
  int GetSyncCount() const;
  // Calls `visit` with every image a cut since StartRecord can leave (see
  // above), pieces of `pieceSize` bytes; a visit that answers false ends
  // the walk. Pieces that change nothing are left out. False when a
  // stretch between syncs has more than `maxPieces` pieces (the fixture is
  // too big to try every subset) or a visit answered false.
  bool ForEachCutImage(size_t pieceSize, size_t maxPieces, const std::function<bool(const Image&)>& visit) const;

private:
  struct Op {
    bool sync = false;
    size_t offset = 0;
    Image bytes;
  };
  bool Record(size_t offset, const void* src, size_t count);

  std::uint32_t m_sectors;
  Image m_image;
  Image m_recordBase;
  std::vector<Op> m_log;
};
