// Runs of consecutive sectors of one container disk, and the list operations
// behind allocation and freeing. Every stored thing on a disk (an entry, the
// alarm table, the directory image) lies in a list of extents; each sector
// holds one framed record of at most 1008 payload bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A run of sectors [first, last]. An extent whose first or last is
// kNoSector holds no sector; an extent with first > last is corrupt and
// counts as holding no sector either.
struct SectorExtent {
  static constexpr std::uint32_t kNoSector = 0xFFFFFFFFu;

  std::uint32_t first = kNoSector;
  std::uint32_t last = kNoSector;

  SectorExtent() = default;
  SectorExtent(std::uint32_t firstSector, std::uint32_t lastSector) : first(firstSector), last(lastSector) {}

  bool IsEmpty() const { return first == kNoSector || last == kNoSector; }
  bool IsCorrupt() const { return !IsEmpty() && first > last; }
  bool Contains(std::uint32_t sector) const { return GetCount() != 0 && sector >= first && sector <= last; }
  bool Overlaps(const SectorExtent& other) const {
    return GetCount() != 0 && other.GetCount() != 0 && other.first <= last && first <= other.last;
  }

  // Sectors held: last - first + 1, or 0 for an empty or corrupt extent.
  std::uint32_t GetCount() const { return IsEmpty() || first > last ? 0 : last - first + 1; }

  // A new extent of the last n sectors, which this extent loses; taking all
  // of them (or more) leaves this extent empty.
  SectorExtent TakeFromEnd(std::uint32_t n);

  // Steps a cursor (start it at kNoSector) through the sectors; false when
  // the extent is exhausted. An empty or corrupt extent yields no sector.
  bool NextSector(std::uint32_t& cursor) const;

  // 0 when `other` touches this extent (adjacent on either side) and was
  // merged into it; 1 when `other` lies after it; -1 otherwise.
  int Merge(const SectorExtent& other);

  friend bool operator==(const SectorExtent& a, const SectorExtent& b) {
    return a.first == b.first && a.last == b.last;
  }
  friend bool operator!=(const SectorExtent& a, const SectorExtent& b) { return !(a == b); }
};

using SectorExtentList = std::vector<SectorExtent>;

// Payload bytes of one sector record.
constexpr std::uint32_t kSectorPayloadBytes = 1008;

// Sectors needed for a byte length: length / 1008 + 1, so an exact multiple
// of 1008 takes one sector more than it fills.
std::uint64_t SectorsForBytes(std::uint64_t byteCount);

// Total sectors held by the list (empty and corrupt extents count 0).
std::uint64_t CountSectors(const SectorExtentList& list);

// Takes `sector` out of the first extent that holds it: a one-sector extent
// is removed, an end sector shortens the extent, an inner sector splits it
// (the upper part inserted right after). False when no extent holds it.
bool RemoveSectorFromList(SectorExtentList& list, std::uint32_t sector);

// Takes SectorsForBytes(byteCount) sectors from the free list, highest
// first: the walk runs from the last extent down, splitting at most one
// extent (which keeps its lower part); emptied extents leave the list. The
// taken extents go to `out` (emptied first) in the order taken. When the
// list holds too few sectors, nothing changes, `out` stays empty and the
// result is false.
bool AllocateFromList(SectorExtentList& freeList, std::uint64_t byteCount, SectorExtentList& out);

// Returns each extent of `extents` (from its front) to the ascending free
// list: merged into the first free extent it touches, else inserted before
// the first free extent that does not lie before it, else appended. Empty
// and corrupt extents, and extents that overlap a free one (a second free of
// the same sectors), are dropped. `extents` is emptied.
void FreeIntoList(SectorExtentList& freeList, SectorExtentList& extents);
