#include "common/ByteStream.h"

#include <cstring>
#include <limits>
#include <new>

#include "os/CString.h"
#include "os/Exceptions.h"
#include "os/LogFont.h"
#include "os/OleDateTime.h"

namespace {

constexpr std::int64_t kMaxSize = std::numeric_limits<std::int32_t>::max();

void PutLE(BYTE* out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

std::uint32_t GetLE(const BYTE* in, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace

CByteStream::CByteStream(std::int32_t mode) : m_mode(mode) {}

CByteStream::~CByteStream() = default;

bool CByteStream::Reserve(std::int32_t n) {
  if (n < 0) return false;
  // Sizes and positions are signed 32-bit values; the sum is formed in 64 bits
  // so that a huge count cannot wrap into a small one.
  const std::int64_t need = static_cast<std::int64_t>(m_position) + n;
  const std::int64_t size = Size();
  if (size >= need) return true;
  if (m_mode == 0) return false;
  if (need > kMaxSize) return false;
  std::int64_t newSize = size + kGrowBy;
  if (newSize < need || newSize > kMaxSize) newSize = need;
  try {
    m_buffer.SetSize(static_cast<int>(newSize));
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  }
  return true;
}

bool CByteStream::Write(const void* data, std::int32_t n) {
  if (!Reserve(n)) return false;
  if (n > 0) {
    std::memcpy(m_buffer.GetData() + m_position, data, static_cast<size_t>(n));
    m_position += n;
  }
  return true;
}

bool CByteStream::Read(void* dest, std::int32_t n) {
  if (!Reserve(n)) return false;
  if (n > 0) {
    std::memcpy(dest, m_buffer.GetData() + m_position, static_cast<size_t>(n));
    m_position += n;
  }
  return true;
}

bool CByteStream::WriteByte(BYTE value) { return Write(&value, 1); }

bool CByteStream::ReadByte(BYTE& value) { return Read(&value, 1); }

bool CByteStream::WriteWord(std::uint16_t value) {
  BYTE bytes[2];
  PutLE(bytes, value, 2);
  return Write(bytes, 2);
}

bool CByteStream::ReadWord(std::uint16_t& value) {
  BYTE bytes[2];
  if (!Read(bytes, 2)) return false;
  value = static_cast<std::uint16_t>(GetLE(bytes, 2));
  return true;
}

bool CByteStream::WriteInt32(std::int32_t value) {
  BYTE bytes[4];
  PutLE(bytes, static_cast<std::uint32_t>(value), 4);
  return Write(bytes, 4);
}

bool CByteStream::ReadInt32(std::uint32_t& value) {
  BYTE bytes[4];
  if (!Read(bytes, 4)) return false;
  value = GetLE(bytes, 4);
  return true;
}

bool CByteStream::ReadInt32(std::int32_t& value) {
  std::uint32_t raw = 0;
  if (!ReadInt32(raw)) return false;
  value = static_cast<std::int32_t>(raw);
  return true;
}

bool CByteStream::WriteString(const CString& text) {
  // The count is the length up to the first zero byte, as a C text has it.
  const std::int32_t n = static_cast<std::int32_t>(std::strlen(text.c_str()));
  WriteInt32(n);
  return Write(text.c_str(), n);
}

void CByteStream::ReadString(CString& text) {
  // A corrupt count: nothing outside the buffer is touched and the buffer
  // is not grown to it; the position stays just after the count.
  if (!ReadStringChecked(text)) text.Empty();
}

bool CByteStream::ReadStringChecked(CString& text) {
  std::int32_t n = 0;
  if (!ReadInt32(n) || n < 0 || n > Remaining()) return false;
  // The text is taken straight from the buffer, bounded by n, whether or not
  // more bytes follow; it ends at the first zero byte among the n bytes.
  const char* start = reinterpret_cast<const char*>(m_buffer.GetData()) + m_position;
  const void* zero = n > 0 ? std::memchr(start, 0, static_cast<size_t>(n)) : nullptr;
  const int length = zero ? static_cast<int>(static_cast<const char*>(zero) - start) : n;
  text = n > 0 ? CString(start, length) : CString();
  m_position += n;
  return true;
}

bool CByteStream::CountFits(std::int64_t count, std::int32_t itemBytes) {
  if (count < 0 || itemBytes < 0) return false;
  const std::int64_t need = count * itemBytes;
  return need <= 0x7FFFFFFF && Reserve(static_cast<std::int32_t>(need));
}

void CByteStream::WriteTime(const COleDateTime& time) {
  WriteInt32(time.GetYear());
  WriteInt32(time.GetMonth());
  WriteInt32(time.GetDay());
  WriteInt32(time.GetHour());
  WriteInt32(time.GetMinute());
  WriteInt32(time.GetSecond());
}

void CByteStream::ReadTime(COleDateTime& time) {
  std::int32_t fields[6] = {0, 0, 0, 0, 0, 0};
  bool complete = true;
  for (std::int32_t& field : fields) complete = ReadInt32(field) && complete;
  time.SetDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
  if (!complete) time.SetStatus(COleDateTime::invalid);
}

bool CByteStream::WriteLogFont(const LOGFONT& font) { return Write(&font, sizeof(LOGFONT)); }

bool CByteStream::ReadLogFont(LOGFONT& font) { return Read(&font, sizeof(LOGFONT)); }

bool CByteStream::WriteBytes(const CByteArray& bytes) {
  return Write(bytes.GetData(), bytes.GetSize());
}

bool CByteStream::ReadBytes(CByteArray& bytes) {
  return Read(bytes.GetData(), bytes.GetSize());
}

CByteStream& CByteStream::Finish() {
  if (m_position != 0) m_buffer.SetSize(m_position);
  m_position = 0;
  return *this;
}
