#include "rtdb/RunClock.h"

#include "os/Clock.h"

void CRunClock::Read(std::int32_t& time, std::uint32_t& milliseconds) {
  CSingleLock guard(&m_lock, TRUE);
  const std::uint32_t tick = GetTickCount();
  std::uint32_t a = tick + m_offset;
  const std::int64_t now = GetClockSeconds();
  if (!m_started) {
    m_started = true;
  } else {
    // Within one second the milliseconds must not run backwards: shift the
    // offset so that this call answers what the previous one did.
    if (now == m_lastTime && a % 1000 < m_lastMilliseconds) {
      m_offset = (m_offset + m_lastMilliseconds + 1000 - a % 1000) % 1000;
      a = tick + m_offset;
    }
    // At the start of the next second (or 61, 121, ... seconds later) the
    // milliseconds restart at 0 when they would start late in the second.
    const std::int64_t span = now - m_lastTime;
    if (span % 60 == 1 && a % 1000 > 500) {
      m_offset = (m_offset + 1000 - a % 1000) % 1000;
      a = tick + m_offset;
    }
  }
  m_lastTime = now;
  m_lastMilliseconds = a % 1000;
  time = static_cast<std::int32_t>(now);
  milliseconds = a % 1000;
}

void GetRunClock(std::int32_t& time, std::uint32_t& milliseconds) {
  static CRunClock clock;
  clock.Read(time, milliseconds);
}
