#include "devices/ProtocolStreamHead.h"

#include "common/ByteStream.h"

bool ReadProtocolStreamHead(CByteStream& stream, CString& localName, CString& description, std::int32_t& period) {
  return stream.ReadStringChecked(localName) && stream.ReadStringChecked(description) && stream.ReadInt32(period);
}

void WriteProtocolStreamHead(CByteStream& stream, const CString& localName, const CString& description,
                             std::int32_t period) {
  stream.WriteString(localName);
  stream.WriteString(description);
  stream.WriteInt32(period);
}
