#include "script/CodeBlock.h"

#include "common/ByteStream.h"

bool CCodeBlock::Store(CByteStream& stream) const {
  const std::int32_t n = m_code.GetSize();
  bool ok;
  if (n < 0xFFFF) {
    ok = stream.WriteWord(static_cast<std::uint16_t>(n));
  } else {
    ok = stream.WriteWord(0xFFFF) && stream.WriteInt32(n);
  }
  return ok && (n == 0 || stream.WriteBytes(m_code));
}

bool CCodeBlock::Load(CByteStream& stream) {
  std::uint16_t shortCount = 0;
  if (!stream.ReadWord(shortCount)) return false;
  std::uint32_t count = shortCount;
  if (shortCount == 0xFFFF && !stream.ReadInt32(count)) return false;
  // A count that does not fit a byte array, or more bytes than the stream
  // still holds, is a damaged entry: nothing is read.
  if (count > 0x7FFFFFFFu || (!stream.IsStoring() && !stream.Reserve(static_cast<std::int32_t>(count)))) {
    return false;
  }
  CByteArray bytes(static_cast<int>(count));
  if (count > 0 && !stream.ReadBytes(bytes)) return false;
  m_code.vec().swap(bytes.vec());
  return true;
}
