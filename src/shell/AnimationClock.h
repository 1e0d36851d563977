// CAnimationClock: the four timers that pace what a user window shows.
// Timer 1 is the refresh phase (0); timers 2 to 4 are the blink phases 1 to
// 3. A blink timer only marks its phase; every refresh tick runs one pass:
// the registered curve sample buffers sample (at most once per 100 ms), then
// the view's update pass runs for each marked blink phase and for the
// refresh phase. The clock also keeps the registry of the curves' sample
// buffers by name. Everything runs on the UI thread; other threads reach the
// clock only through Kick, which posts the pass to the owner window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "curves/CurveSampleBuffer.h"
#include "os/CString.h"
#include "os/WinTypes.h"

// What a pass drives: the view's update pass of one phase (0 refresh, 1 to
// 3 blink phases) at the tick; true when anything changed or was pending.
class IAnimationPassTarget {
public:
  virtual ~IAnimationPassTarget() = default;
  virtual bool UpdatePass(std::uint8_t phase, std::uint32_t tick) = 0;
};

// The periods of the four timers in ms (the control document's fields,
// corrected by the run scheduler before the first start).
struct CAnimationPeriods {
  std::int32_t refresh = 333;
  std::int32_t blink1 = 600;
  std::int32_t blink2 = 888;
  std::int32_t blink3 = 1000;
};

// The interval test of the pass: true (and now stored) when the stored tick
// lies after now (the tick count wrapped) or stored + period < now.
bool IsIntervalDue(std::uint32_t* lastTick, std::uint32_t now, std::uint32_t period);

class CAnimationClock final : public ICurveSampleRegistry {
public:
  // The refresh timer's id; the blink timers are 2, 3 and 4.
  static constexpr UINT_PTR kRefreshTimerId = 1;
  static constexpr UINT_PTR kLastTimerId = 4;
  // Posted to the owner window by Kick; the owner hands it to OnKick.
  static constexpr UINT kMsgKick = 0x83F1;
  static constexpr std::uint32_t kSamplePeriodMs = 100;

  CAnimationClock();
  ~CAnimationClock() override;
  CAnimationClock(const CAnimationClock&) = delete;
  CAnimationClock& operator=(const CAnimationClock&) = delete;

  void SetOwnerWindow(HWND owner) { m_hOwner = owner; }
  // The view (not owned); null while there is none.
  void SetPassTarget(IAnimationPassTarget* target) { m_pTarget = target; }
  void SetPeriods(const CAnimationPeriods& periods) { m_periods = periods; }
  const CAnimationPeriods& GetPeriods() const { return m_periods; }

  // Sets timers 1 to 4 of the owner window with the periods.
  void Start();
  // Kills timers 1 to 4.
  void Stop();
  bool IsRunning() const { return m_bRunning; }
  // Any thread: asks for a pass on the UI thread after the current message.
  void Kick();
  // The owner's handling of kMsgKick: as a tick of timer 1.
  void OnKick() { OnRefreshTimer(); }
  // Deletes every registered buffer (run start and stop).
  void Reset();
  // Hands every registered buffer over and forgets them: they are sampled
  // no more and found by name no more.
  std::vector<std::unique_ptr<CurveSampleBuffer>> TakeBuffers();

  // The owner's WM_TIMER for ids 1 to 4; false for another id.
  bool OnTimer(UINT_PTR id);
  void OnRefreshTimer();
  void OnBlinkTimer1() { m_phaseFlags[1] = 1; }
  void OnBlinkTimer2() { m_phaseFlags[2] = 1; }
  void OnBlinkTimer3() { m_phaseFlags[3] = 1; }
  void RunPass();

  bool IsPhaseMarked(int phase) const { return phase >= 0 && phase < 4 && m_phaseFlags[phase] != 0; }
  std::size_t GetBufferCount() const { return m_buffers.size(); }
  // Tick of the last sampling cycle (0 at program start).
  std::uint32_t GetLastSampleTick() const { return m_dwLastSampleTick; }

  // ICurveSampleRegistry
  CurveSampleBuffer* RegisterCurveSampleBuffer(const CString& name,
                                               std::unique_ptr<CurveSampleBuffer> buffer) override;

private:
  HWND m_hOwner = nullptr;
  IAnimationPassTarget* m_pTarget = nullptr;
  CAnimationPeriods m_periods;
  bool m_bRunning = false;
  BYTE m_phaseFlags[4] = {0, 0, 0, 0};
  std::uint32_t m_dwLastSampleTick = 0;
  std::vector<std::unique_ptr<CurveSampleBuffer>> m_buffers;
  std::vector<CString> m_names;
};

// The frame's clock (g_pAnimationClock), set by its constructor; null
// before and after.
CAnimationClock* GetAnimationClock();
