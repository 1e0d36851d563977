// The framed record that every data-holding sector of a container disk
// carries at its start:
//   FA FA, two reserved bytes (written as zero, ignored when read),
//   payload length L twice (uint32 little-endian), the XOR of the payload
//   twice, the L payload bytes, FB FB.
// L is at most 1008, so a frame is at most one 1024-byte sector. Only the
// first L + 16 bytes of a sector are ever written.
#pragma once

#include <cstdint>

namespace sector_record {

constexpr int kSectorBytes = 1024;
constexpr int kFrameBytes = 16;
constexpr int kMaxPayload = kSectorBytes - kFrameBytes;  // 1008

// XOR of the bytes (0 for none).
std::uint8_t CheckByte(const std::uint8_t* bytes, int count);

// Builds the frame of a payload of `length` (0..1008) bytes into `frame`,
// which must hold length + 16 bytes. Returns the frame's size, or -1 for a
// length out of range.
int BuildFrame(const std::uint8_t* payload, int length, std::uint8_t* frame);

// Checks a frame of which `available` bytes are at hand and whose payload
// may be at most `maxPayload` bytes: both start bytes FA, equal length
// fields within both limits and within what is at hand, equal check bytes
// matching the payload's XOR, both end bytes FB. Returns the payload
// length (the payload starts at offset 14), or -1 when the frame is invalid.
int ParseFrame(const std::uint8_t* frame, int available, int maxPayload);

// Whether the 1024 bytes of a sector hold the frame of a full 1008-byte
// payload whose check alone disagrees with its bytes. A full frame fills
// its sector, its head and check bytes in the first 512-byte half and its
// end bytes in the second: a sector rewritten in place when a power cut
// came, one half of the new write on the disk and the other half still of
// the write before, reads this way.
bool IsCutFullFrame(const std::uint8_t* sector);

}  // namespace sector_record
