#include "devices/DevStream.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "common/ByteStream.h"
#include "os/CString.h"

bool StreamCountFits(CByteStream& stream, std::int32_t count, std::int32_t minBytes) {
  if (count < 0 || count > std::numeric_limits<std::int32_t>::max() / minBytes) return false;
  return stream.Reserve(count * minBytes);
}

bool ReadStreamText(CByteStream& stream, CString& text) {
  std::int32_t length = 0;
  if (!stream.ReadInt32(length) || !StreamCountFits(stream, length, 1)) return false;
  std::string bytes(static_cast<size_t>(length), '\0');
  if (length > 0 && !stream.Read(&bytes[0], length)) return false;
  const size_t end = bytes.find('\0');
  if (end != std::string::npos) bytes.resize(end);
  text = CString(std::move(bytes));
  return true;
}

bool ReadStreamInts(CByteStream& stream, std::vector<std::int32_t>& values) {
  std::int32_t count = 0;
  if (!stream.ReadInt32(count) || !StreamCountFits(stream, count, 4)) return false;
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
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

bool ReadStreamFloats(CByteStream& stream, std::vector<float>& values) {
  std::int32_t count = 0;
  if (!stream.ReadInt32(count) || !StreamCountFits(stream, count, 4)) return false;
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
