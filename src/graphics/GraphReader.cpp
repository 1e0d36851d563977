/*
 * Reads typed values, texts and arrays from the byte stream and stops for good at the first
 * failure. The scalar reads and Raw test Ok before they touch the stream, and the larger reads are
 * built on them, so one stored fault text blocks whatever follows. Refuse is the single place
 * where that text is first set. Counts go through Fits before memory is allocated for their items.
 */
#include "graphics/GraphReader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/ByteStream.h"
#include "os/LogFont.h"

bool CGraphReader::IsStoring() const { return m_stream.IsStoring(); }

std::int32_t CGraphReader::Position() const { return m_stream.GetPosition(); }

bool CGraphReader::Refuse(const std::string& what) {
  // A later refusal is usually a consequence of the first, so only the first text is kept.
  if (m_fault.empty()) m_fault = what;
  return false;
}

bool CGraphReader::RefuseCode(const char* what, std::uint32_t code, std::int32_t at) {
  char text[128];
  std::snprintf(text, sizeof text, "%s 0x%X at byte %d", what, static_cast<unsigned>(code), static_cast<int>(at));
  return Refuse(text);
}

void CGraphReader::AddContext(const char* what, std::uint32_t code, std::int32_t at) {
  // Callers can add their record as the failure passes outward, so the innermost record is named
  // first. Without a fault nothing may be added, since any text here would turn Ok false.
  if (m_fault.empty()) return;
  char text[128];
  std::snprintf(text, sizeof text, ", in %s 0x%X at byte %d", what, static_cast<unsigned>(code), static_cast<int>(at));
  m_fault += text;
}

bool CGraphReader::EnterNesting(std::uint32_t code, std::int32_t at) {
  if (!Ok()) return false;
  // With 63 levels open the call succeeds and makes 64; the next one is refused. A refused call
  // leaves the counter alone, so it must not be paired with LeaveNesting.
  if (m_nesting >= kMaxNesting) {
    char text[128];
    std::snprintf(text, sizeof text, "graphic objects nested deeper than %d levels: members of", static_cast<int>(kMaxNesting));
    return RefuseCode(text, code, at);
  }
  ++m_nesting;
  return true;
}

void CGraphReader::LeaveNesting() {
  if (m_nesting > 0) --m_nesting;
}

bool CGraphReader::Short(std::int32_t n) {
  char text[128];
  std::snprintf(text, sizeof text, "the stream ends inside a graphic record: %d bytes wanted at byte %d",
                static_cast<int>(n), static_cast<int>(Position()));
  return Refuse(text);
}

bool CGraphReader::Int32(std::int32_t& value) {
  if (!Ok()) return false;
  // Short records the refusal and gives false, so the whole expression is false when the stream
  // runs out.
  return m_stream.ReadInt32(value) || Short(4);
}

bool CGraphReader::UInt32(std::uint32_t& value) {
  if (!Ok()) return false;
  return m_stream.ReadInt32(value) || Short(4);
}

bool CGraphReader::Word(std::uint16_t& value) {
  if (!Ok()) return false;
  return m_stream.ReadWord(value) || Short(2);
}

bool CGraphReader::Byte(BYTE& value) {
  if (!Ok()) return false;
  return m_stream.ReadByte(value) || Short(1);
}

bool CGraphReader::Float(float& value) {
  std::uint32_t bits = 0;
  if (!UInt32(bits)) return false;
  // The bits are copied, not converted: 0x3F800000 becomes 1.0f.
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

bool CGraphReader::Raw(void* dest, std::int32_t n) {
  if (!Ok()) return false;
  if (n < 0) return Refuse("a negative byte count in a graphic record");
  // A zero length succeeds without using dest, which may be null for an empty buffer.
  if (n == 0) return true;
  return m_stream.Read(dest, n) || Short(n);
}

bool CGraphReader::Fits(std::int64_t count, std::int32_t itemBytes, const char* what) {
  if (!Ok()) return false;
  if (!m_stream.CountFits(count, itemBytes)) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %lld at byte %d is more than the stream holds", what,
                  static_cast<long long>(count), static_cast<int>(Position()));
    return Refuse(text);
  }
  return true;
}

bool CGraphReader::Count(std::int32_t& count, std::int32_t minItemBytes) {
  // Taken before the read because Fits reports the position after it: for a count stored at byte
  // 100 its message says 104, and the suffix adds 100.
  const std::int32_t at = Position();
  std::int32_t n = 0;
  if (!Int32(n)) return false;
  if (!Fits(n, minItemBytes, "the count")) {
    m_fault += " (count read at byte " + std::to_string(at) + ")";
    return false;
  }
  count = n;
  return true;
}

bool CGraphReader::Text(CString& text) {
  std::int32_t n = 0;
  if (!Count(n, 1)) return false;
  std::vector<char> bytes(static_cast<size_t>(n));
  // All n bytes are consumed even when a zero byte ends the text early, so the next read starts at
  // the right place: n = 5 with "ab", a zero and two more bytes gives "ab".
  if (!Raw(bytes.data(), n)) return false;
  size_t length = 0;
  while (length < bytes.size() && bytes[length] != 0) ++length;
  text = CString(bytes.data(), static_cast<int>(length));
  return true;
}

// The font is a memory image, so the layout of LOGFONT is part of the stream format.
bool CGraphReader::LogFont(LOGFONT& font) { return Raw(&font, static_cast<std::int32_t>(sizeof(LOGFONT))); }

bool CGraphReader::ByteBlock(CByteArray& bytes) {
  std::int32_t n = 0;
  if (!Count(n, 1)) return false;
  // Filled apart from the destination, which therefore keeps its old content when the read fails.
  CByteArray block;
  block.SetSize(n);
  if (!Raw(block.GetData(), n)) return false;
  bytes.Copy(block);
  return true;
}

namespace {
// Reads a counted array element by element; the destination changes only
// when the whole array was read.
template <class T, class ReadOne>
bool ReadArray(CGraphReader& in, std::int32_t minItemBytes, std::vector<T>& out, ReadOne readOne) {
  std::int32_t n = 0;
  if (!in.Count(n, minItemBytes)) return false;
  std::vector<T> values(static_cast<size_t>(n));
  for (T& v : values)
    if (!readOne(v)) return false;
  out.swap(values);
  return true;
}
}  // namespace

bool CGraphReader::Int32Array(std::vector<std::int32_t>& out) {
  return ReadArray(*this, 4, out, [this](std::int32_t& v) { return Int32(v); });
}

bool CGraphReader::UInt32Array(std::vector<std::uint32_t>& out) {
  return ReadArray(*this, 4, out, [this](std::uint32_t& v) { return UInt32(v); });
}

bool CGraphReader::FloatArray(std::vector<float>& out) {
  return ReadArray(*this, 4, out, [this](float& v) { return Float(v); });
}

bool CGraphReader::TextArray(std::vector<CString>& out) {
  // The smallest text is its 4-byte length alone, hence 4 as the least size of an element.
  return ReadArray(*this, 4, out, [this](CString& v) { return Text(v); });
}
