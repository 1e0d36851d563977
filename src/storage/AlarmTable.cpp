#include "storage/AlarmTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/ByteStream.h"
#include "os/Encoding.h"
#include "os/OleDateTime.h"
#include "os/Variant.h"
#include "storage/AlarmPage.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/StorageDisk.h"
#include "storage/StorageDiskBase.h"
#include "storage/StoredTime.h"

namespace {

constexpr int kColumnCount = 15;

// Names of the record layout's columns in column order.
const char* const kColumnNames[kColumnCount] = {
    "VEXO_TIME", "VEXO_TIMEMS", "TIMES", "TIMESMS", "TIMEE", "TIMEEMS", "TIMEA", "TIMEAMS",
    "ID",        "TYPE",        "VALUE", "LIMITVALUE", "STANDVALUE", "ALMNAME", "INFO"};

// The stored field list of the table, as written into its header.
struct StoredField {
  const char* name;
  std::int32_t type;
};
const StoredField kStoredFields[] = {
    {"ALARMID", 2}, {"ALMNAME", 4}, {"TIMES", 2}, {"TIMESMS", 2},    {"TIMEE", 2},
    {"TIMEMS", 2},  {"TIMEA", 2},   {"TIMEAMS", 2}, {"ID", 2},       {"TYPE", 2},
    {"VALUE", 2},   {"LIMITVALUE", 2}, {"STANDVALUE", 2}, {"INFO", 4}};

// Smallest stored page record: two numbers, two times, an extent count.
constexpr std::int32_t kMinPageRecordBytes = 4 + 4 + 24 + 24 + 4;

// The bytes written to a stream since its last Finish: the stream's buffer,
// cut to them. A stream that is kept and written again from its start
// reuses its buffer, so building the same bytes again allocates nothing.
const CByteArray& FinishedBytes(CByteStream& stream) {
  static const CByteArray kNoBytes;
  stream.Finish();
  const CByteArray* bytes = stream.GetDataOrNull();
  return bytes ? *bytes : kNoBytes;
}

std::int32_t Remaining(const CByteStream& stream) {
  const CByteArray* data = stream.GetDataOrNull();
  return (data ? data->GetSize() : 0) - stream.GetPosition();
}

// A reading stream over a copy of the bytes.
void OpenForReading(CByteStream& stream, const BYTE* bytes, std::int32_t size) {
  if (size > 0) stream.Write(bytes, size);
  stream.Finish();
  stream.SetMode(0);
}

void WriteExtentList(CByteStream& stream, const SectorExtentList& list) {
  for (const SectorExtent& e : list) {
    stream.WriteInt32(static_cast<std::int32_t>(e.first));
    stream.WriteInt32(static_cast<std::int32_t>(e.last));
  }
}

bool ReadExtentList(CByteStream& stream, std::int32_t count, SectorExtentList& out) {
  out.clear();
  if (count < 0 || count > Remaining(stream) / 8) return false;
  out.reserve(static_cast<size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    SectorExtent e;
    if (!stream.ReadInt32(e.first) || !stream.ReadInt32(e.last)) return false;
    out.push_back(e);
  }
  return true;
}

// A time to the nearest whole second, for comparisons that must not depend
// on how a date value was computed (from seconds, or from calendar fields).
std::int64_t WholeSeconds(const COleDateTime& t) { return std::llround(t.m_dt * 86400.0); }

std::int32_t Int32At(const BYTE* p) {
  std::int32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

// The values of one alarm record, column by column. Bytes that the record
// is too short for read as 0 or as an empty text.
void DecodeRecord(const BYTE* data, std::int32_t length, COleVariant (&row)[kColumnCount]) {
  auto int32At = [&](std::int32_t offset) { return offset + 4 <= length ? Int32At(data + offset) : 0; };
  for (int c = 0; c < 10; ++c) {
    const std::int32_t v = int32At(4 * c);
    if (c % 2 == 0 && c < 8) {
      row[c] = COleVariant(COleDateTime(StoredSeconds(v)));
    } else {
      row[c] = COleVariant(v);
    }
  }
  for (int c = 10; c < 13; ++c) {
    float f = 0.0f;
    if (4 * c + 4 <= length) std::memcpy(&f, data + 4 * c, 4);
    row[c] = COleVariant(f);
  }
  // The two texts, each an int32 byte count and the bytes; a count that runs
  // past the record gives an empty text and ends the record.
  std::int32_t offset = CAlarmTable::kFixedRecordBytes;
  for (int c = 13; c < 15; ++c) {
    CString text;
    if (offset + 4 <= length) {
      const std::int32_t count = Int32At(data + offset);
      offset += 4;
      if (count >= 0 && count <= length - offset) {
        std::int32_t used = 0;
        while (used < count && data[offset + used] != 0) ++used;
        text = CString(reinterpret_cast<const char*>(data + offset), used);
        offset += count;
      } else {
        offset = length;
      }
    }
    row[c] = COleVariant(text);
  }
}

}  // namespace

CAlarmTable::CAlarmTable(CStorageDiskBase* disk) : CStorageItem(kItemKindAlarmTable, disk) {}

CAlarmTable::~CAlarmTable() = default;

const CAlarmPage* CAlarmTable::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return m_pages[static_cast<size_t>(index)].get();
}

int CAlarmTable::MapFieldToColumn(const CString& name) {
  for (int c = 0; c < kColumnCount; ++c) {
    if (name.CompareNoCase(kColumnNames[c]) == 0) return c;
  }
  // The stored field list names the end milliseconds "TIMEMS".
  if (name.CompareNoCase("TIMEMS") == 0) return 5;
  return 0;
}

std::int32_t CAlarmTable::NewPageBufferSize() const {
  const std::uint64_t bytes = SectorsForBytes(static_cast<std::uint64_t>(m_nPageSize)) * kSectorPayloadBytes;
  return bytes > static_cast<std::uint64_t>(CAlarmPage::kMaxBufferSize) ? CAlarmPage::kMaxBufferSize + 1
                                                                        : static_cast<std::int32_t>(bytes);
}

// --- creation -----------------------------------------------------------------

int CAlarmTable::Create(const CString& name, const SectorExtentList& extents, std::int32_t length, std::int32_t,
                        std::int32_t pageSize, std::int32_t secondParameter) {
  if (!m_pDisk || length < kMinimumAreaSize || pageSize < 0) return kStorageBadParameters;
  m_nPageSize = pageSize;
  if (NewPageBufferSize() > CAlarmPage::kMaxBufferSize) return kStorageBadParameters;

  m_strName = name;
  m_extents = extents;
  m_pool = extents;
  m_headerExtents.clear();
  m_nHeaderLength = 0;
  m_nLength = length;
  m_nSecondParameter = secondParameter;
  m_deferred.clear();
  m_pages.clear();
  m_definition.RemoveAll();
  m_headerImage.RemoveAll();
  m_fields.clear();
  m_bWritable = true;
  m_bRootRead = false;
  m_bHeaderLoaded = false;

  CByteArray zeros;
  ZeroExtents(m_extents, zeros);
  for (const StoredField& f : kStoredFields) AddField(CString(f.name), f.type);
  SaveHeader();
  m_bRootRead = true;
  m_bHeaderLoaded = true;
  return kStorageOk;
}

int CAlarmTable::AddField(const CString& name, std::int32_t type) {
  for (const Field& f : m_fields) {
    if (f.name == name) return 3;
  }
  m_fields.push_back(Field{name, type});
  return kStorageOk;
}

void CAlarmTable::ZeroExtents(const SectorExtentList& extents, CByteArray& zeros) {
  const std::int32_t size = CAlarmPage::BufferSizeFor(extents);
  if (size <= 0) return;
  // Nothing but zeros is ever stored in the buffer: growing it adds zeros.
  zeros.SetSize(size);
  m_pDisk->WriteExtents(extents, zeros);
}

// --- root record and header image ---------------------------------------------------

bool CAlarmTable::GetRootSectors(std::uint32_t sectors[2]) const {
  int found = 0;
  for (const SectorExtent& e : m_extents) {
    std::uint32_t s = SectorExtent::kNoSector;
    while (found < 2 && e.NextSector(s)) sectors[found++] = s;
    if (found == 2) return true;
  }
  return false;
}

const CByteArray& CAlarmTable::BuildRootRecord(std::int32_t length, const SectorExtentList& extents) {
  CByteStream& s = m_rootStream;
  s.Finish();  // from the start, also after a build that broke off
  s.WriteInt32(length);
  s.WriteInt32(static_cast<std::int32_t>(extents.size()));
  WriteExtentList(s, extents);
  return FinishedBytes(s);
}

bool CAlarmTable::ParseRoot(const CByteArray& payload, std::int32_t& length, SectorExtentList& extents) const {
  CByteStream s(1);
  OpenForReading(s, payload.GetData(), payload.GetSize());
  std::int32_t count = 0;
  if (!s.ReadInt32(length) || length < 0 || !s.ReadInt32(count)) return false;
  if (!ReadExtentList(s, count, extents)) return false;
  if (!ExtentsInsideArea(extents)) return false;
  return static_cast<std::uint64_t>(length) <= CountSectors(extents) * kSectorPayloadBytes;
}

bool CAlarmTable::ReadRoot() {
  std::uint32_t sectors[2];
  if (!m_pDisk || !GetRootSectors(sectors)) return false;
  for (std::uint32_t sector : sectors) {
    CByteArray payload(static_cast<int>(kSectorPayloadBytes));
    if (m_pDisk->ReadSectorRecord(sector, payload) <= 0) continue;
    std::int32_t length = 0;
    SectorExtentList extents;
    if (!ParseRoot(payload, length, extents)) continue;
    m_nHeaderLength = length;
    m_headerExtents = extents;
    m_bRootRead = true;
    return true;
  }
  return false;
}

bool CAlarmTable::ExtentsInsideArea(const SectorExtentList& extents) const {
  for (const SectorExtent& e : extents) {
    if (e.GetCount() == 0) return false;
    std::uint32_t s = SectorExtent::kNoSector;
    while (e.NextSector(s)) {
      bool inside = false;
      for (const SectorExtent& a : m_extents) inside = inside || a.Contains(s);
      if (!inside) return false;
    }
  }
  return true;
}

const CByteArray& CAlarmTable::BuildHeaderImage() {
  CByteStream& s = m_imageStream;
  s.Finish();  // from the start, also after a build that broke off
  s.WriteInt32(m_definition.GetSize());
  s.WriteBytes(m_definition);
  s.WriteInt32(static_cast<std::int32_t>(m_fields.size()));
  for (const Field& f : m_fields) {
    s.WriteInt32(f.type);
    s.WriteString(f.name);
  }
  s.WriteInt32(static_cast<std::int32_t>(m_pool.size() + m_deferred.size()));
  WriteExtentList(s, m_pool);
  WriteExtentList(s, m_deferred);
  s.WriteInt32(static_cast<std::int32_t>(m_pages.size()));
  for (const auto& page : m_pages) page->Serialize(s);
  return FinishedBytes(s);
}

bool CAlarmTable::ParseHeaderImage(const CByteArray& image) {
  CByteStream s(1);
  OpenForReading(s, image.GetData(), image.GetSize());

  std::int32_t definitionLength = 0;
  if (!s.ReadInt32(definitionLength) || definitionLength < 0 || definitionLength > Remaining(s)) return false;
  CByteArray definition(definitionLength);
  if (definitionLength > 0 && !s.ReadBytes(definition)) return false;

  std::int32_t fieldCount = 0;
  if (!s.ReadInt32(fieldCount) || fieldCount < 0 || fieldCount > Remaining(s) / 8) return false;
  std::vector<Field> fields;
  fields.reserve(static_cast<size_t>(fieldCount));
  for (std::int32_t i = 0; i < fieldCount; ++i) {
    Field f;
    if (!s.ReadInt32(f.type) || Remaining(s) < 4) return false;
    s.ReadString(f.name);
    fields.push_back(std::move(f));
  }

  std::int32_t poolCount = 0;
  SectorExtentList pool;
  if (!s.ReadInt32(poolCount) || !ReadExtentList(s, poolCount, pool) || !ExtentsInsideArea(pool)) return false;

  std::int32_t pageCount = 0;
  if (!s.ReadInt32(pageCount) || pageCount < 0 || pageCount > Remaining(s) / kMinPageRecordBytes) return false;
  std::vector<std::unique_ptr<CAlarmPage>> pages;
  for (std::int32_t i = 0; i < pageCount; ++i) {
    auto page = std::make_unique<CAlarmPage>(this);
    if (!page->Serialize(s) || !ExtentsInsideArea(page->m_extents)) return false;
    const std::int32_t size = CAlarmPage::BufferSizeFor(page->m_extents);
    if (size > CAlarmPage::kMaxBufferSize) return false;
    pages.push_back(std::move(page));
  }

  // No sector may belong to two things: a damaged header must not let pages
  // overwrite each other or the header.
  std::vector<std::uint32_t> sectors;
  std::uint32_t root[2];
  if (GetRootSectors(root)) sectors.assign(root, root + 2);
  auto collect = [&sectors](const SectorExtentList& list) {
    for (const SectorExtent& e : list) {
      std::uint32_t c = SectorExtent::kNoSector;
      while (e.NextSector(c)) sectors.push_back(c);
    }
  };
  collect(m_headerExtents);
  collect(pool);
  for (const auto& page : pages) collect(page->m_extents);
  std::sort(sectors.begin(), sectors.end());
  if (std::adjacent_find(sectors.begin(), sectors.end()) != sectors.end()) return false;

  m_definition = definition;
  m_fields = std::move(fields);
  m_pool = pool;
  m_deferred.clear();
  m_pages = std::move(pages);
  return true;
}

bool CAlarmTable::LoadHeader() {
  CByteArray image(m_nHeaderLength);
  if (m_nHeaderLength > 0 && m_pDisk->ReadExtents(m_headerExtents, image) != m_nHeaderLength) return false;
  if (!ParseHeaderImage(image)) return false;
  m_headerImage = image;
  return true;
}

void CAlarmTable::CheckPages() {
  // The sectors of each page that a power cut left of two writes.
  std::vector<std::vector<int>> cut(m_pages.size());
  for (size_t i = 0; i < m_pages.size();) {
    CAlarmPage& page = *m_pages[i];
    if (page.m_bLoaded || page.Load(*m_pDisk, &cut[i])) {
      ++i;
      continue;
    }
    // A damaged page leaves the ring with its records; its sectors go
    // back to the pool so that the ring keeps its size.
    SayPageDropped(page);
    SectorExtentList extents = page.m_extents;
    m_pages.erase(m_pages.begin() + static_cast<std::ptrdiff_t>(i));
    cut.erase(cut.begin() + static_cast<std::ptrdiff_t>(i));
    FreeIntoList(m_pool, extents);
  }
  // Every page stays in memory from now on. Records reach the newest page's
  // sectors when they are written, the header that counts them at the next
  // header save: the ones a stopped process wrote since are taken from the
  // page itself.
  if (!m_pages.empty()) m_pages.back()->TakeUncountedRecords();
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (!cut[i].empty()) SayPageCut(*m_pages[i], cut[i]);
  }
}

void CAlarmTable::SayPageDropped(const CAlarmPage& page) const {
  const int disk = m_pDisk->GetDiskIndex();
  std::fprintf(stderr,
               "vexo_runtime: the alarm table \"%s\" on disk %d (\"%s\"): its page from record %d on cannot be read "
               "(a damaged sector): its records are dropped (%lld)\n",
               Utf8FromGbk(m_strName).c_str(), disk, CStorageDisk::GetDiskFileName(disk).c_str(), page.m_nFirstNumber,
               static_cast<long long>(page.GetRecordCount()));
  std::fflush(stderr);
}

void CAlarmTable::SayPageCut(const CAlarmPage& page, const std::vector<int>& sectors) const {
  const int disk = m_pDisk->GetDiskIndex();
  std::fprintf(stderr,
               "vexo_runtime: the alarm table \"%s\" on disk %d (\"%s\"): a power cut caught its page from record %d "
               "on in the middle of a write (sectors cut: %d, the first %u): the page keeps its records as the disk "
               "holds them (%lld); a record or a change to one written since the last save may be lost\n",
               Utf8FromGbk(m_strName).c_str(), disk, CStorageDisk::GetDiskFileName(disk).c_str(), page.m_nFirstNumber,
               static_cast<int>(sectors.size()), page.SectorAt(sectors.front()),
               static_cast<long long>(page.GetRecordCount()));
  std::fflush(stderr);
}

bool CAlarmTable::Load() {
  if (!m_pDisk) return false;
  if (!m_bRootRead && !ReadRoot()) return false;
  if (m_bHeaderLoaded) return true;
  if (!LoadHeader()) return false;
  m_bHeaderLoaded = true;
  CheckPages();
  return true;
}

void CAlarmTable::SaveHeader() {
  if (!m_bInPass) {
    if (WriteHeader() == HeaderWrite::kWritten) SyncHeader();
    return;
  }
  // In a pass the root copies reach the device with its next commit, and
  // the superseded headers' sectors stay out of the pool until then: a
  // header before stays whole while a root copy may name it. When the pool
  // runs short of room for a new header, that commit comes now.
  if (!m_deferred.empty() && CountSectors(m_pool) < SectorsForBytes(static_cast<std::uint64_t>(m_nHeaderLength)) + 2) {
    SyncHeader();
  }
  if (WriteHeader() == HeaderWrite::kWritten) m_bSyncOwed = true;
}

void CAlarmTable::SyncHeader() {
  // The root copies reach the device before the header they superseded is
  // cleared and its sectors can be taken again.
  m_pDisk->Flush();
  // While a root copy may still name the header before, its sectors stay out
  // of the pool; the next save that reaches the disk gives them back.
  if (!m_bRootBehind) ReleaseDeferred();
}

CAlarmTable::HeaderWrite CAlarmTable::WriteHeader() {
  std::uint32_t root[2];
  if (!m_pDisk || !GetRootSectors(root)) return HeaderWrite::kFailed;
  RemoveSectorFromList(m_pool, root[0]);
  RemoveSectorFromList(m_pool, root[1]);
  if (!m_bRootRead && !ReadRoot()) return HeaderWrite::kFailed;

  // The image is the kept stream's buffer: it changes with every build.
  const CByteArray& image = BuildHeaderImage();
  if (image == m_headerImage) return HeaderWrite::kUnchanged;

  // The old header stays in force until the new one is written and the
  // root record names it. Lists and buffers of the save are kept by the
  // table, so that a save per record allocates nothing once they have
  // grown.
  SectorExtentList& oldHeader = m_oldHeaderExtents;
  oldHeader = m_headerExtents;
  const size_t deferredMark = m_deferred.size();
  m_deferred.insert(m_deferred.end(), oldHeader.begin(), oldHeader.end());
  m_headerExtents.clear();
  auto rollBack = [&](SectorExtentList& fresh) {
    FreeIntoList(m_pool, fresh);
    m_deferred.resize(deferredMark);
    m_headerExtents = oldHeader;
  };

  // The image grows while sectors move between pool, deferred list and
  // header; allocate again when it outgrew what was taken.
  SectorExtentList& fresh = m_freshExtents;
  std::uint64_t need = static_cast<std::uint64_t>(image.GetSize());
  for (int attempt = 0;; ++attempt) {
    if (!AllocateFromList(m_pool, need, fresh)) {
      m_deferred.resize(deferredMark);
      m_headerExtents = oldHeader;
      return HeaderWrite::kFailed;
    }
    m_headerExtents = fresh;
    BuildHeaderImage();
    if (static_cast<std::uint64_t>(image.GetSize()) <= CountSectors(fresh) * kSectorPayloadBytes) break;
    m_headerExtents.clear();
    if (attempt == 3) {
      rollBack(fresh);
      return HeaderWrite::kFailed;
    }
    FreeIntoList(m_pool, fresh);
    need = static_cast<std::uint64_t>(image.GetSize());
  }
  // The new header reaches the device before a root copy names it: a cut
  // after the roots are written finds it whole.
  if (m_pDisk->WriteExtents(m_headerExtents, image) != image.GetSize() || !m_pDisk->Flush()) {
    m_headerExtents.clear();
    rollBack(fresh);
    return HeaderWrite::kFailed;
  }
  m_headerImage = image;
  m_nHeaderLength = image.GetSize();

  const CByteArray& rootRecord = BuildRootRecord(m_nHeaderLength, m_headerExtents);
  CByteArray& current = m_rootReadBack;
  current.SetSize(static_cast<int>(kSectorPayloadBytes));
  const int got = m_pDisk->ReadSectorRecord(root[0], current);
  if (got != rootRecord.GetSize() || current != rootRecord) {
    const bool first = m_pDisk->WriteSectorRecord(root[0], rootRecord);
    const bool second = m_pDisk->WriteSectorRecord(root[1], rootRecord);
    m_bRootBehind = !first || !second;
    if (m_bRootBehind) return HeaderWrite::kFailed;
  }
  m_bRootBehind = false;
  return HeaderWrite::kWritten;
}

void CAlarmTable::SaveHeaderWithout(const SectorExtentList& pageExtents) {
  // Listed as free in the header saved now (they load into the pool, so a
  // cut loses none of them) and kept out of the pool for the new page.
  const size_t mark = m_deferred.size();
  m_deferred.insert(m_deferred.end(), pageExtents.begin(), pageExtents.end());
  const HeaderWrite written = WriteHeader();
  const auto first = m_deferred.begin() + static_cast<std::ptrdiff_t>(mark);
  m_deferred.erase(first, first + static_cast<std::ptrdiff_t>(pageExtents.size()));
  if (written == HeaderWrite::kWritten) SyncHeader();
}

void CAlarmTable::ReleaseDeferred() {
  ZeroExtents(m_deferred, m_zeros);
  FreeIntoList(m_pool, m_deferred);
}

// --- pages ------------------------------------------------------------------------

bool CAlarmTable::EnsurePageLoaded(CAlarmPage& page) { return page.m_bLoaded || page.Load(*m_pDisk); }

void CAlarmTable::WritePage(CAlarmPage& page) {
  if (page.Write(*m_pDisk)) SaveHeader();
}

void CAlarmTable::WriteRecordSectors(CAlarmPage& page) {
  // Only the sectors that changed are written. A failed write leaves the
  // record in the page, which the next write of the page takes along.
  page.Write(*m_pDisk);
  if (m_bInPass) m_bSyncOwed = true;
}

void CAlarmTable::WriteAddedRecord(CAlarmPage& page) {
  // Outside a pass: the page's sectors, then the header whose page record
  // counts the new record, so that a reader that follows the header finds
  // every record written. In a pass the header follows at its end.
  if (m_bInPass) {
    WriteRecordSectors(page);
  } else {
    WritePage(page);
  }
}

void CAlarmTable::BeginRecordPass() { m_bInPass = true; }

void CAlarmTable::EndRecordPass() {
  if (!m_bInPass) return;
  m_bInPass = false;
  // What a write that failed in the pass left in memory goes along.
  for (const auto& page : m_pages) page->Write(*m_pDisk);
  const bool written = WriteHeader() == HeaderWrite::kWritten;
  if (written || m_bSyncOwed) SyncHeader();
  m_bSyncOwed = false;
}

int CAlarmTable::FindPageHolding(std::int32_t number) const {
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (m_pages[i]->HoldsNumber(number)) return static_cast<int>(i);
  }
  return -1;
}

int CAlarmTable::GetPageData(std::int32_t pageIndex, CByteArray& page) {
  if (!Load()) return kStorageNotLoadable;
  if (pageIndex < 0 || pageIndex >= GetPageCount()) return kStorageBadPage;
  CAlarmPage& p = *m_pages[static_cast<size_t>(pageIndex)];
  if (!EnsurePageLoaded(p)) return kStorageNotLoadable;
  page = p.m_buffer;
  return kStorageOk;
}

int CAlarmTable::SetPageData(std::int32_t pageIndex, const CByteArray& page) {
  if (!Load()) return kStorageNotLoadable;
  if (pageIndex < 0 || pageIndex >= GetPageCount()) return kStorageBadPage;
  CAlarmPage& p = *m_pages[static_cast<size_t>(pageIndex)];
  // Bytes of another size could never be written back: refuse them.
  if (page.GetSize() != CAlarmPage::BufferSizeFor(p.m_extents)) return kStorageBadParameters;
  p.Replace(page);
  WriteRecordSectors(p);
  return kStorageOk;
}

// --- records ------------------------------------------------------------------------

int CAlarmTable::AppendRecord(std::int32_t& recordNumber, const CByteArray& record) {
  if (!m_bWritable) return kStorageWrongKind;
  if (!Load()) return kStorageNotLoadable;
  // A record that no empty page can hold is refused before the ring changes,
  // so that it never costs the oldest page.
  if (!CAlarmPage::Fits(NewPageBufferSize(), 0, 0, record.GetSize())) return kStorageRecordTooLarge;

  std::int32_t next = 0;
  if (!m_pages.empty()) {
    CAlarmPage& newest = *m_pages.back();
    if (EnsurePageLoaded(newest) && newest.AddRecord(record, recordNumber)) {
      WriteAddedRecord(newest);
      return kStorageOk;
    }
    if (newest.m_nLastNumber == INT32_MAX) return kStorageNoPage;
    next = newest.m_nLastNumber + 1;
    // Its sectors are written; the header saved for the new page counts it.
    newest.Write(*m_pDisk);
  }

  SectorExtentList extents;
  bool allocated = AllocateFromList(m_pool, static_cast<std::uint64_t>(m_nPageSize), extents);
  if (!allocated && m_bInPass && !m_deferred.empty()) {
    // The sectors of headers a pass superseded are the pool's once synced.
    SyncHeader();
    allocated = AllocateFromList(m_pool, static_cast<std::uint64_t>(m_nPageSize), extents);
  }
  if (!allocated) {
    if (m_pages.empty()) {
      m_bWritable = false;
      return kStorageNoPage;
    }
    extents = m_pages.front()->m_extents;
    m_pages.erase(m_pages.begin());
    SaveHeaderWithout(extents);
  }
  auto page = std::make_unique<CAlarmPage>(this);
  page->InitEmpty(extents, next);
  CAlarmPage& added = *page;
  m_pages.push_back(std::move(page));
  // The zeroed page reaches its sectors before the header names it, so a
  // taken-over page never shows the records it held before.
  WritePage(added);
  if (!added.AddRecord(record, recordNumber)) return kStorageRecordTooLarge;
  WriteAddedRecord(added);
  return kStorageOk;
}

int CAlarmTable::ReadRecord(std::int32_t recordNumber, CByteArray& record) {
  const int index = FindPageHolding(recordNumber);
  if (index < 0) return kStorageShortRead;
  CAlarmPage& page = *m_pages[static_cast<size_t>(index)];
  if (!EnsurePageLoaded(page)) return kStorageNotLoadable;
  const BYTE* data = nullptr;
  std::int32_t length = 0;
  const bool held = CAlarmPage::GetRecord(page.m_buffer, static_cast<std::int64_t>(recordNumber) - page.m_nFirstNumber,
                                          data, length);
  record.SetSize(length);
  if (length > 0) std::memcpy(record.GetData(), data, static_cast<size_t>(length));
  return held ? kStorageOk : kStorageShortRead;
}

int CAlarmTable::ModifyRecord(std::int32_t recordNumber, const CByteArray& record) {
  const int index = FindPageHolding(recordNumber);
  if (index < 0) return kStorageWriteFailed;
  CAlarmPage& page = *m_pages[static_cast<size_t>(index)];
  if (!EnsurePageLoaded(page)) return kStorageNotLoadable;
  const BYTE* data = nullptr;
  std::int32_t length = 0;
  CAlarmPage::GetRecord(page.m_buffer, static_cast<std::int64_t>(recordNumber) - page.m_nFirstNumber, data, length);
  // Longer bytes would run into the next record: the stored one stays.
  if (record.GetSize() > length) return kStorageRecordTooLarge;
  if (record.GetSize() > 0) {
    const std::ptrdiff_t offset = data - page.m_buffer.GetData();
    std::memcpy(page.m_buffer.GetData() + offset, record.GetData(), static_cast<size_t>(record.GetSize()));
    page.MarkChanged(offset, record.GetSize());
  }
  WriteRecordSectors(page);
  return kStorageOk;
}

int CAlarmTable::Flush() {
  if (m_pages.empty()) return kStorageOk;
  for (const auto& page : m_pages) page->Write(*m_pDisk);
  // The header that counts every record, and a sync for all that was
  // written; a pass that goes on owes nothing before it.
  const bool written = WriteHeader() == HeaderWrite::kWritten;
  if (written || m_bSyncOwed) SyncHeader();
  m_bSyncOwed = false;
  return kStorageOk;
}

// --- queries ----------------------------------------------------------------------------

int CAlarmTable::QueryByTime(const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                             CQueryResult& result) {
  QuerySettings settings;
  return QueryByTime(fields, start, end, result, settings);
}

int CAlarmTable::QueryByTime(const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                             CQueryResult& result, QuerySettings& settings) {
  const int fieldCount = fields.GetSize();
  std::vector<int> columns(static_cast<size_t>(fieldCount));
  for (int i = 0; i < fieldCount; ++i) columns[static_cast<size_t>(i)] = MapFieldToColumn(fields[i]);
  const bool delivers = m_strName.CompareNoCase(kTableName) == 0;
  const bool newestFirst = settings.ScansNewestFirst();
  const std::int64_t startSeconds = WholeSeconds(start);
  const std::int64_t endSeconds = WholeSeconds(end);
  std::int32_t local = 0;
  COleVariant row[kColumnCount];

  const int pageCount = GetPageCount();
  for (int n = 0; n < pageCount; ++n) {
    CAlarmPage& page = *m_pages[static_cast<size_t>(newestFirst ? pageCount - 1 - n : n)];
    // Both bounds are inclusive: a record whose time equals the start or the
    // end is found wherever it lies in its page.
    if (WholeSeconds(page.m_lastTime) < startSeconds || WholeSeconds(page.m_firstTime) > endSeconds) continue;
    if (!EnsurePageLoaded(page)) return kStorageNotLoadable;

    bool stop = false;
    const std::int64_t count = page.GetRecordCount();
    for (std::int64_t i = 0; i < count && !stop; ++i) {
      const BYTE* data = nullptr;
      std::int32_t length = 0;
      if (!CAlarmPage::GetRecord(page.m_buffer, newestFirst ? count - 1 - i : i, data, length)) continue;
      if (length < 4) continue;
      const COleDateTime t(StoredSeconds(Int32At(data)));
      if (settings.filter) {
        const std::int32_t ms = length >= 8 ? Int32At(data + 4) : 0;
        if (!settings.filter->Accept(t, ms)) continue;
      }
      if (local >= settings.maxRecords) {
        stop = true;
        break;
      }
      if (!delivers || t < start || end < t) continue;
      DecodeRecord(data, length, row);
      for (int f = 0; f < fieldCount && f < result.GetSize(); ++f) result[f].AddTail(row[columns[static_cast<size_t>(f)]]);
      ++local;
      ++settings.matchCount;
      if (local >= settings.maxRecords) stop = true;
    }
    if (stop) break;
  }
  return kStorageOk;
}

// --- the rest -------------------------------------------------------------------------------

bool CAlarmTable::IsDefinitionCurrent(const CString& name) {
  if (!Load() || m_fields.size() < 2) return false;
  return name.CompareNoCase(kTableName) == 0;
}

int CAlarmTable::GetLastRecordTime(COleDateTime& out) {
  if (!m_pages.empty()) out = m_pages.back()->m_lastTime;
  return kStorageOk;
}

int CAlarmTable::OpenReadCursor() { return kStorageOk; }

bool CAlarmTable::SerializeHeader(CByteStream& stream) {
  if (!CStorageItem::SerializeHeader(stream)) return false;
  if (stream.IsStoring()) {
    stream.WriteInt32(m_nPageSize);
    stream.WriteInt32(m_nSecondParameter);
    return true;
  }
  std::int32_t pageSize = 0;
  std::int32_t second = 0;
  if (!stream.ReadInt32(pageSize) || !stream.ReadInt32(second)) return false;
  m_nPageSize = pageSize;
  m_nSecondParameter = second;
  return true;
}
