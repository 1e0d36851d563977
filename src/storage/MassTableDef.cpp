/*
 * Builds a table definition member by member and moves it to or from a byte stream through one
 * routine, whose direction the stream sets. Names, types and reserved values belong together by
 * index.
 */
#include "storage/MassTableDef.h"

#include "common/ByteStream.h"

void CTableDefRec::AddMember(const CString& memberName, std::int32_t type, std::int32_t reservedValue) {
  memberNames.Add(memberName);
  memberTypes.push_back(type);
  reserved.push_back(reservedValue);
}

bool CTableDefRec::Serialize(CByteStream& stream) {
  if (stream.IsStoring()) {
    stream.WriteString(name);
    const int n = GetMemberCount();
    stream.WriteInt32(n);
    for (int i = 0; i < n; ++i) {
      stream.WriteString(memberNames[i]);
      // The lists are public and can be shorter than the names; a gap is written as type 0 or
      // reserved -1, so the layout per member stays whole.
      stream.WriteInt32(i < static_cast<int>(memberTypes.size()) ? memberTypes[static_cast<size_t>(i)] : 0);
      stream.WriteInt32(i < static_cast<int>(reserved.size()) ? reserved[static_cast<size_t>(i)] : -1);
    }
    return true;
  }

  CTableDefRec read;
  stream.ReadString(read.name);
  std::int32_t n = 0;
  bool ok = stream.ReadInt32(n);
  // Each member takes at least 12 bytes (an empty name, type, reserved).
  const CByteArray* bytes = stream.GetDataOrNull();
  const std::int32_t remaining = bytes ? bytes->GetSize() - stream.GetPosition() : 0;
  // With 30 bytes left at most 2 members pass; without a buffer only a count of 0 does.
  ok = ok && n >= 0 && n <= remaining / 12;
  for (std::int32_t i = 0; ok && i < n; ++i) {
    CString memberName;
    std::int32_t type = 0;
    std::int32_t reservedValue = 0;
    stream.ReadString(memberName);
    ok = stream.ReadInt32(type) && stream.ReadInt32(reservedValue);
    if (ok) read.AddMember(memberName, type, reservedValue);
  }
  if (!ok) {
    *this = CTableDefRec();
    return false;
  }
  *this = std::move(read);
  return true;
}
