/*
 * Forwards each service call to the platform: window messages go to the installed main-window
 * target, clock fields become epoch seconds for the setter's apply function, and serial channels
 * come from one owned manager. The setter's two entry points share one path and differ only in
 * whether the caller learns the outcome.
 */
#include "script/RunServicesOnPlatform.h"

#include <ctime>

#include "os/Messages.h"
#include "os/Time.h"

void CBuiltinMainWindowOnTarget::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  // Read once into a local, so the null test and the call use the same window.
  const HWND target = GetMainWindowTarget();
  if (target != nullptr) PostMessage(target, message, wParam, lParam);
}

LRESULT CBuiltinMainWindowOnTarget::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND target = GetMainWindowTarget();
  return target != nullptr ? SendMessage(target, message, wParam, lParam) : 0;
}

void CSystemClockSetter::SetLocalTime(int year, int month, int day, int hour, int minute, int second) {
  TrySetLocalTime(year, month, day, hour, minute, second);
}

bool CSystemClockSetter::TrySetLocalTime(int year, int month, int day, int hour, int minute, int second) {
  const std::int64_t seconds = CTime(year, month, day, hour, minute, second, -1).GetTime();
  // A negative time counts as failure, and the clock is left alone.
  if (seconds < 0) return false;
  return m_apply(seconds) == 0;
}

// The fraction of the present second is kept, as the fields set only whole
// seconds.
int CSystemClockSetter::ApplyToSystemClock(std::int64_t seconds) {
  timespec t{};
  // If the clock can't be read, the new time starts on a whole second.
  if (clock_gettime(CLOCK_REALTIME, &t) != 0) t.tv_nsec = 0;
  t.tv_sec = static_cast<time_t>(seconds);
  return clock_settime(CLOCK_REALTIME, &t);
}

CSerialChannelSourceOnPorts::CSerialChannelSourceOnPorts() : m_channels(std::make_unique<CSerialPortChannels>()) {}

CSerialChannelSourceOnPorts::~CSerialChannelSourceOnPorts() = default;

// Ownership stays here: the pointer must not be used after this object is gone.
ISerialChannels* CSerialChannelSourceOnPorts::GetChannels() { return m_channels.get(); }
