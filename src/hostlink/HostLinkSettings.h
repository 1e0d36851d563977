// The settings of the host link: which channel the main frame builds and
// how it may be reached, and what a download may change.
//
// Channel kind, serial port and baud rate come from the command line. The
// rest is read from the section "HostLink" of "System.ini" in the program
// directory:
//   Port              the TCP port the server listens on (39211; 0 lets the
//                     system choose a free one)
//   BindAddress       the local IPv4 address the TCP server listens on
//                     (127.0.0.1; "0.0.0.0" or "*" for every address)
//   AllowedPeers      IPv4 addresses of the peers the TCP server serves,
//                     separated by "," or ";" (none: 127.0.0.1 only; "*":
//                     any peer)
//   MassStorageRoots  folders ("\" paths, separated by ";") a downloaded
//                     mass-storage path must lie in (none: the program
//                     directory)
//   LocalChannel      the socket file of the local copy-data channel in the
//                     program directory ("VexoLink.sock")
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"

class CIniFile;

struct CHostLinkSettings {
  enum Kind { kSocket = 0, kSerial = 1, kCopyData = 2 };

  int linkKind = kSocket;
  std::uint32_t socketPort = 39211;
  std::uint32_t serialPort = 1;
  std::uint32_t baudRate = 57600;

  CString bindAddress = "127.0.0.1";
  // Peers served besides none: their IPv4 addresses (host order). Empty
  // means 127.0.0.1 alone.
  std::vector<std::uint32_t> allowedPeers;
  bool allowAnyPeer = false;

  std::vector<CString> massStorageRoots;
  CString localChannelName = "VexoLink.sock";

  // Whether the TCP server serves a peer of that address.
  bool IsPeerAllowed(std::uint32_t ip) const;
  // The folders a downloaded mass-storage path must lie in: the configured
  // roots, else the program directory.
  std::vector<CString> GetMassStorageRoots() const;
};

// Settings with every default, for channels built without a manager.
const CHostLinkSettings& DefaultHostLinkSettings();

// Takes the keys of the section "HostLink" that the ini file has; others
// keep their values. Malformed values are skipped.
void ReadHostLinkSettings(const CIniFile& ini, CHostLinkSettings& settings);
// ReadHostLinkSettings from "System.ini" in the program directory; false
// (settings unchanged) when there is no such file.
bool LoadHostLinkSettings(CHostLinkSettings& settings);
