/*
 * Encodes payload fields and whole frames for the host link, and reads the fields back. The Append
 * functions grow a payload; BuildLinkFrame then wraps the finished bytes, because their length and
 * check stand ahead of them. CLinkPayloadReader walks a byte range it does not own, and its
 * counted fields pass through Take, which remembers the first failure.
 */
#include "hostlink/LinkFrameCodec.h"

#include <cstring>

BYTE LinkPayloadCheck(const BYTE* data, size_t count) {
  BYTE x = 0;
  for (size_t i = 0; i < count; ++i) x ^= data[i];
  return x;
}

// Needs four readable bytes at p. Each byte is widened before its shift, so a top byte of 0x80 or
// more cannot reach the sign bit of an int; 10 00 00 01 reads as 0x01000010.
std::uint32_t ReadLinkU32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

namespace {

void PutU32(std::vector<BYTE>& v, std::uint32_t value) {
  v.push_back(static_cast<BYTE>(value));
  v.push_back(static_cast<BYTE>(value >> 8));
  v.push_back(static_cast<BYTE>(value >> 16));
  v.push_back(static_cast<BYTE>(value >> 24));
}

}  // namespace

void BuildLinkFrame(std::uint32_t code, const CByteArray& payload, CByteArray& frame) {
  const auto n = static_cast<std::uint32_t>(payload.GetSize());
  const BYTE check = LinkPayloadCheck(payload.GetData(), n);
  std::vector<BYTE>& v = frame.vec();
  // The frame is emptied before the payload is copied in, so the two must be different arrays.
  v.clear();
  v.reserve(n + kLinkFrameOverhead);
  v.push_back(kLinkStartMark);
  v.push_back(kLinkStartMark);
  PutU32(v, n);
  v.push_back(check);
  v.push_back(check);
  PutU32(v, code);
  PutU32(v, 0);
  v.insert(v.end(), payload.vec().begin(), payload.vec().end());
  v.push_back(kLinkEndMark);
  v.push_back(kLinkEndMark);
}

void AppendLinkInt(CByteArray& payload, std::uint32_t value) { PutU32(payload.vec(), value); }

// "AB" is appended as 02 00 00 00 41 42.
void AppendLinkString(CByteArray& payload, const CString& text) {
  const size_t n = std::strlen(text.c_str());
  PutU32(payload.vec(), static_cast<std::uint32_t>(n));
  payload.Append(reinterpret_cast<const BYTE*>(text.c_str()), static_cast<int>(n));
}

void AppendLinkBlock(CByteArray& payload, const CByteArray& block) {
  PutU32(payload.vec(), static_cast<std::uint32_t>(block.GetSize()));
  payload.Append(block.GetData(), block.GetSize());
}

CLinkPayloadReader::CLinkPayloadReader(const BYTE* first, const BYTE* end)
    : m_pos(first), m_end(end && first && end >= first ? end : first) {}

bool CLinkPayloadReader::Take(size_t n, const BYTE*& at) {
  if (m_failed || Remaining() < n) {
    // Jumping to the end leaves 0 bytes remaining, so later counted reads fail too and ReadRest
    // gives nothing.
    m_failed = true;
    m_pos = m_end;
    return false;
  }
  at = m_pos;
  m_pos += n;
  return true;
}

std::uint32_t CLinkPayloadReader::ReadInt() {
  const BYTE* at = nullptr;
  return Take(4, at) ? ReadLinkU32(at) : 0;
}

CString CLinkPayloadReader::ReadString() {
  const BYTE* at = nullptr;
  if (!Take(4, at)) return CString();
  const std::uint32_t n = ReadLinkU32(at);
  if (!Take(n, at)) return CString();
  const auto* text = reinterpret_cast<const char*>(at);
  // All n bytes are already consumed, so the next field starts in the right place even when a zero
  // byte cuts the text short.
  const void* zero = std::memchr(text, 0, n);
  const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : n;
  return CString(std::string(text, length));
}

CByteArray CLinkPayloadReader::ReadBlock() {
  CByteArray block;
  const BYTE* at = nullptr;
  if (!Take(4, at)) return block;
  const std::uint32_t n = ReadLinkU32(at);
  if (!Take(n, at)) return block;
  block.Append(at, static_cast<int>(n));
  return block;
}

CByteArray CLinkPayloadReader::ReadRest() {
  CByteArray rest;
  rest.Append(m_pos, static_cast<int>(Remaining()));
  m_pos = m_end;
  return rest;
}
