/*
 * Supplies the behaviour that item kinds share: refusing operations and storing or loading the
 * directory header. An operation that a kind does not override ends here with kStorageWrongKind
 * and touches neither its arguments nor the item. SerializeHeader runs both ways on one stream,
 * and its loading half checks each count against the bytes left before sizing anything by it.
 */
#include "storage/StorageItem.h"

#include <string>

#include "common/ByteStream.h"

namespace {

// Smallest stored form of one extent: two int32.
constexpr std::int32_t kExtentBytes = 8;

// A stream without data counts as size 0, so callers then refuse any positive count.
std::int32_t Remaining(const CByteStream& stream) {
  const CByteArray* data = stream.GetDataOrNull();
  const std::int32_t size = data ? data->GetSize() : 0;
  return size - stream.GetPosition();
}

// A name as the byte stream stores it, with its count checked against what
// remains, so that a damaged count is refused instead of read around.
bool LoadName(CByteStream& stream, CString& name) {
  std::int32_t count = 0;
  if (!stream.ReadInt32(count)) return false;
  if (count < 0 || count > Remaining(stream)) return false;
  std::string bytes(static_cast<size_t>(count), '\0');
  if (count > 0 && !stream.Read(&bytes[0], count)) return false;
  // The name ends at its first zero byte, yet all counted bytes are consumed, so the stream stands
  // at the next field.
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  name = CString(std::move(bytes));
  return true;
}

}  // namespace

CStorageItem::CStorageItem(int kind, CStorageDiskBase* disk) : m_nKind(kind), m_pDisk(disk) {}

CStorageItem::~CStorageItem() = default;

int CStorageItem::Attach(const CString&, const SectorExtentList&) { return kStorageWrongKind; }

int CStorageItem::Create(const CString&, const SectorExtentList&, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t) {
  return kStorageWrongKind;
}

int CStorageItem::Read(CByteArray&) { return kStorageWrongKind; }
int CStorageItem::Write(const CByteArray&) { return kStorageWrongKind; }
int CStorageItem::SetDefinition(const CByteArray&) { return kStorageWrongKind; }
int CStorageItem::GetDefinition(CByteArray&) { return kStorageWrongKind; }
int CStorageItem::ModifyRecord(std::int32_t, const CByteArray&) { return kStorageWrongKind; }
int CStorageItem::ReadRecord(std::int32_t, CByteArray&) { return kStorageWrongKind; }

int CStorageItem::QueryByTime(const CStringArray&, const COleDateTime&, const COleDateTime&, CQueryResult&) {
  return kStorageWrongKind;
}

int CStorageItem::AppendRecord(std::int32_t&, const CByteArray&) { return kStorageWrongKind; }
int CStorageItem::GetPageCount(std::int32_t&) { return kStorageWrongKind; }
int CStorageItem::GetPageData(std::int32_t, CByteArray&) { return kStorageWrongKind; }
int CStorageItem::Flush() { return kStorageWrongKind; }

bool CStorageItem::SerializeHeader(CByteStream& stream) {
  if (stream.IsStoring()) {
    stream.WriteInt32(m_nKind);
    stream.WriteInt32(m_nLength);
    stream.WriteString(m_strName);
    stream.WriteInt32(static_cast<std::int32_t>(m_extents.size()));
    for (const SectorExtent& e : m_extents) {
      stream.WriteInt32(static_cast<std::int32_t>(e.first));
      stream.WriteInt32(static_cast<std::int32_t>(e.last));
    }
    return true;
  }

  std::int32_t kind = -1;
  std::int32_t length = -1;
  if (!stream.ReadInt32(kind) || kind != m_nKind) return false;
  if (!stream.ReadInt32(length) || length < 0) return false;
  CString name;
  if (!LoadName(stream, name)) return false;
  std::int32_t count = -1;
  // Dividing what remains avoids the overflow that count * 8 could cause: with 20 bytes left, 20 /
  // 8 allows 2 extents and a count of 3 is refused before the reserve.
  if (!stream.ReadInt32(count) || count < 0 || count > Remaining(stream) / kExtentBytes) return false;
  SectorExtentList extents;
  extents.reserve(static_cast<size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    SectorExtent e;
    if (!stream.ReadInt32(e.first) || !stream.ReadInt32(e.last)) return false;
    extents.push_back(e);
  }
  // Members change only once every field has loaded, so a failed load leaves length, name and
  // extents as they were, though the stream has moved on.
  m_nLength = length;
  m_strName = name;
  m_extents.swap(extents);
  return true;
}

// Three sectors of 1008 bytes give 3024; CStorageEntry compares lengths with this before reading
// or rewriting in place.
std::uint64_t CStorageItem::GetCapacity() const { return CountSectors(m_extents) * kSectorPayloadBytes; }
