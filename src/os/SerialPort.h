// CSerialPort: a serial line on a terminal device through termios, with the
// settings, time-outs and modem lines in the terms the system's serial code
// is written in (baud rate, byte size 5..8, parity and stop-bit codes,
// read and write time-outs in milliseconds, modem status bits).
//
// Port names: "\\.\COM3" and "COM3" name port 3; its device is the one the
// port map gives for "COM3" (SetSerialPortMap), else "/dev/ttyS2" (port n
// is /dev/ttyS<n-1>). A name that starts with "/" is a device path itself.
//
// A port is opened exclusively (TIOCEXCL and an advisory lock), in raw mode
// (8 bits through unchanged, no echo, no line editing, no signals), with the
// receiver on and modem control ignored for opening. The destructor closes
// it.
//
// CPseudoTerminal opens a pseudo-terminal pair: its slave path opens as a
// port, its master end stands for the far side of the line (tests, local
// loops).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CString;

// Line settings, in the codes of the system's port-state record.
struct SerialLineSettings {
  std::uint32_t baudRate = 9600;
  std::uint8_t byteSize = 8;  // 5 to 8
  std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
  bool ctsFlow = false;       // hardware flow control (RTS/CTS)
  bool xonXoffOut = false;    // XON/XOFF on output
  bool xonXoffIn = false;     // XON/XOFF on input
};

// Time-outs in milliseconds, with the system's rules:
// - readInterval 0xFFFFFFFF with both read totals 0: a read returns at once
//   with what is there;
// - otherwise a read waits for all requested bytes, at most
//   readTotalMultiplier x count + readTotalConstant in total (both 0: no
//   limit) and, once a byte came, at most readInterval between two bytes
//   (0: no limit);
// - a write waits at most writeTotalMultiplier x count +
//   writeTotalConstant (both 0: no limit).
struct SerialTimeouts {
  std::uint32_t readInterval = 0;
  std::uint32_t readTotalMultiplier = 0;
  std::uint32_t readTotalConstant = 0;
  std::uint32_t writeTotalMultiplier = 0;
  std::uint32_t writeTotalConstant = 0;
};

class CSerialPort {
public:
  // Modem status bits (GetModemStatus).
  static constexpr std::uint32_t kCtsOn = 0x0010;
  static constexpr std::uint32_t kDsrOn = 0x0020;
  static constexpr std::uint32_t kRingOn = 0x0040;
  static constexpr std::uint32_t kRlsdOn = 0x0080;  // carrier detect

  CSerialPort() = default;
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Opens the port of that name (see the file comment); an open port is
  // closed first. False when the device cannot be opened, is no terminal, or
  // is held by another port.
  bool Open(const CString& name);
  // Takes over an open descriptor as it is (no settings are changed): the
  // master end of a pseudo-terminal, a descriptor handed in by a caller.
  bool Attach(int fd);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  int GetDescriptor() const { return m_fd; }
  const std::string& GetDevicePath() const { return m_device; }
  int GetLastError() const { return m_lastError; }

  bool GetSettings(SerialLineSettings& out) const;
  // Applies all settings at once; false (and nothing changed) when the
  // device refuses one of them or a code is out of range.
  bool SetSettings(const SerialLineSettings& settings);
  bool GetTimeouts(SerialTimeouts& out) const;
  bool SetTimeouts(const SerialTimeouts& timeouts);

  // True when the line's device has gone: the far end has hung up (a
  // pseudo-terminal's master end closed) or the device was removed (a USB
  // adapter pulled out). A port that is not open has not hung up.
  bool HasHungUp() const;
  // Bytes received and not yet read; -1 when it cannot be asked.
  int GetQueuedInput() const;
  // Bytes written and not yet sent on the line; -1 when it cannot be asked.
  int GetQueuedOutput() const;
  // Reads up to count bytes under the read time-outs; the number read, or
  // -1 when the device failed.
  int Read(void* buffer, int count);
  // Writes the bytes under the write time-outs; the number written (fewer
  // when the time ran out), or -1 when the device failed.
  int Write(const void* data, int count);
  // Reads / writes up to count bytes within timeoutMs of their own (0: what
  // can go at once), whatever time-outs are set; the stored time-outs are
  // neither used nor changed. The number transferred, or -1 when the device
  // failed.
  int ReadWithin(void* buffer, int count, int timeoutMs);
  int WriteWithin(const void* data, int count, int timeoutMs);
  // Discards received input and/or output not yet sent.
  bool Purge(bool input, bool output);

  // Modem lines. On a device without modem control (a pseudo-terminal) these
  // fail.
  bool GetModemStatus(std::uint32_t& bits) const;
  bool SetDtr(bool on);
  bool SetRts(bool on);

private:
  bool Fail() const;
  bool SetModemLine(int bit, bool on);

  int m_fd = -1;
  std::string m_device;
  SerialTimeouts m_timeouts;
  // 1.5 stop bits have no termios form: two are set and the code is kept.
  bool m_oneAndHalfStop = false;
  mutable int m_lastError = 0;
};

// The device path of a port name (see the file comment); "" for a name that
// is neither a port nor a path.
std::string ResolveSerialDevice(const CString& name);
// Port names (compared without regard to case, "COM3") and the device
// paths they stand for; replaces the whole map. The shell fills it from its
// port-mapping settings; tests point ports at pseudo-terminals.
void SetSerialPortMap(std::vector<std::pair<std::string, std::string>> map);

class CPseudoTerminal {
public:
  CPseudoTerminal() = default;
  ~CPseudoTerminal();
  CPseudoTerminal(const CPseudoTerminal&) = delete;
  CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

  // Opens a new pair; the slave end is put in raw mode.
  bool Open();
  int GetMasterDescriptor() const { return m_master; }
  // Hands the master end to the caller, who closes it from then on.
  int ReleaseMaster();
  const std::string& GetSlavePath() const { return m_slavePath; }
  void Close();

private:
  int m_master = -1;
  int m_slave = -1;  // held open so that the pair lives until Close
  std::string m_slavePath;
};
