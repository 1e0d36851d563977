/*
 * Packs and unpacks typed values one after another at a single moving position. A write first
 * makes room, then turns numbers into bytes by shifting, so the host's byte order plays no part. A
 * read checks the bounds before it copies anything out.
 */
#include "devices/ValuePackBuffer.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// The lowest byte goes first: 0x1234 with count 4 gives 34 12 00 00.
void ToLittleEndian(std::uint64_t value, BYTE* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<BYTE>((value >> (8 * i)) & 0xFF);
}

std::uint64_t FromLittleEndian(const BYTE* in, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return value;
}

std::int32_t* IntSlot(DevMsgRecord& cell, std::int32_t code) {
  switch (code) {
    case 1: return &cell.nValue1;
    case 2: return &cell.nValue2;
    case 3: return &cell.nValue3;
    default: return nullptr;
  }
}

}  // namespace

void CValuePackBuffer::Reset() {
  m_nPosition = 0;
  m_data.RemoveAll();
}

// Grows by whole steps until the value fits: at position 2046 of 2048 bytes, a 4-byte write makes
// the size 4096. The sum is 64-bit, so the limit check sees the true size and not a wrapped one.
void CValuePackBuffer::EnsureRoom(std::int64_t needed) {
  std::int64_t size = m_data.GetSize();
  while (m_nPosition + needed > size) size += kGrowStep;
  if (size > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
  if (size != m_data.GetSize()) m_data.SetSize(static_cast<int>(size));
}

// Does no bounds check of its own; EnsureRoom must have covered these bytes before.
void CValuePackBuffer::PutBytes(const void* bytes, int count) {
  if (count <= 0) return;
  std::memcpy(m_data.GetData() + m_nPosition, bytes, static_cast<size_t>(count));
  m_nPosition += count;
}

bool CValuePackBuffer::TakeBytes(void* out, std::int64_t count) {
  if (m_nPosition < 0 || count < 0 || m_nPosition + count > m_data.GetSize()) return false;
  if (count > 0) std::memcpy(out, m_data.GetData() + m_nPosition, static_cast<size_t>(count));
  m_nPosition += static_cast<std::int32_t>(count);
  return true;
}

std::int32_t CValuePackBuffer::WriteValue(const DevMsgRecord& cell, std::int32_t code) {
  if (IsReading()) return -1;
  BYTE word[8];
  if (code >= 1 && code <= 3) {
    const std::int32_t v = code == 1 ? cell.nValue1 : code == 2 ? cell.nValue2 : cell.nValue3;
    EnsureRoom(4);
    ToLittleEndian(static_cast<std::uint32_t>(v), word, 4);
    PutBytes(word, 4);
  } else if (code == 4) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &cell.dValue, 8);
    EnsureRoom(8);
    ToLittleEndian(bits, word, 8);
    PutBytes(word, 8);
  } else if (code == 5) {
    const int n = cell.strValue.GetLength();
    // Length word and text are reserved together, so a refused allocation leaves no length without
    // its text.
    EnsureRoom(4 + static_cast<std::int64_t>(n));
    ToLittleEndian(static_cast<std::uint32_t>(n), word, 4);
    PutBytes(word, 4);
    PutBytes(cell.strValue.c_str(), n);
  }
  return 0;
}

std::int32_t CValuePackBuffer::ReadValue(DevMsgRecord& cell, std::int32_t code) {
  if (!IsReading()) return -1;
  BYTE word[8];
  if (std::int32_t* slot = IntSlot(cell, code)) {
    if (!TakeBytes(word, 4)) return -1;
    *slot = static_cast<std::int32_t>(static_cast<std::uint32_t>(FromLittleEndian(word, 4)));
    return 0;
  }
  if (code == 4) {
    if (!TakeBytes(word, 8)) return -1;
    const std::uint64_t bits = FromLittleEndian(word, 8);
    std::memcpy(&cell.dValue, &bits, 8);
    return 0;
  }
  if (code == 5) {
    if (!TakeBytes(word, 4)) return -1;
    const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(FromLittleEndian(word, 4)));
    // A length word of FF FF FF FF reads as -1 and is refused. The position already stands past
    // the length word then, so a failed text read cannot simply be repeated.
    if (n < 0 || static_cast<std::int64_t>(m_nPosition) + n > m_data.GetSize()) return -1;
    cell.strValue = CString(reinterpret_cast<const char*>(m_data.GetData()) + m_nPosition, n);
    m_nPosition += n;
    return 0;
  }
  return code == 6 ? -1 : 0;
}

std::int32_t CValuePackBuffer::GetLength() {
  // While writing, the array's size includes unused capacity, so the position is the true length.
  m_nLength = IsReading() ? m_data.GetSize() : m_nPosition;
  return m_nLength;
}

int CValuePackBuffer::DupStringBytes(const CString& text, std::unique_ptr<BYTE[]>& block) {
  const int n = text.GetLength();
  block.reset();
  if (n <= 0) return 0;
  block = std::make_unique<BYTE[]>(static_cast<size_t>(n));
  std::memcpy(block.get(), text.c_str(), static_cast<size_t>(n));
  return n;
}
