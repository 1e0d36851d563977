// Writing the end or acknowledgement time of an alarm into the bytes of its
// alarm-table record (layout of the alarm table: end time at offsets 16 and
// 20, acknowledgement time at 24 and 28, little-endian 32-bit values).
#pragma once

#include <cstdint>

class CByteArray;

namespace rtdb {

constexpr int kPatchEndTime = 0;
constexpr int kPatchAckTime = 1;

// Seconds and milliseconds at the place `which` names; false (nothing
// written) for another `which` or a record too short to hold the place.
bool PatchAlarmTime(CByteArray& record, std::int32_t time, std::uint32_t milliseconds, int which);

}  // namespace rtdb
