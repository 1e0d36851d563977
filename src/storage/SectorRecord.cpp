/*
 * Wraps a payload in a frame that can be checked when read back: start marks, length and XOR check
 * byte each stored twice, payload, end marks. BuildFrame writes this layout, and ParseFrame
 * returns the payload length only when marks, copies and check byte agree. IsCutFullFrame picks
 * out full-length frames where only the check byte disagrees.
 */
#include "storage/SectorRecord.h"

#include <cstring>

namespace sector_record {

namespace {

constexpr std::uint8_t kStart = 0xFA;
constexpr std::uint8_t kEnd = 0xFB;
constexpr int kPayloadOffset = 14;

// Shifts put the lowest byte first whatever the machine's own byte order; GetU32 reverses this.
void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// Bytes 0x01, 0x02 and 0x04 give 0x07; a count of 0 gives 0.
std::uint8_t CheckByte(const std::uint8_t* bytes, int count) {
  std::uint8_t x = 0;
  for (int i = 0; i < count; ++i) x = static_cast<std::uint8_t>(x ^ bytes[i]);
  return x;
}

int BuildFrame(const std::uint8_t* payload, int length, std::uint8_t* frame) {
  if (length < 0 || length > kMaxPayload) return -1;
  const std::uint8_t check = CheckByte(payload, length);
  frame[0] = kStart;
  frame[1] = kStart;
  frame[2] = 0;
  frame[3] = 0;
  PutU32(frame + 4, static_cast<std::uint32_t>(length));
  PutU32(frame + 8, static_cast<std::uint32_t>(length));
  frame[12] = check;
  frame[13] = check;
  if (length > 0) std::memmove(frame + kPayloadOffset, payload, static_cast<size_t>(length));
  frame[kPayloadOffset + length] = kEnd;
  frame[kPayloadOffset + length + 1] = kEnd;
  return length + kFrameBytes;
}

int ParseFrame(const std::uint8_t* frame, int available, int maxPayload) {
  if (available < kFrameBytes) return -1;
  if (frame[0] != kStart || frame[1] != kStart) return -1;
  const std::uint32_t length = GetU32(frame + 4);
  if (length != GetU32(frame + 8)) return -1;
  // Compared unsigned, before the cast: 0xFFFFFFFF would become -1 as an int and slip under the
  // limit.
  if (length > static_cast<std::uint32_t>(kMaxPayload)) return -1;
  if (maxPayload < 0 || length > static_cast<std::uint32_t>(maxPayload)) return -1;
  const int n = static_cast<int>(length);
  // Must precede the reads of end marks and payload, whose positions depend on the stored length.
  if (n + kFrameBytes > available) return -1;
  if (frame[12] != frame[13]) return -1;
  if (frame[kPayloadOffset + n] != kEnd || frame[kPayloadOffset + n + 1] != kEnd) return -1;
  if (CheckByte(frame + kPayloadOffset, n) != frame[12]) return -1;
  return n;
}

bool IsCutFullFrame(const std::uint8_t* sector) {
  if (sector[0] != kStart || sector[1] != kStart) return false;
  if (GetU32(sector + 4) != static_cast<std::uint32_t>(kMaxPayload) || GetU32(sector + 8) != GetU32(sector + 4)) {
    return false;
  }
  if (sector[12] != sector[13]) return false;
  if (sector[kSectorBytes - 2] != kEnd || sector[kSectorBytes - 1] != kEnd) return false;
  return CheckByte(sector + kPayloadOffset, kMaxPayload) != sector[12];
}

}  // namespace sector_record
