/*
 * Paces the view with one pass per refresh tick. Blink ticks only set a mark, which the next pass
 * consumes, so several ticks between two refreshes cost one update. Curve buffers are sampled
 * before the view is updated, and the clock owns them in a list that runs parallel to their names.
 */
#include "shell/AnimationClock.h"

#include "os/Clock.h"
#include "os/Messages.h"
#include "rtdb/RunClock.h"
#include "script/ScriptFlags.h"

namespace {
CAnimationClock* g_pAnimationClock = nullptr;

// A plain cast would turn -1 into a period of 4294967295 ms; zero and negative values become 0
// instead.
UINT PeriodOf(std::int32_t ms) { return ms > 0 ? static_cast<UINT>(ms) : 0; }
}  // namespace

CAnimationClock* GetAnimationClock() { return g_pAnimationClock; }

bool IsIntervalDue(std::uint32_t* lastTick, std::uint32_t now, std::uint32_t period) {
  // The sum is taken in 64 bits: a stored tick near the top of the range
  // must not wrap into a small number and make every test due.
  if (*lastTick > now || static_cast<std::uint64_t>(*lastTick) + period < now) {
    *lastTick = now;
    return true;
  }
  return false;
}

CAnimationClock::CAnimationClock() {
  g_pAnimationClock = this;
}

CAnimationClock::~CAnimationClock() {
  Stop();
  // A clock constructed later may have taken the pointer over; it must not be cleared then.
  if (g_pAnimationClock == this) g_pAnimationClock = nullptr;
}

void CAnimationClock::Start() {
  m_bRunning = true;
  // Without an owner window the clock counts as running but has no timers; Start must be called
  // again once an owner is set.
  if (m_hOwner == nullptr) return;
  ::SetTimer(m_hOwner, 1, PeriodOf(m_periods.refresh));
  ::SetTimer(m_hOwner, 2, PeriodOf(m_periods.blink1));
  ::SetTimer(m_hOwner, 3, PeriodOf(m_periods.blink2));
  ::SetTimer(m_hOwner, 4, PeriodOf(m_periods.blink3));
}

void CAnimationClock::Stop() {
  m_bRunning = false;
  if (m_hOwner == nullptr) return;
  for (UINT_PTR id = kRefreshTimerId; id <= kLastTimerId; ++id) ::KillTimer(m_hOwner, id);
}

void CAnimationClock::Kick() {
  if (m_hOwner != nullptr) ::PostMessage(m_hOwner, kMsgKick, 0, 0);
}

// Entry i of the names belongs to entry i of the buffers, so both lists are emptied together.
void CAnimationClock::Reset() {
  m_buffers.clear();
  m_names.clear();
}

std::vector<std::unique_ptr<CurveSampleBuffer>> CAnimationClock::TakeBuffers() {
  std::vector<std::unique_ptr<CurveSampleBuffer>> taken = std::move(m_buffers);
  m_buffers.clear();
  m_names.clear();
  return taken;
}

bool CAnimationClock::OnTimer(UINT_PTR id) {
  switch (id) {
    case 1:
      OnRefreshTimer();
      return true;
    case 2:
      OnBlinkTimer1();
      return true;
    case 3:
      OnBlinkTimer2();
      return true;
    case 4:
      OnBlinkTimer3();
      return true;
    default:
      return false;
  }
}

void CAnimationClock::OnRefreshTimer() {
  m_phaseFlags[0] = 1;
  RunPass();
}

void CAnimationClock::RunPass() {
  // Returning here leaves the blink marks set for a later pass.
  if (ScriptsStopRequested()) return;
  std::int32_t time = 0;
  std::uint32_t milliseconds = 0;
  GetRunClock(time, milliseconds);
  const std::uint32_t tick = ::GetTickCount();
  if (IsIntervalDue(&m_dwLastSampleTick, tick, kSamplePeriodMs)) {
    const std::int64_t steady = GetSteadyMilliseconds();
    // A buffer may register another while it samples: walk by index.
    for (std::size_t i = 0; i < m_buffers.size(); ++i) {
      m_buffers[i]->Sample(time, static_cast<std::int32_t>(milliseconds), steady);
    }
  }
  for (std::uint8_t phase = 1; phase <= 3; ++phase) {
    if (m_phaseFlags[phase] != 0 && m_pTarget != nullptr) {
      // Cleared before the update, so that a mark set while the view updates is kept for the next
      // pass.
      m_phaseFlags[phase] = 0;
      m_pTarget->UpdatePass(phase, tick);
    }
  }
  m_phaseFlags[0] = 0;
  if (m_pTarget != nullptr) m_pTarget->UpdatePass(0, tick);
}

// The first buffer under a name wins, ignoring case: a later one is destroyed and the caller gets
// the existing one. A null buffer makes this a pure lookup. The returned pointer stays owned by
// the clock and dies with Reset.
CurveSampleBuffer* CAnimationClock::RegisterCurveSampleBuffer(const CString& name,
                                                              std::unique_ptr<CurveSampleBuffer> buffer) {
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    if (m_names[i].CompareNoCase(name) == 0) return m_buffers[i].get();
  }
  if (!buffer) return nullptr;
  std::int32_t time = 0;
  std::uint32_t milliseconds = 0;
  GetRunClock(time, milliseconds);
  CurveSampleBuffer* kept = buffer.get();
  m_buffers.push_back(std::move(buffer));
  m_names.push_back(name);
  kept->Sample(time, 0, GetSteadyMilliseconds());
  return kept;
}
