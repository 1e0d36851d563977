// The system's names of the alarm kinds and alarm states, as alarm displays
// and alarm lists show them (GBK).
#pragma once

#include <cstdint>

class CString;

namespace rtdb {

// The name of one kind bit (0x1 to 0x1000); empty for anything else.
CString AlarmKindName(std::uint32_t kind);
// The name of a state: 0 raised, 1 ended, 2 acknowledged; empty otherwise.
CString AlarmStateName(std::int32_t state);

}  // namespace rtdb
