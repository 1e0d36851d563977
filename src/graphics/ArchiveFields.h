// CArchiveFields: the archive form read through the same calls as the
// project stream's CGraphReader, so that a class whose two forms read the
// same fields in the same order reads them in one template over either
// reader (the template tests R::kArchive where the forms differ). Numbers,
// points and fonts are the same bytes in both forms; texts are archive
// strings, arrays the archive's element count and elements. A read past the
// end or a bad count is thrown by the archive (CArchiveException), so every
// call that returns answers true.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Archive.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/LogFont.h"

// An array of signed 32-bit words in the archive's form of a word array
// (count, then the words), both ways.
void WriteInt32Array(CArchive& ar, const std::vector<std::int32_t>& values);
void ReadInt32Array(CArchive& ar, std::vector<std::int32_t>& values);

class CArchiveFields {
public:
  static constexpr bool kArchive = true;

  explicit CArchiveFields(CArchive& ar) : m_ar(ar) {}
  CArchiveFields(const CArchiveFields&) = delete;
  CArchiveFields& operator=(const CArchiveFields&) = delete;

  CArchive& Archive() { return m_ar; }
  // The archive forms of the graphic classes only read.
  bool IsStoring() const { return false; }

  bool Int32(std::int32_t& value);
  bool UInt32(std::uint32_t& value);
  bool Word(std::uint16_t& value);
  bool Byte(BYTE& value);
  bool Float(float& value);
  bool Raw(void* dest, std::int32_t n);
  bool Text(CString& text);
  bool LogFont(LOGFONT& font);
  bool ByteBlock(CByteArray& bytes);
  bool Int32Array(std::vector<std::int32_t>& out);
  bool UInt32Array(std::vector<std::uint32_t>& out);
  bool FloatArray(std::vector<float>& out);
  bool TextArray(std::vector<CString>& out);
  // A count already read, of items of itemBytes each: refused (end of file)
  // when the archive has fewer bytes left.
  bool Fits(std::int64_t count, std::int32_t itemBytes, const char* what);

private:
  CArchive& m_ar;
};
