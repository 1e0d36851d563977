/*
 * Opens a numbered port and writes its settings back over those just read, so that without a frame
 * the line keeps its rate and format; the modem lines follow once the settings are accepted.
 */
#include "os/SerialLineOpen.h"

#include "os/CString.h"

SerialTimeouts SerialLineTimeouts() {
  SerialTimeouts t;
  t.readInterval = 0xFFFF0000u;
  t.readTotalMultiplier = 100;
  t.readTotalConstant = 0xFFFF0000u;
  t.writeTotalMultiplier = 100;
  t.writeTotalConstant = 0xFFFFFFFFu;
  return t;
}

SerialOpenResult OpenSerialLine(CSerialPort& port, std::uint32_t number, const SerialFrame* frame, IModemLines& lines) {
  CString name;
  // The escaped text yields "\\.\COM3" for 3, a form ResolveSerialDevice cuts back to "COM3".
  name.Format("\\\\.\\COM%u", number);
  if (!port.Open(name)) return SerialOpenResult::kOpenFailed;
  SerialLineSettings state;
  if (!port.GetSettings(state)) return SerialOpenResult::kStateRead;
  if (frame) {
    state.baudRate = frame->baudRate;
    state.byteSize = frame->byteSize;
    state.parity = frame->parity;
    state.stopBits = frame->stopBits;
  }
  state.ctsFlow = false;
  state.xonXoffOut = false;
  state.xonXoffIn = false;
  if (!port.SetSettings(state)) return SerialOpenResult::kStateWrite;
  lines.SetDtr(port, true);
  lines.SetRts(port, true);
  port.SetTimeouts(SerialLineTimeouts());
  return SerialOpenResult::kOk;
}
