#include "script/StgyStream.h"

#include "common/ByteStream.h"
#include "os/CString.h"
#include "os/Collections.h"

namespace stgy {
namespace {

// Reads the bytes that remain, so that every later read fails (and yields 0).
// In writing mode reads never fail, so there is nothing to consume.
void ConsumeRest(CByteStream& stream) {
  if (stream.IsStoring()) return;
  BYTE scratch[256];
  for (std::int32_t n = 256; n > 0; n /= 2) {
    while (stream.Read(scratch, n)) {
    }
  }
}

// The length of a text or block that follows: -1 when the bytes are not all
// there (the rest is then consumed).
std::int32_t ReadLength(CByteStream& stream) {
  const std::int32_t length = ReadInt(stream);
  if (length <= 0) return 0;
  if (stream.Reserve(length)) return length;
  ConsumeRest(stream);
  return -1;
}

}  // namespace

std::int32_t ReadInt(CByteStream& stream) {
  std::int32_t value = 0;
  if (stream.ReadInt32(value)) return value;
  // 1 to 3 bytes were left: they are consumed, so that the entry is at its
  // end and a loop over a stored count stops there as on a cut entry.
  ConsumeRest(stream);
  return 0;
}

void ReadText(CByteStream& stream, CString& text) {
  text.Empty();
  const std::int32_t length = ReadLength(stream);
  if (length <= 0) return;
  CByteArray bytes(length);
  if (!stream.ReadBytes(bytes)) return;
  int end = 0;
  while (end < length && bytes[end] != 0) ++end;
  text = CString(reinterpret_cast<const char*>(bytes.GetData()), end);
}

void ReadBlock(CByteStream& stream, CByteArray& block) {
  block.RemoveAll();
  const std::int32_t length = ReadLength(stream);
  if (length <= 0) return;
  block.SetSize(length);
  if (!stream.ReadBytes(block)) block.RemoveAll();
}

bool AtEnd(CByteStream& stream) { return !stream.IsStoring() && !stream.Reserve(1); }

}  // namespace stgy
