// What the serial, parent-port and I/O-port built-ins ask of the script
// device: its serial operations on the line it shares with its serial
// parent, its parent port device's transactions and setters, and the
// port-I/O library. Results are the operations' own codes: 0 or a byte
// count on success, small negative codes on failure; the setters answer 1
// for success and 0 for failure.
#pragma once

#include <cstdint>

#include "os/Collections.h"
#include "os/CString.h"

class IDevScriptPorts {
public:
  virtual ~IDevScriptPorts() = default;

  virtual int SerialWrite(const CByteArray& data, std::int32_t length) = 0;
  virtual int SerialReadByte(BYTE& byte, std::int32_t timeoutMs) = 0;
  virtual int SerialReadCount(CByteArray& out, std::int32_t count, std::int32_t timeoutMs) = 0;
  virtual int SerialReadUntil(CByteArray& out, const CByteArray& pattern, std::int32_t patternLength,
                              std::int32_t timeoutMs) = 0;
  virtual int SerialWriteReadUntil(const CByteArray& data, std::int32_t writeLength, CByteArray& out,
                                   const CByteArray& pattern, std::int32_t patternLength, std::int32_t timeoutMs) = 0;
  virtual int SerialWriteReadCount(const CByteArray& data, std::int32_t writeLength, CByteArray& out,
                                   std::int32_t readCount, std::int32_t timeoutMs) = 0;
  virtual int ReadSerialText(CString& out, std::int32_t count, std::int32_t timeoutMs) = 0;
  virtual int SerialWriteReadUntilText(const CString& text, CString& out, const CString& terminator,
                                       std::int32_t timeoutMs) = 0;
  virtual int SerialWriteReadCountText(const CString& text, CString& out, std::int32_t readCount,
                                       std::int32_t timeoutMs) = 0;
  virtual int SerialReadUntilText(CString& out, const CString& terminator, std::int32_t timeoutMs) = 0;
  virtual int WriteSerialByte(BYTE byte) = 0;
  virtual int PurgeSend() = 0;
  virtual int PurgeReceive() = 0;
  virtual int PurgeBoth() = 0;
  virtual int GetSerialParity() = 0;
  virtual int GetSerialStopBits() = 0;
  virtual int GetSerialByteSize() = 0;
  virtual int GetSerialBaudRate() = 0;

  virtual int WriteParent(const CByteArray& data) = 0;
  virtual int WriteParentText(const CString& text) = 0;
  virtual int ReadParent(CByteArray& out) = 0;
  virtual int SetParityText(const CString& text) = 0;
  virtual int SetBaudRateText(const CString& text) = 0;
  virtual int SetStopBitsText(const CString& text) = 0;

  // The port-I/O handle (0: port I/O not available) and an export of the
  // port-I/O library looked up now (none when missing or not loaded).
  virtual std::int32_t GetPortIoHandle() const = 0;
  virtual void* FindPortIoExport(const char* name) const = 0;
};
