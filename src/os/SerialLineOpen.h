// Opening a serial line as the port transport and the host link's serial
// channel both run it: by its port number, without flow control, with DTR
// and RTS up and the line time-outs of the port layer.
#pragma once

#include <cstdint>

#include "os/SerialPort.h"

// The modem status and control lines of a port. The default reads and sets
// the port's own lines; tests install a scripted source.
class IModemLines {
public:
  virtual ~IModemLines() = default;
  virtual bool GetModemStatus(CSerialPort& port, std::uint32_t& bits) = 0;
  virtual bool SetRts(CSerialPort& port, bool on) = 0;
  virtual bool SetDtr(CSerialPort& port, bool on) = 0;
};

// The port's own modem lines.
class CPortModemLines final : public IModemLines {
public:
  bool GetModemStatus(CSerialPort& port, std::uint32_t& bits) override { return port.GetModemStatus(bits); }
  bool SetRts(CSerialPort& port, bool on) override { return port.SetRts(on); }
  bool SetDtr(CSerialPort& port, bool on) override { return port.SetDtr(on); }
};

// The time-outs an open line runs with: a read waits only for bytes already
// queued, a write waits for the line to take its bytes.
SerialTimeouts SerialLineTimeouts();

// The frame of a line set together with the flow control at the open.
struct SerialFrame {
  std::uint32_t baudRate = 9600;
  std::uint8_t byteSize = 8;
  std::uint8_t parity = 0;
  std::uint8_t stopBits = 0;
};

// The step at which an open stopped; the port stays as that step left it.
enum class SerialOpenResult { kOk, kOpenFailed, kStateRead, kStateWrite };

// Opens "\\.\COM<number>" into `port`, turns every flow control off (and sets
// `frame` with it unless null: the line keeps its own frame then), raises DTR
// and RTS through `lines` (a line without modem control, such as a
// pseudo-terminal, has none to raise: that does not fail the open) and sets
// the line time-outs.
SerialOpenResult OpenSerialLine(CSerialPort& port, std::uint32_t number, const SerialFrame* frame, IModemLines& lines);
