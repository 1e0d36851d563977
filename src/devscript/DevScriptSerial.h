// The script device's serial, parent-port and I/O-port operations.
//
// The serial operations work on the line the script device shares with its
// serial parent, without the parent's port lock (all devices under one port
// device run on the same collection thread). Each transfer waits on the
// descriptor with its own deadline, so the parent's time-outs are never
// changed; every wait ends early once the device's thread is stopping, so a
// silent peer never holds up a run stop. Line states: no serial parent (the
// calls fail as a failed system call would), a serial parent whose port is
// closed (each operation answers its not-open code first), an open line.
//
// The port-I/O library "vexoext" is loaded from the program directory when
// the device attaches; its exports are looked up at every call.
#pragma once

#include <atomic>
#include <cstdint>

#include "devscript/DevScriptPorts.h"
#include "os/DynamicLibrary.h"

class CDevHalComm;
class CDevHalTcpip;
class CSerialPort;

class CDevScriptSerial final : public IDevScriptPorts {
public:
  // Write time-out, single-byte and bulk read time-outs, wait step (ms).
  static constexpr std::int32_t kWriteMs = 300000;
  static constexpr std::int32_t kByteReadMs = 10;
  static constexpr std::int32_t kBulkReadMs = 50;
  static constexpr std::int32_t kStepMs = 10;
  static constexpr std::int32_t kPatternPauseMs = 20;

  CDevScriptSerial() = default;
  ~CDevScriptSerial() override;
  CDevScriptSerial(const CDevScriptSerial&) = delete;
  CDevScriptSerial& operator=(const CDevScriptSerial&) = delete;

  // The parent port device (none, a serial or a TCP/IP port device).
  void BindParents(CDevHalComm* serial, CDevHalTcpip* tcpip);
  // A line of its own in place of the serial parent's (tests).
  void BindLine(CSerialPort* line) { m_pLine = line; }
  // The flag that ends every wait (the collection thread's stopping mark).
  void SetStopFlag(const std::atomic<bool>* stop) { m_pStop = stop; }

  // The port-I/O library: loads "vexoext" from the program directory
  // unless loaded; false when it cannot be loaded. OpenPortIo calls its
  // OpenPort; ClosePortIo its ClosePort when the handle is not 0, then frees
  // the library.
  bool LoadPortIoLibrary();
  bool IsPortIoLoaded() const { return m_portIo.IsLoaded(); }
  void OpenPortIo();
  void ClosePortIo();

  // IDevScriptPorts
  int SerialWrite(const CByteArray& data, std::int32_t length) override;
  int SerialReadByte(BYTE& byte, std::int32_t timeoutMs) override;
  int SerialReadCount(CByteArray& out, std::int32_t count, std::int32_t timeoutMs) override;
  int SerialReadUntil(CByteArray& out, const CByteArray& pattern, std::int32_t patternLength,
                      std::int32_t timeoutMs) override;
  int SerialWriteReadUntil(const CByteArray& data, std::int32_t writeLength, CByteArray& out,
                           const CByteArray& pattern, std::int32_t patternLength, std::int32_t timeoutMs) override;
  int SerialWriteReadCount(const CByteArray& data, std::int32_t writeLength, CByteArray& out,
                           std::int32_t readCount, std::int32_t timeoutMs) override;
  int ReadSerialText(CString& out, std::int32_t count, std::int32_t timeoutMs) override;
  int SerialWriteReadUntilText(const CString& text, CString& out, const CString& terminator,
                               std::int32_t timeoutMs) override;
  int SerialWriteReadCountText(const CString& text, CString& out, std::int32_t readCount,
                               std::int32_t timeoutMs) override;
  int SerialReadUntilText(CString& out, const CString& terminator, std::int32_t timeoutMs) override;
  int WriteSerialByte(BYTE byte) override;
  int PurgeSend() override;
  int PurgeReceive() override;
  int PurgeBoth() override;
  int GetSerialParity() override;
  int GetSerialStopBits() override;
  int GetSerialByteSize() override;
  int GetSerialBaudRate() override;
  int WriteParent(const CByteArray& data) override;
  int WriteParentText(const CString& text) override;
  int ReadParent(CByteArray& out) override;
  int SetParityText(const CString& text) override;
  int SetBaudRateText(const CString& text) override;
  int SetStopBitsText(const CString& text) override;
  std::int32_t GetPortIoHandle() const override { return m_nPortIoHandle; }
  void* FindPortIoExport(const char* name) const override;

private:
  class CReadLoop;
  // The codes of a reading loop: a failed queue read, a failed byte read, a
  // read of no byte, an empty pattern met with a byte due (0: not checked).
  struct LoopCodes {
    int queueFailed;
    int readFailed;
    int nothingRead;
    int emptyPattern;
  };
  // Reads byte by byte into out until the first `length` bytes of the
  // pattern are found, the time-out passes or the thread stops: 0, or the
  // code of the failure.
  int RunReadLoop(CByteArray& out, const CByteArray& pattern, std::int32_t length, std::int32_t timeoutMs,
                  const LoopCodes& codes) const;
  // The same over a terminator text: the length of the text read (up to its
  // first zero byte) into out, or the code (a failed queue read empties out).
  int TextReadLoop(CString& out, const CString& terminator, std::int32_t timeoutMs, const LoopCodes& codes) const;
  enum class Line : std::uint8_t { kNone, kClosed, kOpen };
  Line State() const;
  CSerialPort* OpenLine() const;
  bool Stopping() const { return m_pStop != nullptr && m_pStop->load(); }
  // The input queue, -1 when it cannot be read (no line, a failed device).
  int Queue() const;
  // Sleeps up to ms unless stopping; false when stopping.
  bool Pause(std::int32_t ms) const;
  // Waits in 10 ms steps while the queue holds fewer than count bytes and
  // the time-out has not passed: the last queue size, -1 on failure.
  int WaitForBytes(std::int32_t count, std::int32_t timeoutMs, std::uint32_t start) const;
  // count bytes in ms: the number transferred, -1 for a count of 0 or no
  // line, -2 for a failed device.
  int ReadBytes(BYTE* out, std::int32_t count, std::int32_t timeoutMs) const;
  int WriteBytes(const BYTE* data, std::int32_t count) const;
  bool Purge(bool input, bool output) const;
  int PurgeCode(bool input, bool output) const;

  CDevHalComm* m_pComm = nullptr;
  CDevHalTcpip* m_pTcpip = nullptr;
  CSerialPort* m_pLine = nullptr;
  const std::atomic<bool>* m_pStop = nullptr;
  CDynamicLibrary m_portIo;
  std::int32_t m_nPortIoHandle = 0;
};
