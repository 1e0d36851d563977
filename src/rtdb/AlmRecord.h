// CAlmRecord: an alarm record waiting in its alarm information until the
// user-interface thread writes it to the alarm table.
#pragma once

#include <cstdint>

struct CAlmRecord {
  // Key within its alarm information, 1 or more.
  std::int32_t number = 0;
  // Alarm-table record of the start this record belongs to; -1 while unknown.
  std::int32_t linkedRecord = -1;
  // The group's raise count when the record was made.
  std::int32_t raiseNumber = 0;
  std::uint32_t kind = 0;
  // 0 raised, 1 ended, 2 acknowledged.
  std::int32_t state = 0;
  // From the run-time clock.
  std::int32_t time = 0;
  std::uint32_t milliseconds = 0;
  // State 0 only: the owner's value (integer objects intValue, float objects
  // floatValue).
  std::int32_t intValue = 0;
  float floatValue = 0.0f;
};
