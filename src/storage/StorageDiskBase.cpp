#include "storage/StorageDiskBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/ByteStream.h"
#include "os/Encoding.h"
#include "storage/SectorRecord.h"
#include "storage/StorageItem.h"

namespace {

constexpr std::uint32_t kDirectoryBootSectors[] = {2, 3};
constexpr std::uint32_t kDiskTableBootSectors[] = {0, 1};
// Boot record: two magics, length, extent count (16 bytes), then 8 per extent.
constexpr int kBootFixedBytes = 16;
constexpr int kExtentBytes = 8;
// Where a sector record's payload starts.
constexpr int kRecordPayloadOffset = 14;
// Smallest stored item: the kind in front of the header, then kind, length,
// name count and extent count.
constexpr std::int32_t kMinItemBytes = 20;
// Attempts at finding room for a directory image that grew while it moved.
constexpr int kDirectoryAllocationAttempts = 3;

void PutI32(CByteArray& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  out.Add(static_cast<BYTE>(u));
  out.Add(static_cast<BYTE>(u >> 8));
  out.Add(static_cast<BYTE>(u >> 16));
  out.Add(static_cast<BYTE>(u >> 24));
}

std::uint32_t GetU32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t Remaining(const CByteStream& stream) {
  const CByteArray* data = stream.GetDataOrNull();
  return (data ? data->GetSize() : 0) - stream.GetPosition();
}

void WriteExtentList(CByteStream& s, const SectorExtentList& list) {
  for (const SectorExtent& e : list) {
    s.WriteInt32(static_cast<std::int32_t>(e.first));
    s.WriteInt32(static_cast<std::int32_t>(e.last));
  }
}

// Reads a stored count of extents and steps over them; false when the
// count does not fit what remains.
bool SkipExtentList(CByteStream& s) {
  std::int32_t count = -1;
  if (!s.ReadInt32(count) || count < 0 || count > Remaining(s) / kExtentBytes) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (!s.ReadInt32(first) || !s.ReadInt32(last)) return false;
  }
  return true;
}

}  // namespace

CStorageDiskBase::CStorageDiskBase(int diskIndex) : m_nDiskIndex(diskIndex) {}

CStorageDiskBase::~CStorageDiskBase() = default;

// --- overridable operations ---------------------------------------------------

void CStorageDiskBase::FlushFile() {}

void CStorageDiskBase::Initialize() { Reset(); }

void CStorageDiskBase::OnReset(int) {}

int CStorageDiskBase::OnAttach(int) { return 0; }

bool CStorageDiskBase::HasHeader() const { return !m_headerBytes.IsEmpty() || m_bRefused; }

void CStorageDiskBase::GetHeader(CByteArray& out) const { out = m_headerBytes; }

bool CStorageDiskBase::SetHeader(const CByteArray& bytes) {
  if (m_bRefused) return false;
  if (bytes == m_headerBytes) return true;
  m_headerBytes = bytes;

  SectorExtentList extents;
  if (!Allocate(static_cast<std::uint64_t>(bytes.GetSize()), extents)) return false;
  CByteArray boot;
  BuildBootRecord(bytes.GetSize(), extents, boot);
  // The record goes to its sectors before the boot records name them.
  if (boot.GetSize() > kPayloadSize || WriteExtents(extents, bytes) != bytes.GetSize() ||
      !WriteSectorRecord(kDiskTableBootSectors[0], boot)) {
    FreeExtents(extents);
    return false;
  }
  WriteSectorRecord(kDiskTableBootSectors[1], boot);

  SectorExtentList previous;
  previous.swap(m_diskTableExtents);
  m_diskTableExtents = extents;
  FreeExtents(previous);
  RemoveReservedFromFreeList();
  return true;
}

// --- sector records -----------------------------------------------------------------

const std::uint8_t* CStorageDiskBase::WorkPayload() const { return m_workBuffer.data() + kRecordPayloadOffset; }

int CStorageDiskBase::ReadRecordRaw(std::uint32_t sector, int expected) {
  const int limit = std::clamp(expected, 0, kPayloadSize);
  const int want = limit + sector_record::kFrameBytes;
  if (!ReadSector(sector, m_workBuffer.data(), want)) return -1;
  return sector_record::ParseFrame(m_workBuffer.data(), want, limit);
}

int CStorageDiskBase::ReadSectorRecord(std::uint32_t sector, CByteArray& payload) {
  const int n = ReadRecordRaw(sector, payload.GetSize());
  if (n < 0) return 0;
  if (payload.GetSize() != n) payload.SetSize(n);
  if (n > 0) std::memcpy(payload.GetData(), WorkPayload(), static_cast<size_t>(n));
  return n;
}

bool CStorageDiskBase::ReadCutFullSector(std::uint32_t sector, std::uint8_t* payload) {
  if (!ReadSector(sector, m_workBuffer.data(), kSectorSize) || !sector_record::IsCutFullFrame(m_workBuffer.data())) {
    return false;
  }
  std::memcpy(payload, WorkPayload(), static_cast<size_t>(kPayloadSize));
  return true;
}

bool CStorageDiskBase::WriteSectorRecord(std::uint32_t sector, const CByteArray& payload) {
  return WriteSectorRecord(sector, payload.GetData(), payload.GetSize());
}

bool CStorageDiskBase::WriteSectorRecord(std::uint32_t sector, const std::uint8_t* payload, int length) {
  const int size = sector_record::BuildFrame(payload, length, m_workBuffer.data());
  if (size < 0) return false;
  return WriteSector(sector, m_workBuffer.data(), size);
}

// --- extents ----------------------------------------------------------------------------

bool CStorageDiskBase::CheckExtent(const SectorExtent& e) {
  if (e.IsEmpty()) return false;
  if (e.first > e.last || e.last >= GetSectorCount()) {
    RecordBadExtentNotice(e);
    return false;
  }
  return true;
}

bool CStorageDiskBase::CheckExtents(const SectorExtentList& list) {
  bool allGood = true;
  for (const SectorExtent& e : list) {
    if (!e.IsEmpty() && !CheckExtent(e)) allGood = false;
  }
  return allGood;
}

bool CStorageDiskBase::Allocate(std::uint64_t byteCount, SectorExtentList& out) {
  out.clear();
  if (m_bRefused) return false;
  return AllocateFromList(m_freeList, byteCount, out);
}

void CStorageDiskBase::FreeExtents(SectorExtentList& list) {
  SectorExtentList usable;
  usable.reserve(list.size());
  for (const SectorExtent& e : list) {
    if (CheckExtent(e)) usable.push_back(e);
  }
  list.clear();
  if (usable.empty()) return;
  FreeIntoList(m_freeList, usable);
  RemoveReservedFromFreeList();
}

size_t CStorageDiskBase::DeferFree(SectorExtentList& list) {
  const size_t mark = m_deferredFree.size();
  for (const SectorExtent& e : list) {
    if (CheckExtent(e)) m_deferredFree.push_back(e);
  }
  list.clear();
  return mark;
}

void CStorageDiskBase::CancelDeferredFree(size_t mark) {
  if (mark < m_deferredFree.size()) m_deferredFree.resize(mark);
}

bool CStorageDiskBase::ReadSectors(std::uint32_t first, std::uint32_t count, void* dest) {
  auto* p = static_cast<std::uint8_t*>(dest);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!ReadSector(first + i, p + static_cast<size_t>(i) * kSectorSize, kSectorSize)) return false;
  }
  return true;
}

bool CStorageDiskBase::WriteSectors(std::uint32_t first, const void* src, size_t bytes) {
  const auto* p = static_cast<const std::uint8_t*>(src);
  for (size_t done = 0; done < bytes; done += kSectorSize) {
    const int chunk = static_cast<int>(std::min<size_t>(kSectorSize, bytes - done));
    if (!WriteSector(first + static_cast<std::uint32_t>(done / kSectorSize), p + done, chunk)) return false;
  }
  return true;
}

bool CStorageDiskBase::WriteExtentBySector(const SectorExtent& e, const BYTE* data, int size, int& offset) {
  std::uint32_t sector = SectorExtent::kNoSector;
  while (e.NextSector(sector)) {
    if (offset < size) {
      const int chunk = std::min(kPayloadSize, size - offset);
      const int stored = ReadRecordRaw(sector, chunk);
      const bool unchanged = stored == chunk && std::memcmp(WorkPayload(), data + offset, static_cast<size_t>(chunk)) == 0;
      if (!unchanged && !WriteSectorRecord(sector, data + offset, chunk)) return false;
      offset += chunk;
    } else if (!WriteSectorRecord(sector, nullptr, 0)) {
      return false;
    }
  }
  return true;
}

int CStorageDiskBase::WriteExtents(const SectorExtentList& list, const CByteArray& bytes) {
  const int size = bytes.GetSize();
  std::uint64_t capacity = 0;
  for (const SectorExtent& e : list) {
    if (CheckExtent(e)) capacity += e.GetCount();
  }
  if (capacity * kPayloadSize < static_cast<std::uint64_t>(size)) return kTransferFailed;

  // Each extent is read once and its changed sectors written back in runs,
  // one transfer per run. The bytes of a sector beyond its record are the
  // ones read, so the disk ends up holding what sector-by-sector writes
  // would leave; sectors whose record already holds the bytes are skipped.
  const BYTE* data = bytes.GetData();
  int offset = 0;
  for (const SectorExtent& e : list) {
    if (e.IsEmpty() || e.first > e.last || e.last >= GetSectorCount()) continue;
    const std::uint32_t count = e.GetCount();
    m_extentBuffer.resize(static_cast<size_t>(count) * kSectorSize);
    if (!ReadSectors(e.first, count, m_extentBuffer.data())) {
      // Part of the extent cannot be read whole (a short file): sector by sector.
      if (!WriteExtentBySector(e, data, size, offset)) return kTransferFailed;
      if (offset >= size) break;
      continue;
    }
    m_sectorChanged.assign(count, 0);
    m_frameBytes.assign(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t* sector = m_extentBuffer.data() + static_cast<size_t>(i) * kSectorSize;
      const int chunk = offset < size ? std::min(kPayloadSize, size - offset) : 0;
      const BYTE* payload = chunk > 0 ? data + offset : nullptr;
      if (chunk > 0 &&
          sector_record::ParseFrame(sector, chunk + sector_record::kFrameBytes, chunk) == chunk &&
          std::memcmp(sector + kRecordPayloadOffset, payload, static_cast<size_t>(chunk)) == 0) {
        offset += chunk;
        continue;
      }
      m_frameBytes[i] = sector_record::BuildFrame(payload, chunk, sector);
      if (m_frameBytes[i] < 0) return kTransferFailed;
      m_sectorChanged[i] = 1;
      offset += chunk;
    }
    for (std::uint32_t i = 0; i < count;) {
      if (!m_sectorChanged[i]) {
        ++i;
        continue;
      }
      std::uint32_t last = i;
      while (last + 1 < count && m_sectorChanged[last + 1]) ++last;
      const size_t length = static_cast<size_t>(last - i) * kSectorSize + static_cast<size_t>(m_frameBytes[last]);
      if (!WriteSectors(e.first + i, m_extentBuffer.data() + static_cast<size_t>(i) * kSectorSize, length)) {
        return kTransferFailed;
      }
      i = last + 1;
    }
    if (offset >= size) break;  // later extents are not touched
  }
  return size;
}

bool CStorageDiskBase::WriteChangedSectors(const SectorExtentList& list, const CByteArray& bytes,
                                           const std::vector<std::uint8_t>& changed) {
  std::uint64_t sectors = 0;
  for (const SectorExtent& e : list) {
    if (e.IsEmpty()) continue;
    if (!CheckExtent(e)) return false;
    sectors += e.GetCount();
  }
  if (sectors * kPayloadSize != static_cast<std::uint64_t>(bytes.GetSize()) || changed.size() != sectors) return false;

  // Every sector carries a whole payload, so its frame fills it: what is
  // written is what a read, compare and write of the sector would leave.
  const BYTE* data = bytes.GetData();
  size_t index = 0;  // of the extent's first sector among all of the list
  for (const SectorExtent& e : list) {
    if (e.IsEmpty()) continue;
    const std::uint32_t count = e.GetCount();
    for (std::uint32_t i = 0; i < count;) {
      if (!changed[index + i]) {
        ++i;
        continue;
      }
      std::uint32_t last = i;
      while (last + 1 < count && changed[index + last + 1]) ++last;
      const std::uint32_t run = last - i + 1;
      m_extentBuffer.resize(static_cast<size_t>(run) * kSectorSize);
      for (std::uint32_t k = 0; k < run; ++k) {
        const BYTE* payload = data + (index + i + k) * kPayloadSize;
        if (sector_record::BuildFrame(payload, kPayloadSize, m_extentBuffer.data() + static_cast<size_t>(k) * kSectorSize) !=
            kSectorSize) {
          return false;
        }
      }
      if (!WriteSectors(e.first + i, m_extentBuffer.data(), static_cast<size_t>(run) * kSectorSize)) return false;
      i = last + 1;
    }
    index += count;
  }
  return true;
}

bool CStorageDiskBase::ExtentsHold(const SectorExtentList& list, const CByteArray& bytes) {
  CByteArray stored(bytes.GetSize());
  return ReadExtents(list, stored) == bytes.GetSize() && stored == bytes;
}

int CStorageDiskBase::ReadExtents(const SectorExtentList& list, CByteArray& bytes) {
  const int expected = bytes.GetSize();
  std::uint64_t capacity = 0;
  for (const SectorExtent& e : list) {
    if (CheckExtent(e)) capacity += e.GetCount();
  }
  if (capacity * kPayloadSize < static_cast<std::uint64_t>(expected)) return 0;

  BYTE* dest = bytes.GetData();
  int got = 0;
  for (const SectorExtent& e : list) {
    if (got >= expected) break;
    if (e.IsEmpty() || e.first > e.last || e.last >= GetSectorCount()) continue;
    std::uint32_t sector = SectorExtent::kNoSector;
    while (got < expected && e.NextSector(sector)) {
      const int n = ReadRecordRaw(sector, std::min(kPayloadSize, expected - got));
      if (n < 0) return 0;
      std::memcpy(dest + got, WorkPayload(), static_cast<size_t>(n));
      got += n;
    }
  }
  bytes.SetSize(got);
  return got;
}

// --- reserved sectors --------------------------------------------------------------------

bool CStorageDiskBase::IsReservedSector(std::uint32_t sector) const {
  if (sector == kDirectoryBootSectors[0] || sector == kDirectoryBootSectors[1]) return true;
  if (m_nDiskIndex == 0) {
    if (sector == kDiskTableBootSectors[0] || sector == kDiskTableBootSectors[1]) return true;
    for (const SectorExtent& e : m_diskTableExtents) {
      if (e.Contains(sector)) return true;
    }
  }
  return false;
}

void CStorageDiskBase::RemoveReservedFromFreeList() {
  for (std::uint32_t s : kDirectoryBootSectors) RemoveSectorFromList(m_freeList, s);
  if (m_nDiskIndex != 0) return;
  for (std::uint32_t s : kDiskTableBootSectors) RemoveSectorFromList(m_freeList, s);
  for (const SectorExtent& e : m_diskTableExtents) {
    std::uint32_t sector = SectorExtent::kNoSector;
    while (e.NextSector(sector)) RemoveSectorFromList(m_freeList, sector);
  }
}

// --- boot records ----------------------------------------------------------------------------

void CStorageDiskBase::BuildBootRecord(std::int32_t length, const SectorExtentList& extents, CByteArray& out) {
  out.RemoveAll();
  PutI32(out, kBootMagic);
  PutI32(out, kBootMagic);
  PutI32(out, length);
  PutI32(out, static_cast<std::int32_t>(extents.size()));
  for (const SectorExtent& e : extents) {
    PutI32(out, static_cast<std::int32_t>(e.first));
    PutI32(out, static_cast<std::int32_t>(e.last));
  }
}

CStorageDiskBase::BootState CStorageDiskBase::ParseBootRecord(const CByteArray& payload, BootRecord& boot) const {
  // Boot sectors hold nothing but boot records: any other record in one is
  // damage, as are fields that do not hold together.
  const int size = payload.GetSize();
  if (size < kBootFixedBytes) return BootState::Damaged;
  const BYTE* p = payload.GetData();
  if (GetU32(p) != static_cast<std::uint32_t>(kBootMagic) || GetU32(p + 4) != static_cast<std::uint32_t>(kBootMagic)) {
    return BootState::Damaged;
  }
  const auto length = static_cast<std::int32_t>(GetU32(p + 8));
  const auto count = static_cast<std::int32_t>(GetU32(p + 12));
  if (length <= 0 || count <= 0 || count > (size - kBootFixedBytes) / kExtentBytes) return BootState::Damaged;
  boot.length = length;
  boot.extents.clear();
  boot.extents.reserve(static_cast<size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const BYTE* e = p + kBootFixedBytes + i * kExtentBytes;
    boot.extents.emplace_back(GetU32(e), GetU32(e + 4));
  }
  return BootState::Named;
}

CStorageDiskBase::BootState CStorageDiskBase::ReadBootRecord(std::uint32_t sector, BootRecord& boot) {
  CByteArray payload(kPayloadSize);
  const std::uint32_t errorsBefore = m_nTransferErrors;
  if (ReadSectorRecord(sector, payload) == 0) {
    // A sector that could not be read may well hold a boot record; one that
    // holds anything but zeros held a record that no longer passes its check.
    if (m_nTransferErrors != errorsBefore) return BootState::Damaged;
    return IsBlankSector(sector) ? BootState::Blank : BootState::Damaged;
  }
  return ParseBootRecord(payload, boot);
}

bool CStorageDiskBase::IsBlankSector(std::uint32_t sector) {
  const std::uint32_t errorsBefore = m_nTransferErrors;
  if (!ReadSector(sector, m_workBuffer.data(), kSectorSize)) {
    // Beyond the end of what the disk holds: nothing was ever written there.
    return m_nTransferErrors == errorsBefore;
  }
  return std::all_of(m_workBuffer.begin(), m_workBuffer.end(), [](std::uint8_t b) { return b == 0; });
}

// --- directory ----------------------------------------------------------------------------------

void CStorageDiskBase::BuildDirectoryImage(CByteArray& out) const {
  CByteStream s(1);
  s.WriteInt32(kDirectoryMagic);
  s.WriteInt32(kDirectoryMagic);
  s.WriteInt32(m_nTypeWord);
  s.WriteInt32(m_nDiskIndex);
  s.WriteInt32(static_cast<std::int32_t>(m_items.size()));
  for (const auto& item : m_items) {
    s.WriteInt32(item->GetKind());
    item->SerializeHeader(s);
  }
  // Sectors that become free once this image is in force count as free in it.
  s.WriteInt32(static_cast<std::int32_t>(m_freeList.size() + m_pendingList.size() + m_deferredFree.size()));
  WriteExtentList(s, m_freeList);
  WriteExtentList(s, m_pendingList);
  WriteExtentList(s, m_deferredFree);
  s.WriteInt32(static_cast<std::int32_t>(m_secondFreeList.size()));
  WriteExtentList(s, m_secondFreeList);

  const std::int32_t size = s.GetPosition();
  s.Finish();
  out.SetSize(size);
  s.ReadBytes(out);
}

bool CStorageDiskBase::ParseDirectoryImage(const CByteArray& image, std::vector<std::unique_ptr<CStorageItem>>& items) {
  CByteStream s(1);
  s.WriteBytes(image);
  s.Finish();
  s.SetMode(0);

  std::int32_t magic1 = 0;
  std::int32_t magic2 = 0;
  if (!s.ReadInt32(magic1) || !s.ReadInt32(magic2) || magic1 != kDirectoryMagic || magic2 != kDirectoryMagic) {
    return false;
  }
  // The stored type word and disk index are read past: the disk keeps the
  // index of its place in the container.
  std::int32_t typeWord = 0;
  std::int32_t diskIndex = 0;
  std::int32_t count = -1;
  if (!s.ReadInt32(typeWord) || !s.ReadInt32(diskIndex)) return false;
  if (!s.ReadInt32(count) || count < 0 || count > Remaining(s) / kMinItemBytes) return false;

  items.clear();
  items.reserve(static_cast<size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t kind = -1;
    if (!s.ReadInt32(kind)) return false;
    std::unique_ptr<CStorageItem> item = CreateStorageItem(kind, this);
    if (!item || !item->SerializeHeader(s)) return false;
    items.push_back(std::move(item));
  }
  // The stored free lists are only checked for form: the free list is
  // rebuilt from what the items and the fixed sectors hold.
  return SkipExtentList(s) && SkipExtentList(s);
}

bool CStorageDiskBase::MarkUsed(std::vector<std::uint8_t>& used, const SectorExtentList& list, bool tolerateOverlap) {
  for (const SectorExtent& e : list) {
    if (e.IsEmpty()) continue;
    if (!CheckExtent(e)) continue;
    for (std::uint32_t s = e.first;; ++s) {
      if (used[s] && !tolerateOverlap) return false;
      used[s] = 1;
      if (s == e.last) break;
    }
  }
  return true;
}

void CStorageDiskBase::RebuildFreeList(std::vector<std::uint8_t>& used) {
  m_freeList.clear();
  const std::uint32_t count = static_cast<std::uint32_t>(used.size());
  std::uint32_t s = 0;
  while (s < count) {
    if (used[s]) {
      ++s;
      continue;
    }
    const std::uint32_t first = s;
    while (s < count && !used[s]) ++s;
    m_freeList.emplace_back(first, s - 1);
  }
}

void CStorageDiskBase::LoadDiskTableExtents() {
  if (m_nDiskIndex != 0) {
    m_diskTableExtents.clear();
    return;
  }
  for (std::uint32_t sector : kDiskTableBootSectors) {
    BootRecord boot;
    if (ReadBootRecord(sector, boot) != BootState::Named) continue;
    bool inside = true;
    for (const SectorExtent& e : boot.extents) {
      if (e.GetCount() == 0 || e.last >= GetSectorCount() || e.first < 4) inside = false;
    }
    if (!inside) continue;
    m_diskTableExtents = boot.extents;
    RemoveReservedFromFreeList();
    return;
  }
}

bool CStorageDiskBase::TryMountFrom(const BootRecord& boot) {
  const std::uint32_t sectorCount = GetSectorCount();
  for (const SectorExtent& e : boot.extents) {
    if (e.GetCount() == 0 || e.last >= sectorCount) return false;
  }
  if (static_cast<std::uint64_t>(boot.length) > CountSectors(boot.extents) * kPayloadSize) return false;

  CByteArray image(boot.length);
  if (ReadExtents(boot.extents, image) != boot.length) return false;
  std::vector<std::unique_ptr<CStorageItem>> items;
  if (!ParseDirectoryImage(image, items)) return false;

  // No two items, and no item and the directory, may share a sector.
  std::vector<std::uint8_t> used(sectorCount, 0);
  if (!MarkUsed(used, boot.extents, false)) return false;
  for (const auto& item : items) {
    if (!MarkUsed(used, item->GetExtents(), false)) return false;
  }
  // A disk table whose sectors an item has taken over is gone.
  for (const SectorExtent& e : m_diskTableExtents) {
    for (std::uint32_t s = e.first; s <= e.last; ++s) {
      if (used[s]) {
        m_diskTableExtents.clear();
        break;
      }
    }
    if (m_diskTableExtents.empty()) break;
  }
  for (std::uint32_t s = 0; s < sectorCount && s < 4; ++s) {
    if (IsReservedSector(s)) used[s] = 1;
  }
  MarkUsed(used, m_diskTableExtents, true);

  m_items = std::move(items);
  m_directoryExtents = boot.extents;
  m_directoryBytes = image;
  m_headerBytes = image;
  RebuildFreeList(used);
  return true;
}

int CStorageDiskBase::Mount() {
  Reset();
  LoadDiskTableExtents();

  BootRecord first;
  BootRecord second;
  const BootState firstState = ReadBootRecord(kDirectoryBootSectors[0], first);
  const BootState secondState = ReadBootRecord(kDirectoryBootSectors[1], second);
  if (firstState == BootState::Blank && secondState == BootState::Blank) return kMountOk;  // a new disk

  const bool firstNamed = firstState == BootState::Named;
  if (firstNamed && TryMountFrom(first)) return kMountOk;
  const bool sameAsFirst = firstNamed && first.length == second.length && first.extents == second.extents;
  if (secondState == BootState::Named && !sameAsFirst && TryMountFrom(second)) return kMountOk;

  // The boot records are damaged or name a directory that cannot be had:
  // keep the disk's contents as they are on the file instead of committing
  // an empty directory over them.
  Reset();
  m_bRefused = true;
  RecordDirectoryDamageNotice();
  return kMountIncomplete;
}

void CStorageDiskBase::Reset() {
  m_items.clear();
  m_pendingList.clear();
  m_freeList.clear();
  m_secondFreeList.clear();
  m_directoryExtents.clear();
  m_deferredFree.clear();
  m_headerBytes.RemoveAll();
  m_directoryBytes.RemoveAll();
  m_bRefused = false;
  if (m_nDiskIndex != 0) m_diskTableExtents.clear();
  const std::uint32_t count = GetSectorCount();
  if (count > 0) m_freeList.emplace_back(0u, count - 1);
  RemoveReservedFromFreeList();
}

void CStorageDiskBase::ResetAs(int diskIndex) {
  m_nDiskIndex = diskIndex;
  Reset();
}

int CStorageDiskBase::Revert() {
  m_bCommitHeld = false;
  return Mount();
}

bool CStorageDiskBase::WriteDirectory() { return CommitDirectory() == 0; }

int CStorageDiskBase::CommitDirectory() {
  if (m_bRefused) return kStorageWriteFailed;
  CByteArray image;
  BuildDirectoryImage(image);
  if (image == m_directoryBytes && m_deferredFree.empty()) {
    FlushFile();
    m_bCommitHeld = false;
    return 0;
  }
  return CommitImage(image);
}

int CStorageDiskBase::CommitOrHold() {
  if (m_bHoldCommits) {
    m_bCommitHeld = true;
    return 0;
  }
  return CommitDirectory();
}

int CStorageDiskBase::CommitImage(const CByteArray& firstImage) {
  m_pendingList.swap(m_directoryExtents);
  m_directoryExtents.clear();

  auto rollBack = [this](int result) {
    FreeExtents(m_directoryExtents);
    m_directoryExtents.swap(m_pendingList);
    m_pendingList.clear();
    return result;
  };

  // The image lists the free sectors, and taking the directory's own
  // sectors changes that list; when the final image outgrew the room taken
  // for it, the room is taken again for its real size.
  CByteArray image;
  std::uint64_t want = static_cast<std::uint64_t>(firstImage.GetSize()) + kDirectorySlack;
  bool fits = false;
  for (int attempt = 0; attempt < kDirectoryAllocationAttempts && !fits; ++attempt) {
    SectorExtentList fresh;
    if (!Allocate(want, fresh)) break;
    m_directoryExtents = fresh;
    BuildDirectoryImage(image);
    RemoveReservedFromFreeList();
    BuildDirectoryImage(image);
    fits = CountSectors(m_directoryExtents) * kPayloadSize >= static_cast<std::uint64_t>(image.GetSize());
    if (!fits) {
      FreeExtents(m_directoryExtents);
      want = static_cast<std::uint64_t>(image.GetSize()) + kDirectorySlack;
    }
  }
  if (!fits) return rollBack(kStorageNoSpace);

  CByteArray boot;
  BuildBootRecord(image.GetSize(), m_directoryExtents, boot);
  // More extents than a boot record can name: the free sectors are too scattered.
  if (boot.GetSize() > kPayloadSize) return rollBack(kStorageNoSpace);
  if (WriteExtents(m_directoryExtents, image) != image.GetSize()) return rollBack(kStorageWriteFailed);
  // The device keeps no order among writes that no sync separates: the new
  // directory (and the items' bytes written before it) is on the device
  // before a boot record names it, and sector 2 is before sector 3 is
  // touched, so that a cut leaves at least one boot copy naming a whole
  // directory. Sector 3 needs no sync of its own: sector 2 names the new
  // directory from here on, and the next commit's first sync takes sector
  // 3 along before sector 2 is written again.
  FlushFile();
  if (!WriteSectorRecord(kDirectoryBootSectors[0], boot)) return rollBack(kStorageWriteFailed);
  FlushFile();
  const bool secondCopy = WriteSectorRecord(kDirectoryBootSectors[1], boot);
  m_directoryBytes = image;
  ++m_nCommitSerial;
  m_bCommitHeld = false;

  if (!secondCopy) {
    // Keep what the second copy names until a commit writes both copies.
    DeferFree(m_pendingList);
    return 0;
  }
  FreeExtents(m_pendingList);
  FreeExtents(m_deferredFree);
  return 0;
}

// --- items ------------------------------------------------------------------------------------------

CStorageItem* CStorageDiskBase::FindItem(const CString& name) {
  for (const auto& item : m_items) {
    if (CompareNoCaseGbk(item->GetName().c_str(), name.c_str()) != 0) continue;
    CString upper = item->GetName();
    upper.MakeUpper();
    if (upper != item->GetName()) item->SetName(upper);
    return item.get();
  }
  return nullptr;
}

void CStorageDiskBase::AddItem(std::unique_ptr<CStorageItem> item) {
  if (item) m_items.push_back(std::move(item));
}

std::unique_ptr<CStorageItem> CStorageDiskBase::RemoveItem(CStorageItem* item, size_t* position) {
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].get() != item) continue;
    std::unique_ptr<CStorageItem> taken = std::move(m_items[i]);
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
    if (position) *position = i;
    return taken;
  }
  return nullptr;
}

void CStorageDiskBase::InsertItem(size_t position, std::unique_ptr<CStorageItem> item) {
  if (!item) return;
  position = std::min(position, m_items.size());
  m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
}

CStorageItem* CStorageDiskBase::GetItemAt(int index) const {
  if (index < 0 || index >= GetItemCount()) return nullptr;
  return m_items[static_cast<size_t>(index)].get();
}

// --- notices ------------------------------------------------------------------------------------------

void CStorageDiskBase::RecordNotice(const CString& text) { m_notices.push_back(text); }

void CStorageDiskBase::OnTransferError() {
  ++m_nTransferErrors;
  RecordDamageNotice();
}

void CStorageDiskBase::RecordDamageNotice() {
  char text[128];
  std::snprintf(text, sizeof text, "磁盘%u中出现物理损伤，请检查磁盘", static_cast<unsigned>(m_nDiskIndex));
  RecordNotice(GbkFromUtf8(text));
}

void CStorageDiskBase::RecordDirectoryDamageNotice() {
  char text[192];
  std::snprintf(text, sizeof text, "磁盘%u的目录已损坏，无法读出：磁盘内容保持原样，不会被改写或格式化",
                static_cast<unsigned>(m_nDiskIndex));
  RecordNotice(GbkFromUtf8(text));
}

void CStorageDiskBase::RecordBadExtentNotice(const SectorExtent& extent) {
  char text[128];
  std::snprintf(text, sizeof text, "错误的扇区信息%u-%u", extent.first, extent.last);
  RecordNotice(GbkFromUtf8(text));
}

std::vector<CString> CStorageDiskBase::TakeNotices() {
  std::vector<CString> unique;
  for (CString& text : m_notices) {
    if (std::find(unique.begin(), unique.end(), text) == unique.end()) unique.push_back(std::move(text));
  }
  m_notices.clear();
  return unique;
}
