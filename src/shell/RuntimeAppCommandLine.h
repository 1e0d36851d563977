// The runtime's command line and its serial-port mapping table.
//   /I:<skin file>          the skin file, relative to the program directory
//   /CN /CE /CS:<port>,<baud>  host link over a socket, copy-data messages or
//                            a serial line
//   /S:N                     accepted; clears the idle-display field only
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"

class CRunCommandLineInfo {
public:
  static constexpr std::int32_t kLinkSocket = 0;
  static constexpr std::int32_t kLinkSerial = 1;
  static constexpr std::int32_t kLinkCopyData = 2;

  // One argument as the framework hands it over: a leading "/" or "-" of a
  // flag argument already removed.
  void ParseParam(const char* param, bool isFlag, bool isLast);

  CString m_strSkinFile;
  std::int32_t m_nLinkMode = kLinkSocket;
  std::int32_t m_nSocketPort = 39211;
  std::int32_t m_nSerialPort = 1;
  std::int32_t m_nBaudRate = 57600;
  std::int32_t m_nIdleDisplay = 1;

private:
  void ParseSkin(CString option);
  void ParseLink(CString option);
  void ParseIdle(CString option);
};

// "System.ini" of the program directory, section "串口映射表": the keys
// "COM0" to "COM256" whose values are not blank, in that order.
class CPortMap {
public:
  // A missing file leaves the table empty. True when the file was read.
  bool Load(const CString& iniPath);
  // The mapped value of the first key equal to name (any case), else name.
  CString MapPortName(const CString& name) const;
  // The table in the form of the serial layer's port map (SetSerialPortMap):
  // each key with its value, a value that is a device path ("/...") in the
  // system's encoding. Installed at start-up, so that a port opened by name
  // ("\\.\COM3") reaches the mapped device.
  std::vector<std::pair<std::string, std::string>> ToSerialPortMap() const;

  const CStringArray& Keys() const { return m_arrKeys; }
  const CStringArray& Values() const { return m_arrValues; }

private:
  CStringArray m_arrKeys;
  CStringArray m_arrValues;
};
