// Shut-down and restart of the computer. The runtime does not power the
// machine off by itself: it starts the command that the settings name for
// each, "ShutDownCommand" and "RestartCommand" of the section "Power" in
// "System.ini" in the program directory. The command is started directly
// (split into arguments, never through a shell); without a command nothing
// happens, which is the default.
#pragma once

#include "os/CString.h"

class IFrmPowerControl {
public:
  virtual ~IFrmPowerControl() = default;
  // True when a command was named and started.
  virtual bool ShutDown() = 0;
  virtual bool Restart() = 0;
};

class CFrmSettingsPowerControl final : public IFrmPowerControl {
public:
  static constexpr const char* kSection = "Power";
  static constexpr const char* kShutDownKey = "ShutDownCommand";
  static constexpr const char* kRestartKey = "RestartCommand";

  bool ShutDown() override { return RunCommand(kShutDownKey); }
  bool Restart() override { return RunCommand(kRestartKey); }

  // The command of the key, trimmed; empty when none is named.
  static CString ReadCommand(const char* key);

private:
  static bool RunCommand(const char* key);
};
