/*
 * Reads the command from System.ini afresh for every request and starts it, so an edited setting
 * counts from the next request; an unreadable file or blank command gives false.
 */
#include "shell/FrmMainPower.h"

#include "common/IniFile.h"
#include "common/ShellServices.h"
#include "os/SystemServices.h"
#include "ui/Window.h"

CString CFrmSettingsPowerControl::ReadCommand(const char* key) {
  CIniFile ini;
  CString command;
  if (!ini.Load(GetAppFilePath("System.ini"))) return command;
  if (!ini.GetString(kSection, key, command)) return CString();
  command.Trim();
  return command;
}

bool CFrmSettingsPowerControl::RunCommand(const char* key) {
  const CString command = ReadCommand(key);
  if (command.IsEmpty()) return false;
  return GetSystemServices().StartProgram(command, SW_SHOWNORMAL);
}
