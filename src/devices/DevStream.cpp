/*
 * Stores arrays as an int32 count followed by the elements, with floats kept as 32-bit patterns.
 * Each array reader checks the count, fills a local vector and moves it to the caller after the
 * last element was read. Nothing here rewinds the stream after a failure, so a caller can't simply
 * read on.
 */
#include "devices/DevStream.h"

#include <cstring>
#include <utility>

#include "common/ByteStream.h"
#include "os/CString.h"

bool ReadStreamInts(CByteStream& stream, std::vector<std::int32_t>& values) {
  std::int32_t count = 0;
  // The check comes before the vector is sized, so a damaged count can't ask for a huge
  // allocation: with 10 bytes left, a count of 3 needs 12 and fails.
  if (!stream.ReadInt32(count) || !stream.CountFits(count, 4)) return false;
  std::vector<std::int32_t> read(static_cast<size_t>(count));
  for (auto& v : read) {
    if (!stream.ReadInt32(v)) return false;
  }
  values = std::move(read);
  return true;
}

bool ReadStreamFloat(CByteStream& stream, float& value) {
  std::uint32_t bits = 0;
  if (!stream.ReadInt32(bits)) return false;
  // Copying the bytes keeps the exact bit pattern; a cast would convert the integer's value
  // instead.
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

bool ReadStreamFloats(CByteStream& stream, std::vector<float>& values) {
  std::int32_t count = 0;
  if (!stream.ReadInt32(count) || !stream.CountFits(count, 4)) return false;
  std::vector<float> read(static_cast<size_t>(count));
  for (auto& v : read) {
    if (!ReadStreamFloat(stream, v)) return false;
  }
  values = std::move(read);
  return true;
}

void WriteStreamInts(CByteStream& stream, const std::vector<std::int32_t>& values) {
  stream.WriteInt32(static_cast<std::int32_t>(values.size()));
  for (std::int32_t v : values) stream.WriteInt32(v);
}

void WriteStreamFloat(CByteStream& stream, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  stream.WriteInt32(static_cast<std::int32_t>(bits));
}

void WriteStreamFloats(CByteStream& stream, const std::vector<float>& values) {
  stream.WriteInt32(static_cast<std::int32_t>(values.size()));
  for (float v : values) WriteStreamFloat(stream, v);
}

bool ReadStreamTexts(CByteStream& stream, std::vector<CString>& texts) {
  std::int32_t count = 0;
  if (!stream.ReadInt32(count) || !stream.CountFits(count, 4)) return false;
  std::vector<CString> read(static_cast<size_t>(count));
  for (auto& text : read) {
    if (!stream.ReadStringChecked(text)) return false;
  }
  texts = std::move(read);
  return true;
}

void WriteStreamTexts(CByteStream& stream, const std::vector<CString>& texts) {
  stream.WriteInt32(static_cast<std::int32_t>(texts.size()));
  for (const CString& text : texts) stream.WriteString(text);
}
