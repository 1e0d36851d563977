/*
 * Reads the link's settings from an ini file and answers questions about them.
 * LoadHostLinkSettings loads System.ini and hands it to ReadHostLinkSettings, which overwrites the
 * caller's object key by key, so values set beforehand survive where a key is absent.
 * IsPeerAllowed and GetMassStorageRoots apply the fallbacks for empty lists when they are called,
 * so the stored lists themselves stay empty.
 */
#include "hostlink/HostLinkSettings.h"

#include <cstring>
#include <string>

#include "common/IniFile.h"
#include "common/ShellServices.h"
#include "os/Socket.h"

namespace {

const char* const kSection = "HostLink";

// The pieces of a list value between the separators, trimmed, empties
// dropped. Separators are ASCII, so no GBK trail byte is ever one.
std::vector<CString> SplitList(const CString& value, const char* separators) {
  std::vector<CString> parts;
  CString current;
  const std::string& s = value.str();
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsGbkLeadByte(c) && i + 1 < s.size()) {
      current += s[i];
      current += s[++i];
      continue;
    }
    if (std::strchr(separators, s[i]) != nullptr) {
      current.Trim();
      if (!current.IsEmpty()) parts.push_back(current);
      current.Empty();
      continue;
    }
    current += s[i];
  }
  current.Trim();
  if (!current.IsEmpty()) parts.push_back(current);
  return parts;
}

// A TCP port in plain decimal digits, 0 to 65535.
bool ParsePort(const CString& text, std::uint32_t& port) {
  const std::string& s = text.str();
  // At most five digits keep value at 99999 or below, so the sum cannot overflow before the range
  // check: "65535" passes, while "65536" fails and port keeps its value.
  if (s.empty() || s.size() > 5) return false;
  std::uint32_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return false;
  port = value;
  return true;
}

}  // namespace

const CHostLinkSettings& DefaultHostLinkSettings() {
  static const CHostLinkSettings defaults;
  return defaults;
}

bool CHostLinkSettings::IsPeerAllowed(std::uint32_t ip) const {
  if (allowAnyPeer) return true;
  if (allowedPeers.empty()) return ip == kLoopbackIPv4;
  for (std::uint32_t peer : allowedPeers) {
    if (peer == ip) return true;
  }
  return false;
}

std::vector<CString> CHostLinkSettings::GetMassStorageRoots() const {
  if (!massStorageRoots.empty()) return massStorageRoots;
  return {GetAppDirectory()};
}

void ReadHostLinkSettings(const CIniFile& ini, CHostLinkSettings& settings) {
  CString value;
  if (ini.GetString(kSection, "Port", value)) {
    value.Trim();
    ParsePort(value, settings.socketPort);
  }
  if (ini.GetString(kSection, "BindAddress", value)) {
    value.Trim();
    std::uint32_t ip = 0;
    if (ParseIPv4(value.str(), ip)) settings.bindAddress = value;
  }
  if (ini.GetString(kSection, "AllowedPeers", value)) {
    // A key that is present replaces the earlier list even when none of its parts parse; the list
    // is then empty and IsPeerAllowed accepts the loopback address alone.
    settings.allowedPeers.clear();
    settings.allowAnyPeer = false;
    for (const CString& part : SplitList(value, ",; \t")) {
      std::uint32_t ip = 0;
      if (part == "*") {
        settings.allowAnyPeer = true;
      } else if (ParseIPv4(part.str(), ip) && ip != 0) {
        settings.allowedPeers.push_back(ip);
      }
    }
  }
  if (ini.GetString(kSection, "MassStorageRoots", value)) {
    // Split at ";" alone, since a folder name may hold spaces or commas. A value that names no
    // folder empties the list, which makes GetMassStorageRoots fall back to the program directory.
    settings.massStorageRoots = SplitList(value, ";");
  }
  if (ini.GetString(kSection, "LocalChannel", value)) {
    value.Trim();
    if (!value.IsEmpty()) settings.localChannelName = value;
  }
}

bool LoadHostLinkSettings(CHostLinkSettings& settings) {
  CIniFile ini;
  if (!ini.Load(GetAppFilePath("System.ini"))) return false;
  ReadHostLinkSettings(ini, settings);
  return true;
}
