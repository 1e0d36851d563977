// The run-time clock: the calendar time in whole seconds joined with a
// millisecond part taken from the tick counter, so that within one second the
// millisecond part never runs backwards and at the start of a new second it
// restarts near 0. Alarm events, alarm records and save requests are stamped
// with it.
#pragma once

#include <cstdint>

#include "os/Sync.h"

class CRunClock {
public:
  CRunClock() = default;
  CRunClock(const CRunClock&) = delete;
  CRunClock& operator=(const CRunClock&) = delete;

  // The time in seconds since 1970 and its millisecond part 0..999. Reads the
  // platform clock (calendar seconds and tick count). Any thread.
  void Read(std::int32_t& time, std::uint32_t& milliseconds);

private:
  CCriticalSection m_lock;
  std::int64_t m_lastTime = 0;
  std::uint32_t m_offset = 0;
  std::uint32_t m_lastMilliseconds = 0;
  bool m_started = false;
};

// The one run-time clock of the program.
void GetRunClock(std::int32_t& time, std::uint32_t& milliseconds);
