/*
 * Keeps alarm records in a page's buffer, together with their number and time range, and moves the
 * buffer to and from its disk sectors. The buffer comes from Load, InitEmpty or Replace; AddRecord
 * then appends records upward while the directory grows downward, and MarkChanged flags the
 * touched sectors so that Write stores only those. TakeUncountedRecords extends the count of a
 * loaded page whose buffer holds more records. Serialize handles the header record alone, and
 * reading one drops the buffer, so the page must be loaded again before records can be added.
 */
#include "storage/AlarmPage.h"

#include <algorithm>
#include <cstring>

#include "common/ByteStream.h"
#include "storage/StorageDiskBase.h"
#include "storage/StoredTime.h"

namespace {

// Low byte first: bytes 0x34, 0x12 give 0x1234. The result lies in 0 to 65535, and the caller must
// have checked the offset.
std::int32_t ReadWord(const BYTE* bytes, std::int64_t offset) {
  return static_cast<std::int32_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void WriteWord(BYTE* bytes, std::int64_t offset, std::int32_t value) {
  bytes[offset] = static_cast<BYTE>(value & 0xFF);
  bytes[offset + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
}

std::int32_t StreamRemaining(const CByteStream& stream) {
  const CByteArray* data = stream.GetDataOrNull();
  return (data ? data->GetSize() : 0) - stream.GetPosition();
}

}  // namespace

CAlarmPage::CAlarmPage(CAlarmTable* table) : m_pTable(table) {}

CAlarmPage::~CAlarmPage() = default;

bool CAlarmPage::Serialize(CByteStream& stream) {
  if (stream.IsStoring()) {
    stream.WriteInt32(m_nFirstNumber);
    stream.WriteInt32(m_nLastNumber);
    stream.WriteTime(m_firstTime);
    stream.WriteTime(m_lastTime);
    stream.WriteInt32(static_cast<std::int32_t>(m_extents.size()));
    for (const SectorExtent& e : m_extents) {
      stream.WriteInt32(static_cast<std::int32_t>(e.first));
      stream.WriteInt32(static_cast<std::int32_t>(e.last));
    }
    return true;
  }

  // Everything is read into locals and the members are set only at the end, so a refused record
  // leaves the page as it was.
  std::int32_t first = 0;
  std::int32_t last = 0;
  if (!stream.ReadInt32(first) || !stream.ReadInt32(last)) return false;
  // Last equal to first - 1 is an empty page, such as 10 and 9. The 64-bit form keeps first - 1
  // from overflowing at the lowest int32.
  if (static_cast<std::int64_t>(last) < static_cast<std::int64_t>(first) - 1) return false;
  if (StreamRemaining(stream) < 2 * 6 * 4) return false;
  COleDateTime firstTime;
  COleDateTime lastTime;
  stream.ReadTime(firstTime);
  stream.ReadTime(lastTime);
  if (firstTime.GetStatus() != COleDateTime::valid || lastTime.GetStatus() != COleDateTime::valid) return false;
  std::int32_t count = 0;
  // An extent takes 8 bytes, so the count is held against what is left before any memory is
  // reserved: 20 remaining bytes allow at most 2 extents.
  if (!stream.ReadInt32(count) || count < 0 || count > StreamRemaining(stream) / 8) return false;
  SectorExtentList extents;
  extents.reserve(static_cast<size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    SectorExtent e;
    if (!stream.ReadInt32(e.first) || !stream.ReadInt32(e.last)) return false;
    extents.push_back(e);
  }
  m_nFirstNumber = first;
  m_nLastNumber = last;
  m_firstTime = firstTime;
  m_lastTime = lastTime;
  m_extents.swap(extents);
  // The old buffer belonged to the former extents and must not be written to the new ones.
  m_bLoaded = false;
  m_buffer.RemoveAll();
  m_changed.clear();
  return true;
}

std::int32_t CAlarmPage::BufferSizeFor(const SectorExtentList& extents) {
  const std::uint64_t bytes = CountSectors(extents) * kSectorPayloadBytes;
  return bytes > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(bytes);
}

bool CAlarmPage::Fits(std::int32_t bufferSize, std::int32_t used, std::int64_t count, std::int32_t length) {
  // The term 2 * count + 2 is the directory including the new record's word. With S = 1008, used
  // 900 and 10 records, 80 bytes give 1002 < 1006 and fit; 84 bytes give 1006 and do not.
  return static_cast<std::int64_t>(used) + length + 2 * count + 2 < static_cast<std::int64_t>(bufferSize) - 2;
}

std::int32_t CAlarmPage::GetUsedEnd(const CByteArray& buffer) {
  const std::int32_t size = buffer.GetSize();
  if (size < 2) return 0;
  return ReadWord(buffer.GetData(), size - 2);
}

bool CAlarmPage::GetRecord(const CByteArray& buffer, std::int64_t k, const BYTE*& data, std::int32_t& length) {
  data = nullptr;
  length = 0;
  const std::int64_t size = buffer.GetSize();
  // For S = 1008 and k = 2 the end word is at 1000 and the start is read from 1002, the end word
  // of record 1.
  const std::int64_t endWord = size - 4 - 2 * k;
  if (k < 0 || endWord < 0) return false;
  const BYTE* bytes = buffer.GetData();
  const std::int64_t start = k == 0 ? 0 : ReadWord(bytes, size - 2 - 2 * k);
  const std::int64_t end = ReadWord(bytes, endWord);
  // The records lie below the directory words; offsets past them are damage.
  if (end < start || end > endWord) return true;
  data = bytes + start;
  length = static_cast<std::int32_t>(end - start);
  return true;
}

std::int64_t CAlarmPage::GetRecordCount() const {
  const std::int64_t n = static_cast<std::int64_t>(m_nLastNumber) - m_nFirstNumber + 1;
  return n > 0 ? n : 0;
}

bool CAlarmPage::HoldsNumber(std::int32_t number) const {
  return static_cast<std::uint32_t>(m_nFirstNumber) <= static_cast<std::uint32_t>(number) &&
         static_cast<std::uint32_t>(number) <= static_cast<std::uint32_t>(m_nLastNumber);
}

void CAlarmPage::WidenTimes(const BYTE* record, std::int32_t length) {
  if (length < 4) return;
  std::int32_t seconds = 0;
  std::memcpy(&seconds, record, 4);
  const COleDateTime t(StoredSeconds(seconds));
  // A first time of 0.0 means no time taken yet, so the first record sets both ends of the range.
  if (m_firstTime.m_dt == 0.0) {
    m_firstTime = t;
    m_lastTime = t;
  } else {
    if (t > m_lastTime) m_lastTime = t;
    if (t < m_firstTime) m_firstTime = t;
  }
}

bool CAlarmPage::TakeUncountedRecords() {
  const std::int32_t size = m_buffer.GetSize();
  if (!m_bLoaded || size < 4 || size > kMaxBufferSize) return false;
  const BYTE* bytes = m_buffer.GetData();
  const std::int32_t used = GetUsedEnd(m_buffer);
  const std::int64_t counted = GetRecordCount();
  // Where the first uncounted record starts: the end of the last counted
  // one (its directory word), or 0.
  std::int64_t start = 0;
  if (counted > 0) {
    const std::int64_t previous = static_cast<std::int64_t>(size) - 2 - 2 * counted;
    if (previous < 0) return false;
    start = ReadWord(bytes, previous);
  }
  // The directory words lie above the used area: a walk that reaches it
  // found no record ending at the used end.
  std::int64_t found = 0;
  // Example: S = 1008, 2 records counted, used end 120, and the word at 1002 holds 50. The words
  // at 1000 and 998 hold 80 and 120, so the walk ends at record 3 and found is 2.
  for (std::int64_t k = counted; used > start; ++k) {
    const std::int64_t word = static_cast<std::int64_t>(size) - 4 - 2 * k;
    if (word < used) break;
    const std::int64_t end = ReadWord(bytes, word);
    // A word that falls back or passes the used end breaks the chain, and then none of the records
    // walked so far is taken.
    if (end < start || end > used) break;
    start = end;
    if (end == used) {
      found = k - counted + 1;
      break;
    }
  }
  // Numbers that would pass the int32 range are not taken in at all.
  if (static_cast<std::int64_t>(m_nFirstNumber) + counted + found - 1 > INT32_MAX) found = 0;
  for (std::int64_t i = counted; i < counted + found; ++i) {
    const BYTE* data = nullptr;
    std::int32_t length = 0;
    if (GetRecord(m_buffer, i, data, length)) WidenTimes(data, length);
  }
  m_nLastNumber = static_cast<std::int32_t>(m_nLastNumber + found);
  // Must follow the raised last number: with the old count it would set the used end back before
  // the records just taken.
  SettleUsedEnd();
  return found > 0;
}

void CAlarmPage::SettleUsedEnd() {
  const std::int32_t size = m_buffer.GetSize();
  const std::int64_t kept = GetRecordCount();
  const std::int64_t lastWord = static_cast<std::int64_t>(size) - 4 - 2 * (kept - 1);
  if (kept > 0 && lastWord < 0) return;
  // Example: 2 records kept, the last ending at 50, and a stored used end of 120: the used end
  // becomes 50, and the next record overwrites what lay behind it.
  const std::int32_t keptEnd = kept == 0 ? 0 : ReadWord(m_buffer.GetData(), lastWord);
  // An end beyond the directory words is damage: it is left as it is.
  if (keptEnd == GetUsedEnd(m_buffer) || (kept > 0 && keptEnd > lastWord)) return;
  WriteWord(m_buffer.GetData(), size - 2, keptEnd);
  MarkChanged(size - 2, 2);
}

bool CAlarmPage::AddRecord(const CByteArray& record, std::int32_t& number) {
  if (!m_bLoaded) return false;
  const std::int32_t size = m_buffer.GetSize();
  const std::int32_t length = record.GetSize();
  const std::int64_t count = GetRecordCount();
  const std::int32_t used = GetUsedEnd(m_buffer);
  // All refusals come before the first change, so a record that is turned away touches neither the
  // times nor the buffer.
  if (size > kMaxBufferSize || m_nLastNumber == INT32_MAX || !Fits(size, used, count, length)) return false;

  WidenTimes(record.GetData(), length);

  BYTE* bytes = m_buffer.GetData();
  if (length > 0) std::memcpy(bytes + used, record.GetData(), static_cast<size_t>(length));
  const std::int32_t end = used + length;
  WriteWord(bytes, size - 2, end);
  ++m_nLastNumber;
  number = m_nLastNumber;
  // The last number is already raised, so last - first is the new record's k: first 100 and last
  // 102 give k = 2, the word at 1000 when S = 1008.
  const std::int64_t directoryWord = size - 4 - 2 * (static_cast<std::int64_t>(m_nLastNumber) - m_nFirstNumber);
  WriteWord(bytes, directoryWord, end);
  // The record, the used end and the directory word may lie in different sectors, so each is
  // marked by itself.
  MarkChanged(used, length);
  MarkChanged(size - 2, 2);
  MarkChanged(directoryWord, 2);
  return true;
}

bool CAlarmPage::Load(CStorageDiskBase& disk, std::vector<int>* cutSectors) {
  const std::int32_t size = BufferSizeFor(m_extents);
  m_buffer.SetSize(size);
  std::vector<int> cut;
  // The slower read by single sectors is tried only when the read of all extents comes back short.
  const bool read = size > 0 && size <= kMaxBufferSize &&
                    (disk.ReadExtents(m_extents, m_buffer) == size || ReadSectorBySector(disk, cut));
  if (!read) {
    m_buffer.RemoveAll();
    m_changed.clear();
    m_bLoaded = false;
    return false;
  }
  // The buffer now equals the disk, so no sector starts out as changed.
  m_changed.assign(static_cast<size_t>(size / kSectorPayloadBytes), 0);
  // A cut sector is written whole again by the page's next write.
  for (int index : cut) m_changed[static_cast<size_t>(index)] = 1;
  if (cutSectors) cutSectors->insert(cutSectors->end(), cut.begin(), cut.end());
  m_bLoaded = true;
  return true;
}

bool CAlarmPage::ReadSectorBySector(CStorageDiskBase& disk, std::vector<int>& cutSectors) {
  // Sized again here, so the offsets below do not depend on what the failed read left in the
  // buffer.
  m_buffer.SetSize(BufferSizeFor(m_extents));
  CByteArray payload;
  int index = 0;
  for (const SectorExtent& e : m_extents) {
    std::uint32_t sector = SectorExtent::kNoSector;
    while (e.NextSector(sector)) {
      BYTE* at = m_buffer.GetData() + static_cast<size_t>(index) * kSectorPayloadBytes;
      payload.SetSize(static_cast<int>(kSectorPayloadBytes));
      // A full record is copied; otherwise the cut sector is read straight into its place. If
      // neither works, the whole load fails.
      if (disk.ReadSectorRecord(sector, payload) == static_cast<int>(kSectorPayloadBytes)) {
        std::memcpy(at, payload.GetData(), kSectorPayloadBytes);
      } else if (disk.ReadCutFullSector(sector, at)) {
        cutSectors.push_back(index);
      } else {
        return false;
      }
      ++index;
    }
  }
  return true;
}

// Walks the extents, taking each one's count off the index: with 3 sectors from 10 and 2 from 20,
// index 4 becomes 1 and gives sector 21. A negative index or one past the end gives kNoSector.
std::uint32_t CAlarmPage::SectorAt(int index) const {
  for (const SectorExtent& e : m_extents) {
    const std::uint32_t count = e.GetCount();
    if (index >= 0 && static_cast<std::uint32_t>(index) < count) return e.first + static_cast<std::uint32_t>(index);
    index -= static_cast<int>(count);
  }
  return SectorExtent::kNoSector;
}

bool CAlarmPage::Write(CStorageDiskBase& disk) {
  const std::int32_t size = BufferSizeFor(m_extents);
  // A page that is not loaded stops here too, since its buffer is empty.
  if (size <= 0 || m_buffer.GetSize() != size || m_changed.size() != static_cast<size_t>(size / kSectorPayloadBytes)) {
    return false;
  }
  if (std::find(m_changed.begin(), m_changed.end(), 1) == m_changed.end()) return true;
  // A failed write keeps the flags: the next write of the page tries again.
  if (!disk.WriteChangedSectors(m_extents, m_buffer, m_changed)) return false;
  std::fill(m_changed.begin(), m_changed.end(), 0);
  return true;
}

void CAlarmPage::MarkChanged(std::int64_t offset, std::int64_t length) {
  if (length <= 0 || offset < 0) return;
  const auto first = static_cast<size_t>(offset / kSectorPayloadBytes);
  // The last byte touched is offset + length - 1: with 1008-byte sectors, 20 bytes from 1000 reach
  // 1019 and mark sectors 0 and 1.
  const auto last = static_cast<size_t>((offset + length - 1) / kSectorPayloadBytes);
  for (size_t i = first; i <= last && i < m_changed.size(); ++i) m_changed[i] = 1;
}

// Extents, numbers and times stay as they are, so the caller must keep them in step with the new
// bytes.
void CAlarmPage::Replace(const CByteArray& bytes) {
  m_buffer = bytes;
  m_changed.assign(static_cast<size_t>(static_cast<std::uint32_t>(bytes.GetSize()) / kSectorPayloadBytes), 1);
  m_bLoaded = true;
}

void CAlarmPage::InitEmpty(const SectorExtentList& extents, std::int32_t firstNumber) {
  m_extents = extents;
  m_nFirstNumber = firstNumber;
  // One below the first number makes the record count 0, and the first AddRecord then hands out
  // firstNumber itself.
  m_nLastNumber = firstNumber - 1;
  m_firstTime = COleDateTime(0.0);
  m_lastTime = COleDateTime(0.0);
  // Emptied before it is sized, so that no bytes of an earlier use stay in the new page.
  m_buffer.RemoveAll();
  const std::int32_t size = BufferSizeFor(m_extents);
  m_buffer.SetSize(size);
  m_changed.assign(static_cast<size_t>(size / kSectorPayloadBytes), 1);
  m_bLoaded = true;
}
