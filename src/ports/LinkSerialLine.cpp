#include "ports/LinkSerialLine.h"

#include <vector>

#include "os/Clock.h"
#include "ports/DevCommBase.h"

std::uint32_t LinkBaudRate(std::int32_t index) {
  static constexpr std::uint32_t kRates[] = {110,   300,   600,   1200,   2400,   4800,   9600, 14400,
                                             19200, 38400, 56000, 57600, 115200, 128000, 256000};
  if (index < 0 || index >= static_cast<std::int32_t>(sizeof kRates / sizeof kRates[0])) return 9600;
  return kRates[index];
}

std::int32_t OpenLinkSerialLine(ILinkSerialLine& line, const CDevCommBase& link, std::int32_t& portNumber) {
  portNumber = link.GetPropertyNumber(0);
  CString name;
  name.Format("COM%d", portNumber + 1);
  if (!line.Open(name)) return -2;
  SerialLineSettings settings;
  if (!line.GetSettings(settings)) return -8;
  // Binary, no flow control of either kind: the modem lines stay on.
  settings.ctsFlow = false;
  settings.xonXoffOut = false;
  settings.xonXoffIn = false;
  if (!line.SetSettings(settings)) return -9;
  // The links read only the bytes that wait, so a read returns at once;
  // writes are bounded per slice (see the links' write steps).
  SerialTimeouts timeouts;
  timeouts.readInterval = 0xFFFFFFFFu;
  timeouts.writeTotalMultiplier = 2;
  timeouts.writeTotalConstant = 500;
  line.SetTimeouts(timeouts);
  SerialLineSettings chosen;
  if (!line.GetSettings(chosen)) {
    line.Close();
    return -3;
  }
  chosen.baudRate = LinkBaudRate(link.GetPropertyNumber(1));
  chosen.byteSize = link.GetPropertyNumber(2) == 2 ? 7 : 8;
  const std::int32_t parity = link.GetPropertyNumber(3);
  chosen.parity = parity == 1 ? 1 : parity == 2 ? 2 : 0;
  const std::int32_t stop = link.GetPropertyNumber(4);
  if (stop == 0) chosen.stopBits = 0;
  if (stop == 1) chosen.stopBits = 2;
  if (!line.SetSettings(chosen)) {
    line.Close();
    return -4;
  }
  return 0;
}

bool ReadWaitingBytes(ILinkSerialLine& line, CByteArray& out, bool pauseBetweenReads) {
  int waiting = line.QueuedInput();
  if (waiting < 0) return false;
  // Bounded: a line that never stops delivering cannot hold the thread.
  for (int round = 0; waiting > 0 && round < 1000; ++round) {
    std::vector<BYTE> chunk(static_cast<size_t>(waiting));
    const int n = line.Read(chunk.data(), waiting);
    if (n <= 0) break;
    out.Append(chunk.data(), n);
    if (n < waiting) break;
    if (pauseBetweenReads) ::Sleep(10);
    waiting = line.QueuedInput();
    if (waiting < 0) return false;
  }
  return true;
}
