// The run's built-in services that stand on the platform alone: the main
// window as the window core's main-window target, the computer's clock, and
// a channel manager of the script serial ports over the platform's serial
// ports.
#pragma once

#include <cstdint>
#include <memory>

#include "script/DataBuiltinServices.h"
#include "script/SerialBuiltins.h"
#include "script/TimeBuiltins.h"

// Posts and sends to the main-window target the shell installed
// (SetMainWindowTarget). Without one nothing is queued (a message without a
// target would land in the calling thread's own queue) and Send answers 0.
class CBuiltinMainWindowOnTarget final : public IBuiltinMainWindow {
public:
  void Post(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Sets the computer's clock (CLOCK_REALTIME) to a local date and time,
// daylight saving decided by the time zone. Needs the right to change the
// system time; only TrySetLocalTime reports a refusal.
class CSystemClockSetter final : public ISystemClockSetter {
public:
  // How the new calendar time is applied: 0 on success. The default sets
  // the system's real-time clock; tests pass a recorder.
  using Apply = int (*)(std::int64_t seconds);

  CSystemClockSetter() = default;
  explicit CSystemClockSetter(Apply apply) : m_apply(apply) {}

  void SetLocalTime(int year, int month, int day, int hour, int minute, int second) override;
  bool TrySetLocalTime(int year, int month, int day, int hour, int minute, int second) override;

  static int ApplyToSystemClock(std::int64_t seconds);

private:
  Apply m_apply = &ApplyToSystemClock;
};

// The script ports' channel manager for the life of this object: port n is
// "COMn", opened on first use (CSerialPortChannels).
class CSerialChannelSourceOnPorts final : public ISerialChannelSource {
public:
  CSerialChannelSourceOnPorts();
  ~CSerialChannelSourceOnPorts() override;
  ISerialChannels* GetChannels() override;

private:
  std::unique_ptr<CSerialPortChannels> m_channels;
};
