/*
 * Turns command-line arguments into settings fields and reads the COM-name mapping table from an
 * ini file. ParseParam cuts each option's text out of an argument and passes it to the parser for
 * its letter; fields that no option addresses keep their earlier values. CPortMap holds names and
 * values in two parallel arrays, which Load fills and the lookups read by the same index.
 */
#include "shell/RuntimeAppCommandLine.h"

#include <cstdio>
#include <cstdlib>

#include "common/IniFile.h"
#include "os/Encoding.h"
#include "os/FileSystem.h"

namespace {

// From the letter after "/<letter>" up to just before the next "/", or to
// the end; false when the option is not there.
bool OptionText(const CString& text, const char* option, CString& out) {
  const int at = text.Find(option);
  if (at < 0) return false;
  const int next = text.Find('/', at + 1);
  out = next < 0 ? text.Mid(at + 1) : text.Mid(at + 1, next - at - 1);
  return true;
}

}  // namespace

void CRunCommandLineInfo::ParseParam(const char* param, bool /*isFlag*/, bool /*isLast*/) {
  if (!param) return;
  // The slash is put back so that the first option is found in the same way as later ones; one
  // argument such as "CN/S:N" can therefore set both link mode and idle display.
  CString text("/");
  text += param;
  CString option;
  if (OptionText(text, "/I", option)) ParseSkin(option);
  if (OptionText(text, "/C", option)) ParseLink(option);
  if (OptionText(text, "/S", option)) ParseIdle(option);
}

void CRunCommandLineInfo::ParseSkin(CString option) {
  option = option.Mid(1);
  if (!option.IsEmpty() && option[0] == ':') m_strSkinFile = option.Mid(1);
}

void CRunCommandLineInfo::ParseLink(CString option) {
  option = option.Mid(1);
  if (option.IsEmpty()) return;
  const char mode = option[0];
  option = option.Mid(1);
  switch (mode) {
    case 'E':
    case 'e':
      m_nLinkMode = kLinkCopyData;
      return;
    case 'N':
    case 'n':
      m_nLinkMode = kLinkSocket;
      return;
    case 'S':
    case 's':
      m_nLinkMode = kLinkSerial;
      break;
    default:
      return;
  }
  if (option.IsEmpty() || option[0] != ':') return;
  option = option.Mid(1);
  const long port = std::atol(option.c_str());
  // For "/CS:3,9600" atol stops at the comma and gives port 3; a port outside 1 to 32, or text
  // without a number, becomes 1.
  m_nSerialPort = port < 1 || port > 32 ? 1 : static_cast<std::int32_t>(port);
  const int comma = option.Find(',');
  if (comma >= 1) {
    const long baud = std::atol(option.Mid(comma + 1).c_str());
    // An out-of-range rate such as 100 becomes 115200, while a missing comma leaves the rate as it
    // was.
    m_nBaudRate = baud < 300 || baud > 256000 ? 115200 : static_cast<std::int32_t>(baud);
  }
}

void CRunCommandLineInfo::ParseIdle(CString option) {
  option.Trim();
  option = option.Mid(1);
  if (!option.IsEmpty() && option[0] == ':') option = option.Mid(1);
  if (!option.IsEmpty() && (option[0] == 'N' || option[0] == 'n')) m_nIdleDisplay = 0;
}

bool CPortMap::Load(const CString& iniPath) {
  // Both arrays are cleared before the file is tried, so a failed load leaves no old entries
  // behind.
  m_arrKeys.RemoveAll();
  m_arrValues.RemoveAll();
  if (!FileExists(iniPath)) return false;
  CIniFile ini;
  if (!ini.Load(iniPath)) return false;
  const CString section = GbkFromUtf8("串口映射表");
  for (int n = 0; n <= 256; ++n) {
    char key[16];
    std::snprintf(key, sizeof key, "COM%d", n);
    CString value;
    if (!ini.GetString(section, key, value)) continue;
    value.Trim();
    if (value.IsEmpty()) continue;
    m_arrKeys.Add(key);
    m_arrValues.Add(value);
  }
  return true;
}

CString CPortMap::MapPortName(const CString& name) const {
  for (int i = 0; i < m_arrKeys.GetSize(); ++i) {
    if (m_arrKeys[i].CompareNoCase(name) == 0) return m_arrValues[i];
  }
  return name;
}

std::vector<std::pair<std::string, std::string>> CPortMap::ToSerialPortMap() const {
  std::vector<std::pair<std::string, std::string>> map;
  for (int i = 0; i < m_arrKeys.GetSize(); ++i) {
    // Load stores no blank value, so there is a first character to test.
    const CString& value = m_arrValues[i];
    // Port names and folder paths are resolved by the serial layer itself;
    // a device path is handed over as the file system spells it.
    std::string device = value[0] == '/' ? Utf8FromGbk(value) : value.str();
    map.emplace_back(m_arrKeys[i].str(), std::move(device));
  }
  return map;
}
