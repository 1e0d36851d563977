/*
 * Keeps lists of sector runs for allocating and freeing. Allocation turns a byte length into a
 * sector count, compares it with the total of the free list and then takes runs from the back of
 * that list; freeing merges or inserts them again. Both rely on GetCount, by which empty and
 * corrupt runs hold nothing.
 */
#include "storage/SectorExtent.h"

#include <algorithm>

SectorExtent SectorExtent::TakeFromEnd(std::uint32_t n) {
  const std::uint32_t count = GetCount();
  if (n == 0 || count == 0) return SectorExtent();
  if (n >= count) {
    const SectorExtent whole = *this;
    *this = SectorExtent();
    return whole;
  }
  // Here n is below the count, so last - n cannot drop under first: 10..19 with n = 2 gives the
  // tail 18..19 and keeps 10..17.
  const SectorExtent tail(last - n + 1, last);
  last -= n;
  return tail;
}

bool SectorExtent::NextSector(std::uint32_t& cursor) const {
  if (GetCount() == 0) return false;
  // kNoSector is the largest value, so without its own test a fresh cursor would count as past the
  // end.
  if (cursor == kNoSector || cursor < first) {
    cursor = first;
    return true;
  }
  if (cursor >= last) return false;
  ++cursor;
  return true;
}

int SectorExtent::Merge(const SectorExtent& other) {
  if (GetCount() == 0 || other.GetCount() == 0) return -1;
  if (last != kNoSector - 1 && other.first == last + 1) {
    last = other.last;
    return 0;
  }
  if (other.last != kNoSector - 1 && other.last + 1 == first) {
    first = other.first;
    return 0;
  }
  if (other.first > last) return 1;
  return -1;
}

std::uint64_t SectorsForBytes(std::uint64_t byteCount) { return byteCount / kSectorPayloadBytes + 1; }

std::uint64_t CountSectors(const SectorExtentList& list) {
  std::uint64_t total = 0;
  for (const SectorExtent& e : list) total += e.GetCount();
  return total;
}

bool RemoveSectorFromList(SectorExtentList& list, std::uint32_t sector) {
  for (size_t i = 0; i < list.size(); ++i) {
    SectorExtent& e = list[i];
    if (!e.Contains(sector)) continue;
    if (e.first == e.last) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (sector == e.first) {
      ++e.first;
    } else if (sector == e.last) {
      --e.last;
    } else {
      const SectorExtent upper(sector + 1, e.last);
      e.last = sector - 1;
      // The insert may move the list's elements and invalidate e, so the lower part is shortened
      // first.
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, upper);
    }
    return true;
  }
  return false;
}

bool AllocateFromList(SectorExtentList& freeList, std::uint64_t byteCount, SectorExtentList& out) {
  out.clear();
  std::uint64_t need = SectorsForBytes(byteCount);
  // Counting first keeps a failed allocation from disturbing the list.
  if (CountSectors(freeList) < need) return false;

  for (size_t i = freeList.size(); i-- > 0 && need > 0;) {
    SectorExtent& e = freeList[i];
    const std::uint32_t count = e.GetCount();
    if (count == 0) continue;
    // With free runs 10..19 and 30..32, 4032 bytes need 5 sectors: 30..32 goes whole, then 18..19
    // is split off and 10..17 stays.
    if (count > need) {
      out.push_back(e.TakeFromEnd(static_cast<std::uint32_t>(need)));
      need = 0;
    } else {
      out.push_back(e);
      need -= count;
      e = SectorExtent();
    }
  }
  // Emptied extents leave the list in place (no new list is built).
  freeList.erase(std::remove_if(freeList.begin(), freeList.end(),
                                [](const SectorExtent& e) { return e.GetCount() == 0; }),
                 freeList.end());
  return true;
}

void FreeIntoList(SectorExtentList& freeList, SectorExtentList& extents) {
  for (const SectorExtent& e : extents) {
    if (e.GetCount() == 0) continue;
    bool placed = false;
    for (size_t i = 0; i < freeList.size(); ++i) {
      SectorExtent& f = freeList[i];
      if (f.Overlaps(e)) {
        placed = true;  // already free: a second free must not double-book sectors
        break;
      }
      const int r = f.Merge(e);
      if (r == 0) {
        placed = true;
        break;
      }
      // The run lies wholly after f, so the search goes on; stopping at the first f beyond it
      // keeps the list ascending.
      if (r == 1) continue;
      freeList.insert(freeList.begin() + static_cast<std::ptrdiff_t>(i), e);
      placed = true;
      break;
    }
    if (!placed) freeList.push_back(e);
  }
  extents.clear();
}
