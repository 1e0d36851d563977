// The link devices' settings of "System.ini", section "[Link]":
//   UdpPortOffset  added to the UDP link's port numbers (101 to 199) for the
//                  port bound and sent to, decimal 0 to 65000; 0 by default
//                  and for a malformed value. Both stations of a link use
//                  the same offset.
// Installed as the link devices' environment at start-up.
#pragma once

#include <cstdint>

#include "ports/LinkEnvironment.h"

class CIniFile;
class CString;

class CShellLinkEnvironment final : public ILinkEnvironment {
public:
  static constexpr std::int32_t kMaxOffset = 65000;
  std::int32_t GetUdpPortOffset() const override { return m_nUdpPortOffset; }
  void Read(const CIniFile& ini);
  // Reads the file when it exists; the defaults otherwise.
  void Load(const CString& iniPath);

private:
  std::int32_t m_nUdpPortOffset = 0;
};
