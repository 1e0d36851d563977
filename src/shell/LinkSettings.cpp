/*
 * Reads the UDP port offset from the ini file, resetting it to 0 first so that each early return
 * leaves the default.
 */
#include "shell/LinkSettings.h"

#include <cctype>

#include "common/IniFile.h"
#include "os/FileSystem.h"

void CShellLinkEnvironment::Read(const CIniFile& ini) {
  m_nUdpPortOffset = 0;
  CString value;
  if (!ini.GetString("Link", "UdpPortOffset", value)) return;
  value.Trim();
  // Five digits reach at most 99999, so the sum cannot overflow before the range check.
  if (value.IsEmpty() || value.GetLength() > 5) return;
  std::int32_t number = 0;
  for (int i = 0; i < value.GetLength(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(value[i]))) return;
    number = number * 10 + (value[i] - '0');
  }
  if (number <= kMaxOffset) m_nUdpPortOffset = number;
}

void CShellLinkEnvironment::Load(const CString& iniPath) {
  m_nUdpPortOffset = 0;
  if (!FileExists(iniPath)) return;
  CIniFile ini;
  if (ini.Load(iniPath)) Read(ini);
}
