// The serial line of the modem and multi-port card links, as narrow as they
// use it: open by port name, the line settings and time-outs, writes, the
// bytes waiting and reads of them, the modem status lines and a flush.
// CLinkSerialPort puts it on the system's serial port; tests give the links
// a line of their own (a modem emulation, a shared bus).
#pragma once

#include <cstdint>
#include <memory>

#include "os/CString.h"
#include "os/Collections.h"
#include "os/SerialPort.h"

class ILinkSerialLine {
public:
  virtual ~ILinkSerialLine() = default;
  // "COM3" and the like, mapped by the serial layer's port map.
  virtual bool Open(const CString& portName) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual bool GetSettings(SerialLineSettings& out) = 0;
  virtual bool SetSettings(const SerialLineSettings& settings) = 0;
  virtual bool SetTimeouts(const SerialTimeouts& timeouts) = 0;
  // Bytes written (fewer when the write time ran out), -1 when it failed.
  virtual int Write(const BYTE* data, int count) = 0;
  // Bytes waiting to be read; -1 for a line error.
  virtual int QueuedInput() = 0;
  // Up to count bytes; -1 when the read failed.
  virtual int Read(BYTE* buffer, int count) = 0;
  virtual bool GetModemStatus(std::uint32_t& bits) = 0;
  virtual bool Flush() = 0;
};

class CLinkSerialPort final : public ILinkSerialLine {
public:
  bool Open(const CString& portName) override { return m_port.Open(portName); }
  void Close() override { m_port.Close(); }
  bool IsOpen() const override { return m_port.IsOpen(); }
  bool GetSettings(SerialLineSettings& out) override { return m_port.GetSettings(out); }
  bool SetSettings(const SerialLineSettings& settings) override { return m_port.SetSettings(settings); }
  bool SetTimeouts(const SerialTimeouts& timeouts) override { return m_port.SetTimeouts(timeouts); }
  int Write(const BYTE* data, int count) override { return m_port.Write(data, count); }
  int QueuedInput() override { return m_port.GetQueuedInput(); }
  int Read(BYTE* buffer, int count) override { return m_port.Read(buffer, count); }
  bool GetModemStatus(std::uint32_t& bits) override { return m_port.GetModemStatus(bits); }
  // The port's writes wait until the bytes are taken: nothing to flush.
  bool Flush() override { return m_port.IsOpen(); }

private:
  CSerialPort m_port;
};

class CDevCommBase;

// Opening a link's port from its properties 1 to 5 (port number, baud-rate
// table index, byte size, parity, stop bits): 0, or -2 the port did not
// open, -8/-9 its state could not be read/written, -3/-4 the same for the
// line settings (the line is closed again on -3 and -4). portNumber gets
// the 0-based port number.
std::int32_t OpenLinkSerialLine(ILinkSerialLine& line, const CDevCommBase& link, std::int32_t& portNumber);
// The baud rate of a table index: 0 110, 1 300, ... 14 256000, else 9600.
std::uint32_t LinkBaudRate(std::int32_t index);
// Reads every waiting byte into out (appending); false for a line error.
// Between reads the stop test may end the reading.
bool ReadWaitingBytes(ILinkSerialLine& line, CByteArray& out, bool pauseBetweenReads);
