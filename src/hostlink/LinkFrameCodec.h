// The host-link frame and the encoding of its payloads.
//
// Frame (integers little-endian), payload length n + 18 bytes:
//   0   2  start mark FA FA
//   2   4  n, the payload length, at most kMaxLinkPayload
//   6   1  check: XOR of the n payload bytes (0 when n is 0)
//   7   1  the check again
//   8   4  command code
//   12  4  reserved: written as 0, ignored on receipt
//   16  n  payload
//   16+n 2 end mark FB FB
//
// Payload fields: integer u32; string u32 byte count and the bytes (no
// terminator); block u32 byte count and the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/Collections.h"
#include "os/CString.h"

constexpr BYTE kLinkStartMark = 0xFA;
constexpr BYTE kLinkEndMark = 0xFB;
constexpr int kLinkHeaderSize = 16;
constexpr int kLinkFrameOverhead = 18;
constexpr std::uint32_t kMaxLinkPayload = 0x800000;
// The input a framed channel holds at most: the largest frame the length
// check accepts.
constexpr size_t kMaxLinkInput = kMaxLinkPayload + kLinkFrameOverhead;

BYTE LinkPayloadCheck(const BYTE* data, size_t count);
std::uint32_t ReadLinkU32(const BYTE* p);

// The whole frame of a command and its payload.
void BuildLinkFrame(std::uint32_t code, const CByteArray& payload, CByteArray& frame);

void AppendLinkInt(CByteArray& payload, std::uint32_t value);
// The text's bytes up to its first zero byte, with their count in front.
void AppendLinkString(CByteArray& payload, const CString& text);
void AppendLinkBlock(CByteArray& payload, const CByteArray& block);

// Reads payload fields in order. A field that does not fit in what remains
// reads as 0 or empty, and so does every field after it.
class CLinkPayloadReader {
public:
  CLinkPayloadReader(const BYTE* first, const BYTE* end);

  std::uint32_t ReadInt();
  // The text ends at its first zero byte, as every text of the system.
  CString ReadString();
  CByteArray ReadBlock();
  // The bytes that remain, taken whole.
  CByteArray ReadRest();

  bool HasFailed() const { return m_failed; }
  size_t Remaining() const { return static_cast<size_t>(m_end - m_pos); }

private:
  bool Take(size_t n, const BYTE*& at);

  const BYTE* m_pos;
  const BYTE* m_end;
  bool m_failed = false;
};
