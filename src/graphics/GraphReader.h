// CGraphReader: the checked reading of graphic objects, their connections and
// their event handlers from the project byte stream. The stream carries no
// lengths by which a bad record could be skipped, so the first failed read
// (the stream ends inside a record, a count larger than the bytes left, an
// unknown type code) ends the whole load: the reader keeps that refusal with
// its position, and every later read fails at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"

class CByteStream;
struct LOGFONT;

class CGraphReader {
public:
  // The project stream: a class reading both forms through one template
  // tests this where the archive form differs (CArchiveFields).
  static constexpr bool kArchive = false;

  explicit CGraphReader(CByteStream& stream) : m_stream(stream) {}
  CGraphReader(const CGraphReader&) = delete;
  CGraphReader& operator=(const CGraphReader&) = delete;

  // The loaders only read: a stream in writing mode gives nothing to read.
  bool IsStoring() const;
  bool Ok() const { return m_fault.empty(); }
  const std::string& Fault() const { return m_fault; }
  std::int32_t Position() const;

  bool Int32(std::int32_t& value);
  bool UInt32(std::uint32_t& value);
  // Only the low 16 bits of the destination are written.
  bool Word(std::uint16_t& value);
  bool Byte(BYTE& value);
  // A 32-bit float by its bit pattern.
  bool Float(float& value);
  bool Raw(void* dest, std::int32_t n);
  // int32 length n, then n bytes; the text ends at the first zero byte.
  bool Text(CString& text);
  bool LogFont(LOGFONT& font);
  // int32 byte count, then the bytes, into the array.
  bool ByteBlock(CByteArray& bytes);
  // An int32 count of items of at least minItemBytes each, checked against
  // the bytes left before the caller allocates anything for them.
  bool Count(std::int32_t& count, std::int32_t minItemBytes);
  // A counted array: int32 count, then that many elements.
  bool Int32Array(std::vector<std::int32_t>& out);
  bool UInt32Array(std::vector<std::uint32_t>& out);
  bool FloatArray(std::vector<float>& out);
  bool TextArray(std::vector<CString>& out);
  // A count already read (a 16-bit point count) checked the same way.
  bool Fits(std::int64_t count, std::int32_t itemBytes, const char* what);

  // The same names as the byte stream, for the loaders that take a stream
  // type (the bitmap's stream form).
  bool ReadInt32(std::int32_t& value) { return Int32(value); }
  bool Read(void* dest, std::int32_t n) { return Raw(dest, n); }

  // Records a refusal (the first one is kept) and answers false.
  bool Refuse(const std::string& what);
  bool RefuseCode(const char* what, std::uint32_t code, std::int32_t at);
  // Names the record a refusal happened in: "..., in <what> 0x<code> at byte <at>".
  void AddContext(const char* what, std::uint32_t code, std::int32_t at);

  // Containers (groups, cells) read their members through the same loader
  // as the window, so a damaged entry could nest them until the stack runs
  // out. The members of a container opened at kMaxNesting open containers
  // are refused, naming the container's code and the byte where its members
  // begin; every walk over loaded objects is therefore at most this deep.
  static constexpr std::int32_t kMaxNesting = 64;
  std::int32_t Nesting() const { return m_nesting; }
  // Opens one level for the members of container `code` whose count is read
  // at byte `at`; false (refused) beyond the limit. Each true is matched by
  // one LeaveNesting.
  bool EnterNesting(std::uint32_t code, std::int32_t at);
  void LeaveNesting();

private:
  bool Short(std::int32_t n);

  CByteStream& m_stream;
  std::string m_fault;
  std::int32_t m_nesting = 0;
};
