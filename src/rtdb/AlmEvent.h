// CAlmEvent: one start, end or acknowledgement of an alarm, as the alarm event
// queue keeps it and alarm displays and alarm strategies read it.
#pragma once

#include <cstdint>

#include "os/CString.h"

struct CAlmEvent {
  // Given by the queue when the event is posted; 0 in a fresh slot, -1 in a
  // reset slot.
  std::int32_t serial = 0;
  // The data object of the alarm; -1 in a fresh or reset slot.
  std::int32_t dataId = -1;
  // Its type code (1, 2 or 4).
  std::int32_t dataType = 0;
  // From the run-time clock.
  std::int32_t time = 0;
  std::uint32_t milliseconds = 0;
  // The alarm information's alarm name (the object's name).
  CString alarmName;
  // The kind bit; for an acknowledgement the acknowledged bits of one group.
  std::uint32_t kind = 0;
  // 0 raised, 1 ended, 2 acknowledged.
  std::int32_t state = 0;
  // The value: the integer of an integer object, the float of a float object.
  std::int32_t intValue = 0;
  float floatValue = 0.0f;
  // The limit: of the kind for a float object (floatLimit), the base value
  // truncated toward zero for an integer object (intLimit).
  std::int32_t intLimit = 0;
  float floatLimit = 0.0f;
  // Float objects: the base value.
  float base = 0.0f;
  // Event objects: the event text.
  CString valueText;
  // The description of the kind.
  CString description;
  std::int32_t reserved = 0;
};
