/*
 * Adapts the archive to the calls of the project stream's reader, so one field template can serve
 * both. Each read goes straight to the archive and advances it, so calls must follow the stored
 * order. Errors leave as exceptions, and the true answers only satisfy the shared templates.
 */
#include "graphics/ArchiveFields.h"

#include <cstring>

// Negative values pass through as their unsigned bit patterns: -1 is written as 0xFFFFFFFF and
// read back as -1.
void WriteInt32Array(CArchive& ar, const std::vector<std::int32_t>& values) {
  ar.WriteDWordArray(std::vector<std::uint32_t>(values.begin(), values.end()));
}

void ReadInt32Array(CArchive& ar, std::vector<std::int32_t>& values) {
  std::vector<std::uint32_t> words;
  ar.ReadDWordArray(words);
  values.assign(words.begin(), words.end());
}

bool CArchiveFields::Int32(std::int32_t& value) {
  value = m_ar.ReadInt32();
  return true;
}

bool CArchiveFields::UInt32(std::uint32_t& value) {
  value = m_ar.ReadUInt32();
  return true;
}

bool CArchiveFields::Word(std::uint16_t& value) {
  value = m_ar.ReadWord();
  return true;
}

bool CArchiveFields::Byte(BYTE& value) {
  value = m_ar.ReadByte();
  return true;
}

bool CArchiveFields::Float(float& value) {
  value = m_ar.ReadFloat();
  return true;
}

bool CArchiveFields::Raw(void* dest, std::int32_t n) {
  // A negative size would turn into a huge one in the cast to size_t, so it is refused first.
  if (n < 0) ThrowArchiveEndOfFile();
  m_ar.Read(dest, static_cast<size_t>(n));
  return true;
}

bool CArchiveFields::Text(CString& text) {
  text = m_ar.ReadString();
  return true;
}

// The font is read as the raw bytes of the structure, so its layout is part of the stored form.
bool CArchiveFields::LogFont(LOGFONT& font) { return Raw(&font, static_cast<std::int32_t>(sizeof(LOGFONT))); }

bool CArchiveFields::ByteBlock(CByteArray& bytes) {
  m_ar.ReadByteArray(bytes);
  return true;
}

bool CArchiveFields::Int32Array(std::vector<std::int32_t>& out) {
  ReadInt32Array(m_ar, out);
  return true;
}

bool CArchiveFields::UInt32Array(std::vector<std::uint32_t>& out) {
  m_ar.ReadDWordArray(out);
  return true;
}

bool CArchiveFields::FloatArray(std::vector<float>& out) {
  std::vector<std::uint32_t> words;
  m_ar.ReadDWordArray(words);
  // The storage must exist before the bits are copied in.
  out.resize(words.size());
  // The elements are the floats' bit patterns.
  if (!words.empty()) std::memcpy(out.data(), words.data(), words.size() * sizeof(float));
  return true;
}

bool CArchiveFields::TextArray(std::vector<CString>& out) {
  CStringArray texts;
  m_ar.ReadStringArray(texts);
  // Takes over the strings without copying them; the previous contents of out go away with the
  // local array.
  out.swap(texts.vec());
  return true;
}

bool CArchiveFields::Fits(std::int64_t count, std::int32_t itemBytes, const char*) {
  // The signs are tested before the casts, and the product is taken in 64 bits. Three items of 4
  // bytes need 12 bytes, so 11 left is refused and 12 passes.
  if (count < 0 || itemBytes < 0 ||
      static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(itemBytes) > m_ar.GetBytesLeft())
    ThrowArchiveEndOfFile();
  return true;
}
