/*
 * Overwrites two adjacent 32-bit fields of a record in place, after choosing their offset and
 * checking the record's length.
 */
#include "rtdb/AlarmRecordPatch.h"

#include "os/Collections.h"

namespace rtdb {
namespace {

void PutInt32(CByteArray& bytes, int offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

bool PatchAlarmTime(CByteArray& record, std::int32_t time, std::uint32_t milliseconds, int which) {
  int offset = 0;
  if (which == kPatchEndTime)
    offset = 16;
  else if (which == kPatchAckTime)
    offset = 24;
  else
    return false;
  // The last byte written is at offset + 7, so an end time needs 24 bytes and an acknowledgement
  // time 32.
  if (record.GetSize() < offset + 8) return false;
  PutInt32(record, offset, static_cast<std::uint32_t>(time));
  PutInt32(record, offset + 4, milliseconds);
  return true;
}

}  // namespace rtdb
