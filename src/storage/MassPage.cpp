/*
 * Builds one page in memory and moves it between memory and its data file through the owning
 * CMassFile. Add changes memory only; the Write that follows puts the whole page in the file and
 * records what the file then holds in m_fileBytes and m_headerBytes, on which IsStored and
 * WriteHeader rely. When that Write fails, Truncate can take the record back. Reading runs through
 * CollectAfter, which loads the page on demand and walks its length-prefixed records.
 */
#include "storage/MassPage.h"

#include <cstring>
#include <vector>

#include "storage/MassFile.h"
#include "storage/MassQuery.h"
#include "storage/MassResult.h"
#include "storage/QuerySettings.h"
#include "storage/StoredTime.h"

namespace {

void StoreInt32(BYTE* p, std::int32_t value) { std::memcpy(p, &value, 4); }

}  // namespace

CMassPage::CMassPage(CMassFile* owner, std::int32_t offset, std::int32_t room, bool loaded,
                     std::int32_t earliest, std::int32_t latest)
    : m_loaded(loaded), m_owner(owner), m_offset(offset), m_earliest(earliest), m_latest(latest),
      m_room(room > 0 ? room : kMassPageSize) {}

CMassPage::~CMassPage() = default;

std::int32_t CMassPage::Add(std::int32_t t, const BYTE* bytes, std::int32_t size) {
  if (size < 0) return kMassFull;
  // Summed in 64 bits, so that a huge size cannot wrap round and pass the room test. With 100
  // bytes held, a record of 20 needs the overhead plus 124.
  const std::int64_t need =
      static_cast<std::int64_t>(kMassPageOverhead) + m_data.GetSize() + 4 + static_cast<std::int64_t>(size);
  if (need > m_room) return kMassFull;
  const std::int32_t at = m_data.GetSize();
  m_data.SetSize(at + 4 + size);
  StoreInt32(m_data.GetData() + at, size);
  if (size > 0) std::memcpy(m_data.GetData() + at + 4, bytes, static_cast<size_t>(size));
  // Stored times are unsigned seconds kept in an int32; a plain signed comparison would put times
  // from 2038 on before 1970.
  if (StoredTimeBefore(t, m_earliest)) m_earliest = t;
  if (StoredTimeBefore(m_latest, t)) m_latest = t;
  return kMassOk;
}

std::int32_t CMassPage::Write() {
  if (!m_owner) return kMassNoFile;
  // Header, records and trailer go to the file in one write, so that a page
  // is either wholly in place or shows a broken trailer to the next scan.
  // A page of the usual size is put together on the stack: this runs for
  // every record written.
  const std::int32_t n = m_data.GetSize();
  const size_t total = static_cast<size_t>(n) + kMassPageOverhead;
  BYTE local[kMassPageSize];
  std::vector<BYTE> large;
  BYTE* image = local;
  if (total > sizeof(local)) {
    large.resize(total);
    image = large.data();
  }
  StoreInt32(image, n);
  StoreInt32(image + 4, n);
  StoreInt32(image + 8, m_earliest);
  StoreInt32(image + 12, m_latest);
  if (n > 0) std::memcpy(image + kMassPageHeaderSize, m_data.GetData(), static_cast<size_t>(n));
  std::memset(image + kMassPageHeaderSize + n, kMassPageTrailerByte, kMassPageTrailerSize);
  const std::int32_t r = m_owner->WriteAt(m_offset, image, static_cast<std::int32_t>(total), m_offset + m_room);
  // After a failed write the file's content is unknown: -1 keeps IsStored false and WriteHeader
  // idle until a Write succeeds.
  m_fileBytes = r == kMassOk ? n : -1;
  m_headerBytes = m_fileBytes;
  return r;
}

std::int32_t CMassPage::WriteHeader() {
  if (!m_owner) return kMassNoFile;
  if (m_fileBytes < 0 || m_headerBytes == m_fileBytes) return kMassOk;
  BYTE header[kMassPageHeaderSize];
  // The length comes from m_fileBytes, not from m_data, which may be unloaded or hold records not
  // yet written. After SetStored(300, 200) the header is rewritten to state 300.
  StoreInt32(header, m_fileBytes);
  StoreInt32(header + 4, m_fileBytes);
  StoreInt32(header + 8, m_earliest);
  StoreInt32(header + 12, m_latest);
  const std::int32_t pageEnd = m_offset + kMassPageOverhead + m_fileBytes;
  if (m_owner->WriteSpan(m_offset, header, kMassPageHeaderSize, pageEnd, m_offset + m_room) != kMassOk) {
    return kMassWriteFailed;
  }
  m_headerBytes = m_fileBytes;
  return kMassOk;
}

void CMassPage::SetStored(std::int32_t fileBytes, std::int32_t headerBytes) {
  m_fileBytes = fileBytes;
  m_headerBytes = headerBytes;
}

void CMassPage::SetSpan(std::int32_t earliest, std::int32_t latest) {
  m_earliest = earliest;
  m_latest = latest;
}

void CMassPage::SetLoadedData(const BYTE* records, std::int32_t size) {
  m_data.SetSize(size);
  if (size > 0) std::memcpy(m_data.GetData(), records, static_cast<size_t>(size));
  m_loaded = true;
}

void CMassPage::Truncate(std::int32_t size, std::int32_t earliest, std::int32_t latest) {
  if (size >= 0 && size < m_data.GetSize()) m_data.SetSize(size);
  // A cut below what the file holds leaves its stored copy longer than the page, so it no longer
  // counts as known: 300 stored and a cut to 200 gives -1, while 200 stored stays 200.
  if (m_fileBytes > m_data.GetSize()) m_fileBytes = -1;
  m_earliest = earliest;
  m_latest = latest;
}

std::int32_t CMassPage::Load() {
  if (!m_owner) return kMassNoFile;
  if (m_owner->ReadPageData(m_offset, m_data) != kMassOk) {
    // Bytes left by a failed read must not pass for records.
    m_data.RemoveAll();
    m_loaded = false;
    return kMassReadFailed;
  }
  m_loaded = true;
  return kMassOk;
}

// The span stays, so CollectAfter can still rule the page out by m_latest without reading it.
void CMassPage::Unload() {
  m_data.RemoveAll();
  m_loaded = false;
}

template <typename Fn>
void CMassPage::ForEachRecord(Fn fn) const {
  const BYTE* data = m_data.GetData();
  const std::int32_t size = m_data.GetSize();
  std::int32_t pos = 0;
  while (size - pos >= 4) {
    // With 30 bytes holding records of 10 and 8, pos goes 0, 14, 26; the last four bytes could
    // then only be the length word of an empty record.
    const std::int32_t length = MassLoadInt32(data + pos);
    // A length that runs past the page's bytes ends the walk.
    if (length < 0 || length > size - pos - 4) return;
    if (!fn(data + pos + 4, length)) return;
    pos += 4 + length;
  }
}

void CMassPage::CollectAfter(const COleDateTime& start, std::int32_t& count, CByteArray& out) {
  if (count >= kMassCursorBlockRecords) return;
  if (MassTimeToDate(m_latest) <= start) return;
  // A failed load leaves m_data empty, so the walk below adds nothing. The caller's count carries
  // over between calls, which makes the limit hold across pages.
  if (!m_loaded) Load();
  ForEachRecord([&](const BYTE* record, std::int32_t length) {
    if (count >= kMassCursorBlockRecords) return false;
    // A record begins with its own time; one shorter than four bytes has none and is skipped.
    if (length >= 4 && MassTimeToDate(MassLoadInt32(record)) > start) {
      out.Append(record, length);
      ++count;
    }
    return count < kMassCursorBlockRecords;
  });
}
