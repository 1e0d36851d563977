/*
 * Turns messages into the byte layout of link frames and back. A frame built for sending gets its
 * body, length and checksum in the constructor, and AppendTo then writes it out. On receipt
 * ParseCommFrames looks for a start marker, checks the doubled header words, the length and the
 * end marker, and passes exactly that span to ReadCommFrame. The constructor for the kind then
 * calls Read, which takes the fields through a CCommFrameReader and records the first fault in the
 * frame. The scan turns that fault into a count, or hands the frame to the caller.
 */
#include "devices/CommFrame.h"

#include <algorithm>
#include <cstring>

#include "devices/ValuePackBuffer.h"

namespace {

// Six single characters with no closing zero; the string literal "000001" would need a seventh
// element and not fit.
constexpr char kStartMarker[6] = {'0', '0', '0', '0', '0', '1'};
constexpr char kEndMarker[6] = {'0', '0', '0', '0', '0', '2'};
constexpr size_t kMarkerBytes = 6;
constexpr std::uint32_t kWaitLimit = 0x2000;
constexpr int kKeepLimit = 0xA00;

// One table per nibble of the index byte: kLow for bits 0 to 3, kHigh for bits 4 to 7. XORing one
// entry of each stands in for a table of 256 entries.
constexpr std::uint16_t kLow[16] = {0x0000, 0xC0C1, 0xC181, 0x0140, 0xC301, 0x03C0, 0x0280, 0xC241,
                                    0xC601, 0x06C0, 0x0780, 0xC741, 0x0500, 0xC5C1, 0xC481, 0x0440};
constexpr std::uint16_t kHigh[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
                                     0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4600};

// Put together byte by byte, so neither the alignment of p nor the host's byte order matters. Four
// bytes must be readable at p.
std::uint32_t WordAt(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool MarkerAt(const BYTE* p, const char (&marker)[6]) {
  for (size_t i = 0; i < kMarkerBytes; ++i) {
    if (p[i] != static_cast<BYTE>(marker[i])) return false;
  }
  return true;
}

void PutMarker(CByteArray& out, const char (&marker)[6]) {
  out.Append(reinterpret_cast<const BYTE*>(marker), static_cast<int>(kMarkerBytes));
}

}  // namespace

// Reads fields from the copy of one frame's bytes; a read past the end
// delivers nothing and marks the reader short.
class CCommFrameReader {
public:
  CCommFrameReader(const BYTE* bytes, size_t size) : m_p(bytes), m_size(size) {}
  bool Skip(size_t n) {
    // m_pos never passes m_size, so this difference cannot wrap, whereas m_pos + n could for a
    // huge n.
    if (m_size - m_pos < n) return Fail();
    m_pos += n;
    return true;
  }
  bool Word(std::uint32_t& value) {
    if (m_size - m_pos < 4) return Fail();
    value = WordAt(m_p + m_pos);
    m_pos += 4;
    return true;
  }
  bool Bytes(CByteArray& out, size_t n) {
    if (m_size - m_pos < n) return Fail();
    out.RemoveAll();
    out.Append(m_p + m_pos, static_cast<int>(n));
    m_pos += n;
    return true;
  }
  bool IsShort() const { return m_short; }

private:
  // The mark is never cleared, so Read can issue a run of reads and test IsShort once afterwards.
  bool Fail() {
    m_short = true;
    return false;
  }
  const BYTE* m_p;
  size_t m_size;
  size_t m_pos = 0;
  bool m_short = false;
};

// Example: the single byte 0x01 gives x = 1 and a result of 0xC0C1. A following 0x00 gives x =
// 0xC1, so the result is 0x00C0 ^ kLow[1] ^ kHigh[12] = 0x9001.
std::uint16_t CCommFrame::Checksum(const BYTE* bytes, size_t count) {
  std::uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned x = (bytes[i] ^ crc) & 0xFFu;
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kLow[x & 0x0F] ^ kHigh[x >> 4]);
  }
  return crc;
}

// The checksum covers both names, their zero bytes and the payload, but not the tail. The tail
// size comes in as a number because a base constructor cannot reach the derived WriteTail.
// Example: source "A", target "BC" and 4 payload bytes make a body of 9, so a fragment's length is
// 44 + 9 + 8 = 61. The caller must keep the length within kMaxLength, or ParseCommFrames rejects
// the frame.
CCommFrame::CCommFrame(std::int32_t kind, std::int32_t messageId, const CString& source,
                       const CString& target, const BYTE* payload, int payloadSize,
                       std::uint32_t tailBytes)
    : m_nKind(kind), m_nMessageId(messageId), m_strSource(source), m_strTarget(target) {
  std::unique_ptr<BYTE[]> name;
  int n = CValuePackBuffer::DupStringBytes(source, name);
  m_body.Append(name.get(), n);
  m_body.Add(0);
  n = CValuePackBuffer::DupStringBytes(target, name);
  m_body.Append(name.get(), n);
  m_body.Add(0);
  m_body.Append(payload, payloadSize);
  m_nLength = kFixedBytes + static_cast<std::uint32_t>(m_body.GetSize()) + tailBytes;
  m_nChecksum = Checksum(m_body.GetData(), static_cast<size_t>(m_body.GetSize()));
}

void CCommFrame::PutWord(CByteArray& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.Add(static_cast<BYTE>((value >> (8 * i)) & 0xFF));
}

// Length, message id and kind go out twice because ParseCommFrames compares each pair before it
// believes the header; the checksum and the body size go out once.
void CCommFrame::AppendTo(CByteArray& out) const {
  PutMarker(out, kStartMarker);
  PutWord(out, m_nLength);
  PutWord(out, m_nLength);
  PutWord(out, static_cast<std::uint32_t>(m_nMessageId));
  PutWord(out, static_cast<std::uint32_t>(m_nMessageId));
  PutWord(out, static_cast<std::uint32_t>(m_nKind));
  PutWord(out, static_cast<std::uint32_t>(m_nKind));
  PutWord(out, m_nChecksum);
  PutWord(out, static_cast<std::uint32_t>(m_body.GetSize()));
  out.Append(m_body.GetData(), m_body.GetSize());
  WriteTail(out);
  PutMarker(out, kEndMarker);
}

bool CCommFrame::IsSame(const CCommFrame& other) const {
  return m_body.GetSize() == other.m_body.GetSize() && m_nChecksum == other.m_nChecksum &&
         m_nLength == other.m_nLength;
}

void CCommFrame::MarkInvalid(ReadFault fault) {
  m_bInvalid = 1;
  // The first fault stays, so a later check that fails as a consequence does not hide the cause.
  if (m_readFault == ReadFault::kNone) m_readFault = fault;
}

// Example: the body A 0 B C 0 x y gives first = 1 and second = 4, hence the names "A" and "BC" and
// a payload of 2 bytes from offset 5. An empty name or payload is accepted. When a zero byte is
// missing, the body and the names stay as they were.
bool CCommFrame::SplitNames() {
  const std::vector<BYTE>& body = m_body.vec();
  size_t first = 0;
  while (first < body.size() && body[first] != 0) ++first;
  if (first == body.size()) return false;
  size_t second = first + 1;
  while (second < body.size() && body[second] != 0) ++second;
  if (second == body.size()) return false;
  const char* text = reinterpret_cast<const char*>(body.data());
  m_strSource = CString(text, static_cast<int>(first));
  m_strTarget = CString(text + first + 1, static_cast<int>(second - first - 1));
  // Copied to a separate array first, because the source bytes lie in m_body itself.
  CByteArray payload;
  payload.Append(body.data() + second + 1, static_cast<int>(body.size() - second - 1));
  m_body = std::move(payload);
  return true;
}

// Must be called from the body of a derived constructor: only there do ReadTail and
// KindCheckPasses reach the derived versions, and the derived fields already have their initial
// values, which would otherwise overwrite what was read.
void CCommFrame::Read(CCommFrameReader& reader) {
  m_bInvalid = 0;
  std::uint32_t kind = 0, id = 0, n = 0;
  reader.Skip(kMarkerBytes);
  reader.Word(m_nLength);
  // The second copy overwrites the first; ParseCommFrames has already found the two equal.
  reader.Word(m_nLength);
  reader.Word(id);
  reader.Word(id);
  reader.Word(kind);
  reader.Word(kind);
  reader.Word(m_nChecksum);
  reader.Word(n);
  m_nMessageId = static_cast<std::int32_t>(id);
  m_nKind = static_cast<std::int32_t>(kind);
  std::uint16_t computed = 0;
  // With a body size of 0 or one not below the frame length, nothing is read and computed stays 0.
  // Should the checksum word be 0 as well, SplitNames still refuses the empty body.
  if (n != 0 && n < m_nLength) {
    if (reader.Bytes(m_body, n)) computed = Checksum(m_body.GetData(), n);
  }
  if (reader.IsShort()) return MarkInvalid(ReadFault::kShort);
  // The stored word has 32 bits and the computed value 16, so a word with a non-zero high half
  // fails here too.
  if (computed != m_nChecksum) {
    MarkInvalid(ReadFault::kChecksum);
  } else if (!SplitNames()) {
    MarkInvalid(ReadFault::kNames);
  }
  ReadTail(reader);
  reader.Skip(kMarkerBytes);
  // A tail or end marker that does not fit shows up only now, as the reads above report through
  // the reader's short mark.
  if (reader.IsShort()) return MarkInvalid(ReadFault::kShort);
  if (!KindCheckPasses()) MarkInvalid(ReadFault::kKindCheck);
}

CCommFrame1::CCommFrame1(const BYTE* payload, int payloadSize, std::int32_t messageId,
                         std::uint32_t fragmentCount, std::uint32_t fragmentIndex,
                         const CString& source, const CString& target)
    : CCommFrame(kFragment, messageId, source, target, payload, payloadSize, 8),
      m_nFragmentCount(fragmentCount),
      m_nFragmentIndex(fragmentIndex) {}

CCommFrame1::CCommFrame1(CCommFrameReader& reader) : CCommFrame(kFragment) { Read(reader); }

void CCommFrame1::ReadTail(CCommFrameReader& reader) {
  reader.Word(m_nFragmentCount);
  reader.Word(m_nFragmentIndex);
}

void CCommFrame1::WriteTail(CByteArray& out) const {
  PutWord(out, m_nFragmentCount);
  PutWord(out, m_nFragmentIndex);
}

bool CCommFrame1::KindCheckPasses() const {
  // An index equal to the count passes: with a count of 3, the indexes 0 to 3 are accepted.
  return m_nFragmentCount <= 0xFFFF && m_nFragmentIndex <= m_nFragmentCount;
}

CCommFrame2::CCommFrame2(std::int32_t messageId, const CString& source, const CString& target)
    : CCommFrame(kQuestion, messageId, source, target, nullptr, 0, 0) {}

CCommFrame2::CCommFrame2(CCommFrameReader& reader) : CCommFrame(kQuestion) { Read(reader); }

CCommFrame4::CCommFrame4(const BYTE* payload, int payloadSize, std::int32_t messageId,
                         const CString& source, const CString& target)
    : CCommFrame(kAnswer, messageId, source, target, payload, payloadSize, 0) {}

CCommFrame4::CCommFrame4(CCommFrameReader& reader) : CCommFrame(kAnswer) { Read(reader); }

// Read calls this after SplitNames, when the body is the payload alone. At least one whole 32-bit
// value is required: 8 bytes pass, 0 or 6 do not.
bool CCommFrame4::KindCheckPasses() const {
  return !GetBody().IsEmpty() && GetBody().GetSize() % 4 == 0;
}

CCommFrame8::CCommFrame8(std::int32_t messageId, const CString& source, const CString& target)
    : CCommFrame(kCancel, messageId, source, target, nullptr, 0, 0) {}

CCommFrame8::CCommFrame8(CCommFrameReader& reader) : CCommFrame(kCancel) { Read(reader); }

std::uint32_t CCommFrameStats::Total() const {
  std::uint32_t total = 0;
  for (std::uint32_t count : rejected) total += count;
  return total;
}

// Null means an unknown kind; a damaged frame still comes back as an object, so the caller must
// ask IsInvalid. The frame copies what it keeps, so the bytes need not outlive the call.
std::unique_ptr<CCommFrame> ReadCommFrame(std::int32_t kind, const BYTE* bytes, size_t size) {
  CCommFrameReader reader(bytes, size);
  switch (kind) {
    case CCommFrame::kFragment: return std::make_unique<CCommFrame1>(reader);
    case CCommFrame::kQuestion: return std::make_unique<CCommFrame2>(reader);
    case CCommFrame::kAnswer: return std::make_unique<CCommFrame4>(reader);
    case CCommFrame::kCancel: return std::make_unique<CCommFrame8>(reader);
    default: return nullptr;
  }
}

namespace {

CCommFrameStats::Reason ReasonOf(CCommFrame::ReadFault fault) {
  switch (fault) {
    case CCommFrame::ReadFault::kChecksum: return CCommFrameStats::kChecksum;
    case CCommFrame::ReadFault::kNames: return CCommFrameStats::kNames;
    case CCommFrame::ReadFault::kKindCheck: return CCommFrameStats::kKindCheck;
    default: return CCommFrameStats::kShort;
  }
}

}  // namespace

// p is the scan position and cut the number of leading bytes to remove at the end. Example: 10
// stray bytes before a 61-byte frame move p to 10, and the valid frame sets cut to 71, so both go
// and the bytes behind them stay for the next call.
std::unique_ptr<CCommFrame> ParseCommFrames(CByteArray& buffer, CCommFrameStats* stats) {
  const BYTE* data = buffer.GetData();
  const size_t size = static_cast<size_t>(buffer.GetSize());
  size_t p = 0;
  size_t cut = 0;
  std::unique_ptr<CCommFrame> found;
  // Only the marker is given up, not the length the header claims, since that length may itself be
  // wrong.
  auto reject = [&](CCommFrameStats::Reason reason) {
    if (stats) ++stats->rejected[reason];
    cut = p + kMarkerBytes;
    p += 7;
  };
  // With at least 44 bytes left, all header words can be read without further bounds checks.
  while (p + CCommFrame::kFixedBytes <= size) {
    if (!MarkerAt(data + p, kStartMarker)) {
      ++p;
      continue;
    }
    // Whatever lies before a start marker cannot belong to this frame, so it is given up even if
    // the frame turns out to be incomplete.
    cut = p;
    const BYTE* w = data + p + kMarkerBytes;
    if (WordAt(w) != WordAt(w + 4) || WordAt(w + 8) != WordAt(w + 12) ||
        WordAt(w + 16) != WordAt(w + 20)) {
      reject(CCommFrameStats::kHeaderMismatch);
      continue;
    }
    const std::uint32_t length = WordAt(w);
    // The lower bound also keeps the end marker test behind the header: at length 44 the marker is
    // expected at p + 38.
    if (length > CCommFrame::kMaxLength || length < CCommFrame::kFixedBytes) {
      reject(CCommFrameStats::kBadLength);
      continue;
    }
    if (size - p < length) {
      if (length > kWaitLimit) {
        reject(CCommFrameStats::kTooLongIncomplete);
        continue;
      }
      break;
    }
    if (!MarkerAt(data + p + length - kMarkerBytes, kEndMarker)) {
      reject(CCommFrameStats::kEndMarker);
      continue;
    }
    const auto kind = static_cast<std::int32_t>(WordAt(w + 16));
    // The reader sees only this frame's bytes, so a wrong body size cannot pull in bytes of the
    // next frame.
    std::unique_ptr<CCommFrame> frame = ReadCommFrame(kind, data + p, length);
    if (!frame) {
      reject(CCommFrameStats::kUnknownKind);
      continue;
    }
    if (frame->IsInvalid()) {
      reject(ReasonOf(frame->GetReadFault()));
      continue;
    }
    cut = p + length;
    found = std::move(frame);
    break;
  }
  // The buffer is changed only after the scan, because data points into it and erasing moves the
  // bytes.
  std::vector<BYTE>& bytes = buffer.vec();
  if (cut > 0) {
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(cut, bytes.size())));
  } else if (bytes.size() > static_cast<size_t>(kKeepLimit)) {
    const size_t drop = bytes.size() - kKeepLimit;
    if (stats) stats->droppedBytes += drop;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  return found;
}
