/*
 * Reads length-prefixed text, floats and runs of integers from a byte stream, and turns
 * hexadecimal text into bytes. OpenForReading fills the stream and switches it to reading.
 * BytesLeft then gives the bound that ReadText and SkipInt32 check before they consume anything,
 * so a refused length or count costs no position.
 */
#include "rtdb/EntryReader.h"

#include <cstring>

#include "common/ByteStream.h"
#include "os/CString.h"
#include "os/Collections.h"

namespace rtdb {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void OpenForReading(CByteStream& stream, const CByteArray& bytes) {
  stream.SetMode(1);
  if (!bytes.IsEmpty()) stream.Write(bytes.GetData(), bytes.GetSize());
  stream.Finish();
  stream.SetMode(0);
}

std::int64_t BytesLeft(const CByteStream& stream) {
  const CByteArray* data = stream.GetDataOrNull();
  return (data != nullptr ? data->GetSize() : 0) - stream.GetPosition();
}

bool ReadText(CByteStream& stream, CString& text) {
  // The length is looked at before it is taken, so that a failed read
  // leaves the position where it was.
  if (BytesLeft(stream) < 4) return false;
  std::int32_t length = 0;
  std::memcpy(&length, stream.GetDataOrNull()->GetData() + stream.GetPosition(), 4);
  // The 4 is the length word itself, still counted as unread: with 10 bytes left a length of 6
  // passes and 7 fails.
  if (length < 0 || length > BytesLeft(stream) - 4) return false;
  stream.ReadInt32(length);
  CString read;
  if (length > 0) {
    char* buffer = read.GetBuffer(length);
    stream.Read(buffer, length);
    // The text ends at the first zero byte among the stored ones.
    const void* zero = std::memchr(buffer, 0, static_cast<size_t>(length));
    read.ReleaseBuffer(zero != nullptr ? static_cast<int>(static_cast<const char*>(zero) - buffer) : length);
  }
  text = read;
  return true;
}

bool ReadF32(CByteStream& stream, float& value) {
  std::uint32_t bits = 0;
  if (!stream.ReadInt32(bits)) return false;
  // The word read is the float's bit pattern, so it is copied bit for bit, not converted as a
  // number.
  std::memcpy(&value, &bits, 4);
  return true;
}

bool SkipInt32(CByteStream& stream, int count) {
  // Widened to 64 bits because count * 4 would overflow an int from 536870912 on.
  if (count < 0 || static_cast<std::int64_t>(count) * 4 > BytesLeft(stream)) return false;
  for (int i = 0; i < count; ++i) {
    std::int32_t ignored = 0;
    if (!stream.ReadInt32(ignored)) return false;
  }
  return true;
}

void HexTextToBytes(const CString& text, CByteArray& out) {
  const int count = text.GetLength() / 2;
  out.SetSize(count);
  for (int i = 0; i < count; ++i) {
    char pair[3] = {text.GetAt(2 * i), text.GetAt(2 * i + 1), '\0'};
    const char* p = pair;
    while (*p != '\0' && IsBlank(*p)) ++p;
    int value = 0;
    // Stops at the first character that is no digit: "1F" gives 31, " 7" and "7G" give 7, "G1"
    // gives 0.
    for (; *p != '\0' && HexDigit(*p) >= 0; ++p) value = value * 16 + HexDigit(*p);
    out[i] = static_cast<BYTE>(value & 0xFF);
  }
}

}  // namespace rtdb
